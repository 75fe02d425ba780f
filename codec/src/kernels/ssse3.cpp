// SPDX-License-Identifier: MIT
// The 128-bit kernel: SSSE3 for the byte shuffles that do the table lookups, SSE4.1 for the test
// of a whole block for pads. Compiled with -mssse3 -msse4.1; this file alone. Its operations
// (ops128.h) serve the AVX2 kernel's last groups too; the algorithms, shared by both kernels, are
// explained in kernel_of.h and the headers it includes.
#include "kernel_of.h"
#include "ops128.h"

namespace Tivrel::detail {
namespace {

bool Supported() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
}

} // namespace

// extern: the kernel list (kernel_list.cpp) names it.
extern constinit const Kernel ssse3Kernel = KernelOf<Ops128>("ssse3", Supported);

} // namespace Tivrel::detail
