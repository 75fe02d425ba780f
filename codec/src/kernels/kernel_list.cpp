#include "descriptor.h"

#include <tivrel/codec.h>
#include <tivrel/kernels.h>

#include <array>
#include <vector>

namespace Tivrel::detail {
namespace {

bool Always() noexcept { return true; }

constexpr Kernel plainKernel{"plain", Always, nullptr, nullptr, nullptr, 0, 0};

// Best first. Measured on a Zen 3 (which runs 256-bit operations at full width), the 256-bit
// kernel encodes and decodes 1.6 to 1.8 times as fast as the 128-bit one with every key tried, and
// both are several times as fast as the plain code. On a CPU that splits 256-bit operations in two
// the order may deserve another measurement.
constexpr std::array kernels = {
#if defined(TIVREL_X86_KERNELS)
    &avx2Kernel,
    &ssse3Kernel,
#endif
    &plainKernel,
};

} // namespace

std::span<const Kernel* const> Kernels() noexcept { return kernels; }

const Kernel* FindKernel(std::string_view name) noexcept
{
    for (const Kernel* k : kernels) {
        if (k->name == name) {
            return k->supported() ? k : nullptr;
        }
    }
    return nullptr;
}

const Kernel& Best() noexcept
{
    static const Kernel& best = [] () -> const Kernel& {
        for (const Kernel* k : kernels) {
            if (k->supported()) {
                return *k;
            }
        }
        return *kernels.back();
    }();
    return best;
}

} // namespace Tivrel::detail

namespace Tivrel {

std::span<const std::string_view> KernelNames() noexcept
{
    static const auto names = [] {
        std::array<std::string_view, detail::kernels.size()> n{};
        for (std::size_t i = 0; i < n.size(); ++i) {
            n[i] = detail::kernels[i]->name;
        }
        return n;
    }();
    return names;
}

bool KernelSupported(std::string_view name) noexcept { return detail::FindKernel(name) != nullptr; }

std::span<const std::string_view> SupportedKernels() noexcept
{
    static const std::vector<std::string_view> supported = [] {
        std::vector<std::string_view> names;
        for (const detail::Kernel* k : detail::Kernels()) {
            if (k->supported()) {
                names.push_back(k->name);
            }
        }
        return names;
    }();
    return supported;
}

std::string_view BestKernel() noexcept { return detail::Best().name; }

} // namespace Tivrel
