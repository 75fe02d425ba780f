// SPDX-License-Identifier: MIT
// Strict reading's loop, with line breaks (LF, CR) skipped in place or not, over the blocks of any
// kernel: the loop that the kernels' strictDecodeFor entries share.
//
// A kernel lends its blocks as a type Blocks with
//   Block, Bytes      the characters of a block and the bytes they decode to
//   StoreSpan         the most bytes a block's store writes
//   Blocks(tables)    its lookup for one key
//   Take(in, out)     looks the block at in up and, when it is clean (all digits), stores its
//                     bytes at out; returns whether it was clean
//   TakeJoined(in, front, skip, out)
//                     the same for the block of the front characters at in followed by those
//                     from in + front + skip, which stands in for the block that a break falls in.
// A line break must never be clean.
//
// Internal linkage, like every header the kernel files share: each kernel file is compiled for
// its own instruction set, so no instantiation made in one may be the copy another one runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "key_plan.h"

namespace Tivrel::detail {
namespace {

inline bool IsLineBreak(std::uint8_t c) noexcept
{
    return c == '\n' || c == '\r';
}

// The steady part of DecodeLines: lines of length characters, each ended by the breaks (one or
// two bytes) that ended the last one, which stand in front of at. Takes line after line while the
// break that ends each stands where the length puts it and its blocks are clean, and returns where
// the next line's break would stand.
template <typename Blocks>
const std::uint8_t* DecodeEvenLines(const Blocks& blocks, const std::uint8_t* at,
                                    std::ptrdiff_t length, std::ptrdiff_t breaks,
                                    const std::uint8_t*& inRef, const std::uint8_t* end,
                                    std::uint8_t*& outRef, const std::uint8_t* outEnd) noexcept
{
    constexpr std::ptrdiff_t block = Blocks::Block;
    constexpr std::ptrdiff_t bytes = Blocks::Bytes;
    const std::uint8_t* in = inRef;
    std::uint8_t* out = outRef;
    // Two bytes are read at every break, the byte after a lone one too, which the block after it
    // holds; the mask keeps those of the break.
    const std::uint16_t mask = breaks == 1 ? 0x00FF : 0xFFFF;
    std::uint16_t ending;
    std::memcpy(&ending, at - length - breaks, 2);
    ending &= mask;
    // n lines take at most n * length characters and the block after the last break, whose bytes
    // end at most n * lineBytes + bytes after out, and the last store spans StoreSpan from its
    // block's bytes.
    const std::ptrdiff_t lineBytes = (3 * length + 3) / 4;
    const std::ptrdiff_t stride = length + breaks;
    // A line is taken while its break and the block after it are in the text, and its stores fit.
    const std::ptrdiff_t textLeft = end - at - block - breaks;
    const std::ptrdiff_t roomLeft = outEnd - out - bytes - Blocks::StoreSpan - lineBytes;
    if (textLeft < 0 || roomLeft < 0) {
        return at;
    }
    // The break of the last line taken, and so the bound of at, with one pointer compare a line.
    const std::uint8_t* const last =
        at + std::min(textLeft / stride, roomLeft / lineBytes) * stride;
    for (; at <= last; at += stride) {
        std::uint16_t seen;
        std::memcpy(&seen, at, 2);
        if ((seen & mask) != ending) {
            break;
        }
        // The whole blocks in front of the break: at is never behind in, so a shift counts them.
        auto whole = static_cast<std::size_t>(at - in) / block;
        for (; whole != 0; --whole) {
            if (!blocks.Take(in, out)) {
                break;
            }
            in += block;
            out += bytes;
        }
        if (whole != 0 || !blocks.TakeJoined(in, at - in, breaks, out)) {
            break;
        }
        in += block + breaks;
        out += bytes;
    }
    inRef = in;
    outRef = out;
    return at;
}

// Strict reading's loop: takes clean blocks, and stops in front of any other; with skipBreaks it
// skips line breaks in place instead: the blocks of a line go as the decode loop takes them, and
// the block that a break falls in is joined from the characters in front of the break and those
// after it, so that a break costs a few operations, not a copy of the text. The loop learns the
// length of a line from the first two breaks and looks for the next break where that length puts
// it; any other break shows as a block that is not clean, which it then searches. Returns true when
// it stopped in front of a block with a byte other than a digit or a line break, or a block that
// two breaks fall in; false when what remains is shorter than a block and its breaks, or its stores
// would not fit before outEnd. Every character it takes belongs to a whole group, since a block is
// eight or more of them.
template <typename Blocks>
bool DecodeLines(const KernelTables& t, const std::uint8_t*& inRef, const std::uint8_t* end,
                 std::uint8_t*& outRef, const std::uint8_t* outEnd, bool skipBreaks) noexcept
{
    constexpr std::ptrdiff_t block = Blocks::Block;
    constexpr std::ptrdiff_t bytes = Blocks::Bytes;
    const std::uint8_t* in = inRef;
    std::uint8_t* out = outRef;
    const Blocks blocks(t);
    // The next break where it is known, else end; where the line after the last break began, and
    // the length of the line before it (0 while not known).
    const std::uint8_t* lineEnd = end;
    const std::uint8_t* lineStart = nullptr;
    std::ptrdiff_t length = 0;
    bool stopped = false;
    for (;;) {
        bool found = false;
        while (lineEnd - in >= block && outEnd - out >= Blocks::StoreSpan) {
            if (!blocks.Take(in, out)) {
                if (!skipBreaks) {
                    stopped = true;
                    break;
                }
                const std::uint8_t* b = in;
                while (b != in + block && !IsLineBreak(*b)) {
                    ++b;
                }
                stopped = b == in + block;
                found = !stopped;
                lineEnd = b;
                break;
            }
            in += block;
            out += bytes;
        }
        if (stopped || (!found && (lineEnd == end || lineEnd - in >= block))) {
            break;
        }
        // The break, with any that follow it at once (CR LF, an empty line).
        std::ptrdiff_t breaks = 1;
        while (lineEnd + breaks != end && IsLineBreak(lineEnd[breaks])) {
            ++breaks;
        }
        if (end - in < block + breaks || outEnd - out < Blocks::StoreSpan) {
            break;
        }
        if (!blocks.TakeJoined(in, lineEnd - in, breaks, out)) {
            stopped = true;
            break;
        }
        in += block + breaks;
        out += bytes;
        const std::uint8_t* const next = lineEnd + breaks;
        if (lineStart != nullptr) {
            length = lineEnd - lineStart;
        }
        lineStart = next;
        if (length >= block && breaks <= 2) {
            // Lines of one length, each ended like the last: the same steps with only the tests
            // that text of that shape needs, until one fails.
            const std::uint8_t* const at =
                DecodeEvenLines(blocks, next + length, length, breaks, in, end, out, outEnd);
            // The general steps go on from here, with a break at the place the last line's
            // length gives only where one stands there.
            lineStart = at - length;
            lineEnd = at < end && at >= in && IsLineBreak(*at) ? at : end;
            continue;
        }
        // Where the next break stands if this line is as long as the last; the blocks in front
        // of it show any break that comes sooner.
        lineEnd = end;
        if (length > 0 && end - next > length && next + length >= in && IsLineBreak(next[length])) {
            lineEnd = next + length;
        }
    }
    inRef = in;
    outRef = out;
    return stopped;
}

} // namespace
} // namespace Tivrel::detail
