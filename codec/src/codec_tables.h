// SPDX-License-Identifier: MIT
// What a Codec points to: every table of one key, built once and shared by all copies of the
// Codec, and by the streaming coders made from it.
#pragma once

#include <tivrel/codec.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernels/descriptor.h"

namespace Tivrel {

struct Codec::Tables {
    // The key's bytes, indexed by value; index 64 is the pad character.
    std::array<char, KeySize> digits{};
    // The value of every byte: its index in the key, or 0 for a byte that is not in the key.
    std::array<std::uint8_t, 256> values{};
    // The lowest byte that is not in the key.
    char foreign = 0;
    const detail::Kernel* kernel = nullptr;
    // Built only for a kernel that has vector loops; the plain kernel reads the two tables above.
    detail::KernelTables kernelTables{};
    // The kernel's loops for these tables, null for the plain kernel, and the shortest input they
    // take (the largest size for the plain kernel, so that a call needs one test).
    detail::EncodeBlocks encode = nullptr;
    detail::DecodeBlocks decode = nullptr;
    std::size_t encodeMinimum = SIZE_MAX;
    std::size_t decodeMinimum = SIZE_MAX;
};

} // namespace Tivrel
