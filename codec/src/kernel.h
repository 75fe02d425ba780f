// The kernel table: each kernel is a name, a test of whether the CPU can run it, and its loops.
#pragma once

#include <span>
#include <string_view>

namespace Tivrel::detail {

struct Kernel {
    std::string_view name;
    bool (*supported)() noexcept;
};

// The kernels of this build, best first.
std::span<const Kernel> Kernels() noexcept;

// The named kernel if this build holds it and the CPU runs it, else nullptr.
const Kernel* FindKernel(std::string_view name) noexcept;

// The first kernel of Kernels() that the CPU runs.
const Kernel& Best() noexcept;

} // namespace Tivrel::detail
