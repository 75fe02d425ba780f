/*
 * Holds a compile-time table of codec kernels and answers from it which exist, which are supported
 * and which is preferred; the public functions wrap the detail ones.
 */
#include "kernel.h"

#include <tivrel/codec.h>

#include <array>

namespace Tivrel::detail {
namespace {

bool Always() noexcept { return true; }

// Order is preference: Best takes the first supported entry, so one placed after plain, whose
// check always passes, would never be chosen.
constexpr std::array kernels = {
    Kernel{"plain", Always},
};

// Static storage keeps the span returned by KernelNames valid.
constexpr std::array<std::string_view, kernels.size()> names = [] {
    std::array<std::string_view, kernels.size()> n{};
    for (std::size_t i = 0; i < kernels.size(); ++i) {
        n[i] = kernels[i].name;
    }
    return n;
}();

} // namespace

std::span<const Kernel> Kernels() noexcept { return kernels; }

// Null means an unknown name or a failed support check.
const Kernel* FindKernel(std::string_view name) noexcept
{
    for (const Kernel& k : kernels) {
        if (k.name == name) {
            return k.supported() ? &k : nullptr;
        }
    }
    return nullptr;
}

const Kernel& Best() noexcept
{
    // Chosen on the first call, then kept.
    static const Kernel& best = [] () -> const Kernel& {
        for (const Kernel& k : kernels) {
            if (k.supported()) {
                return k;
            }
        }
        return kernels.back();
    }();
    return best;
}

} // namespace Tivrel::detail

namespace Tivrel {

std::span<const std::string_view> KernelNames() noexcept { return detail::names; }

bool KernelSupported(std::string_view name) noexcept { return detail::FindKernel(name) != nullptr; }

std::string_view BestKernel() noexcept { return detail::Best().name; }

} // namespace Tivrel
