// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace Tivrel::detail {

// The number of ASCII bytes at the front of p[0..size). Text that is all ASCII is the common case
// and reads as it stands, so it is skipped 64 bytes at a time; the inner loop has no early exit
// so that the compiler can turn it into vector instructions.
inline std::size_t AsciiRun(const unsigned char* p, std::size_t size) noexcept
{
    constexpr std::size_t Chunk = 64;
    std::size_t i = 0;
    for (; i + Chunk <= size; i += Chunk) {
        unsigned char bits = 0;
        for (std::size_t k = 0; k < Chunk; ++k) {
            bits |= p[i + k];
        }
        if ((bits & 0x80) != 0) {
            break;
        }
    }
    while (i < size && p[i] < 0x80) {
        ++i;
    }
    return i;
}

} // namespace Tivrel::detail
