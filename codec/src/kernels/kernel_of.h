// SPDX-License-Identifier: MIT
// What a kernel file includes: the algorithms of the vector kernels, written once over a
// vector-operations type that each kernel file defines for its own instruction set (ops128.h, and
// avx2.cpp) and that meets the contract of vector_ops.h, and KernelOf, which makes the kernel's
// descriptor from them. A block is one vector: Ops::Block characters decode to Ops::Bytes bytes,
// and Ops::Bytes bytes encode to Ops::Block digits. The last groups, a short or padded last one
// included, go through one block that ends with them and overlaps groups already written (with the
// same bytes): a whole block where it fits, else after Ops::Half blocks, the 128-bit operations,
// one of those. So inputs from one 128-bit block on never fall to the plain code but for a stray
// byte, a text's incomplete last group or a block with a byte the lookup cannot take.
//
// Everything here has internal linkage. Each kernel file is compiled for its own instruction set,
// so an instantiation made in one file must never be the copy the linker keeps for another: with
// external linkage, the AVX2 file's copy of a shared helper could end up running on a CPU that
// has only SSSE3.
#pragma once

#include <cstddef>
#include <string_view>

#include "decode_loops.h"
#include "descriptor.h"
#include "encode_loops.h"
#include "vector_ops.h"

namespace Tivrel::detail {
namespace {

// The descriptor of the kernel whose vector operations are Ops. Shorter input than the minimums
// goes straight to the plain code: encoding, a source shorter than what one 128-bit block reads;
// decoding, a text shorter than a 128-bit block and two groups, below which loading the tables
// and choosing a loop cost about what the plain code takes.
template <VectorOps Ops>
constexpr Kernel KernelOf(std::string_view name, bool (*supported)() noexcept)
{
    return Kernel{name,
                  supported,
                  &EncodeBlocksFor<Ops>,
                  &DecodeBlocksFor<Ops>,
                  static_cast<std::size_t>(Ops::Half::SourceRead),
                  static_cast<std::size_t>(Ops::Half::Block + 8),
                  DecodeCostsOf<Ops>()};
}

} // namespace
} // namespace Tivrel::detail
