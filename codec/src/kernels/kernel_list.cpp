// SPDX-License-Identifier: MIT
#include "descriptor.h"

#include <tivrel/codec.h>
#include <tivrel/kernels.h>

#include <array>
#include <vector>

namespace Tivrel::detail {

#if defined(TIVREL_X86_KERNELS)
// Each defined in the file of its name, compiled for its instruction set.
extern const Kernel avx512Kernel;
extern const Kernel avx2Kernel;
extern const Kernel ssse3Kernel;
#endif

namespace {

bool Always() noexcept
{
    return true;
}

constexpr Kernel plainKernel{"plain", Always, nullptr, nullptr, nullptr, 0, 0, {}};

// Best first, as measured (docs/kernel-tuning.md): the widest kernel the CPU runs first. A new
// kernel joins by its declaration above and a line here (docs/kernels.md).
constexpr std::array kernels = {
#if defined(TIVREL_X86_KERNELS)
    &avx512Kernel,
    &avx2Kernel,
    &ssse3Kernel,
#endif
    &plainKernel,
};

} // namespace

std::span<const Kernel* const> Kernels() noexcept
{
    return kernels;
}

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
    static const Kernel& best = []() -> const Kernel& {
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

bool KernelSupported(std::string_view name) noexcept
{
    return detail::FindKernel(name) != nullptr;
}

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

std::string_view BestKernel() noexcept
{
    return detail::Best().name;
}

} // namespace Tivrel
