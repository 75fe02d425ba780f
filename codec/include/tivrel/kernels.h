// SPDX-License-Identifier: MIT
// Which kernels this build holds and this CPU runs. Kernels are the interchangeable inner loops
// of the codec: "plain" is portable C++ and always present; others use a CPU's vector
// instructions. All give the same results byte for byte, so a program needs this header only to
// name one, as tests, benchmarks and bug reports do with Codec(key, kernel).
#pragma once

#include <span>
#include <string_view>

#include <tivrel/export.h>

namespace Tivrel {

// KernelNames lists every kernel this build holds, best first; "plain" is always among them.
[[nodiscard]] TIVREL_EXPORT std::span<const std::string_view> KernelNames() noexcept;

// KernelSupported reports whether this build holds the named kernel and this CPU can run it.
[[nodiscard]] TIVREL_EXPORT bool KernelSupported(std::string_view name) noexcept;

// SupportedKernels lists the kernels of KernelNames that this CPU can run, best first: the set
// that tests, benchmarks and fuzzers run every case over.
[[nodiscard]] TIVREL_EXPORT std::span<const std::string_view> SupportedKernels() noexcept;

// BestKernel names the kernel a Codec uses unless told otherwise: the first of KernelNames that
// this CPU supports, chosen once per process.
[[nodiscard]] TIVREL_EXPORT std::string_view BestKernel() noexcept;

} // namespace Tivrel
