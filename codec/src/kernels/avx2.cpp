// SPDX-License-Identifier: MIT
// The 256-bit kernel: AVX2. Compiled with -mavx2; this file alone. Its operations are those of
// ops256.h; the algorithms, shared by every kernel, are explained in kernel_of.h and the headers it
// includes.
#include "kernel_of.h"
#include "ops256.h"

namespace Tivrel::detail {
namespace {

bool Supported() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

} // namespace

// extern: the kernel list (kernel_list.cpp) names it.
extern constinit const Kernel avx2Kernel = KernelOf<Avx2Ops>("avx2", Supported);

} // namespace Tivrel::detail
