// SPDX-License-Identifier: MIT
// The kernel descriptor: each kernel is a name, a test of whether the CPU can run it, and its
// loops; and the list of this build's kernels (kernel_list.cpp).
//
// A kernel's loops move the caller's pointers on to where they stopped; the shared plain code in
// codec.cpp does everything else: inputs too short for a vector block, and on decoding the last
// group of a text that ends in pads and every block that the kernel cannot take.
#pragma once

#include <tivrel/codec.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "key_plan.h"

namespace Tivrel::detail {

// Encodes the groups of three bytes from in, block by block, and writes four digits per group at
// out; a source long enough for the kernel's last block goes all the way to end, a short last
// group and its pads included.
using EncodeBlocks = void (*)(const KernelTables& tables, const std::uint8_t*& in,
                              const std::uint8_t* end, char*& out) noexcept;

// Decodes the four-character groups from in by blocks, the last group of a text that ends in pads
// included, as far as the blocks' stores fit before outEnd. Returns true when it stopped in front
// of a block that holds a pad character or a byte it cannot take (which the plain rules must
// read), false when it took all it could.
using DecodeBlocks = bool (*)(const KernelTables& tables, const std::uint8_t*& in,
                              const std::uint8_t* end, std::uint8_t*& out,
                              const std::uint8_t* outEnd) noexcept;

struct Kernel {
    std::string_view name;
    bool (*supported)() noexcept;
    // The loops for one key's tables, chosen when the Codec is made so that every call makes one
    // indirect jump into them and chooses nothing. Both are null for the plain kernel, which is
    // the shared code alone.
    EncodeBlocks (*encodeFor)(const KernelTables& tables) noexcept;
    DecodeBlocks (*decodeFor)(const KernelTables& tables) noexcept;
    // The shortest source and text that the loops take a block of (for decoding, the text whose
    // MaxDecodedSize holds the block's vector store). Shorter input goes straight to the shared
    // code, without the loops' cost of loading their tables first.
    std::size_t encodeMinimum;
    std::size_t decodeMinimum;
    // What the decode lookups cost in this kernel's operations, by which BuildKernelTables plans
    // a key for it.
    DecodeCosts decodeCosts;
};

// The kernels of this build, best first.
std::span<const Kernel* const> Kernels() noexcept;

// The named kernel if this build holds it and the CPU runs it, else nullptr.
const Kernel* FindKernel(std::string_view name) noexcept;

// The first kernel of Kernels() that the CPU runs.
const Kernel& Best() noexcept;

// After a vector loop stops in front of a block it cannot take (one with a pad for the plain
// rules, one with a byte other than a digit for the general lookup of a key made of runs), a
// stretch of the text goes to the slower code: MinSpan characters at first, twice as many each
// time the loop stops again right where it resumed, up to MaxSpan. A text dense with such blocks
// then costs little more than the slower code alone, instead of entering the vector loop (and
// loading its tables) at every block.
class BackOff {
public:
    static constexpr std::size_t MinSpan = 64;
    static constexpr std::size_t MaxSpan = 4096;

    // The length of the next stretch; stoppedAtOnce tells whether the loop took no block since
    // the last one.
    std::size_t Next(bool stoppedAtOnce) noexcept
    {
        span_ = stoppedAtOnce ? std::min(2 * span_, MaxSpan) : MinSpan;
        return span_;
    }

private:
    std::size_t span_ = MinSpan;
};

} // namespace Tivrel::detail
