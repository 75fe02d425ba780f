// SPDX-License-Identifier: MIT
// The encode loops over any lookup of encode_lookups.h: whole blocks, the last groups by a block
// that ends with them, and the entries that the descriptor (kernel_of.h) points to.
//
// Internal linkage, like every header the kernel files share: each kernel file is compiled for
// its own instruction set, so no instantiation made in one may be the copy another one runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "bits.h"
#include "descriptor.h"
#include "encode_lookups.h"
#include "key_plan.h"

namespace Tivrel::detail {
namespace {

// The six-bit values of the block of groups that starts at from, read by LoadSourceBehind.
template <typename Ops>
typename Ops::V ValuesBehind(const std::uint8_t* from)
{
    return SixBitValues<Ops>(Ops::SpreadGroupsBehind(Ops::LoadSourceBehind(from)));
}

// The digits of the block of groups that starts at from, read by LoadSource (behind false) or
// LoadSourceBehind.
template <typename Ops, bool Behind, typename DigitsOf>
typename Ops::V EncodeBlock(const DigitsOf& digitsOf, const std::uint8_t* from)
{
    if constexpr (Behind) {
        return digitsOf(ValuesBehind<Ops>(from));
    } else {
        return digitsOf(SixBitValues<Ops>(Ops::SpreadGroups(Ops::LoadSource(from))));
    }
}

// The last block of a source whose length is not a multiple of three: the three whole groups in
// front of the short last group and that group, from the 16 bytes that end with the source. The
// bytes the short group lacks read as zeros, as the format wants for the bits of its last digit,
// and its digits past them become pads.
template <typename Half, int Runs, std::ptrdiff_t Leftover>
void EncodeShortEnd(const Digits<Half, Runs>& digitsOf, std::uint8_t pad, const std::uint8_t* end,
                    char* outEnd)
{
    const auto digits = digitsOf(
        SixBitValues<Half>(Half::template SpreadGroupsEnding<Leftover>(Half::Load(end - 16))));
    Half::Store(outEnd - 16, digits);
    outEnd[-1] = static_cast<char>(pad);
    if constexpr (Leftover == 1) {
        outEnd[-2] = static_cast<char>(pad);
    }
}

// What remains after the whole blocks of the wider operations, short last group and pads
// included, by one block of them that ends with the source (LoadSourceEnding) and rewrites the
// groups in front of it with the same digits, when what remains fits in one and the source has
// the bytes that the block reads in front of it. Returns whether it took them.
template <typename Ops, int Runs>
bool EncodeEnd(const Digits<Ops, Runs>& digitsOf, std::uint8_t pad, const std::uint8_t* start,
               const std::uint8_t*& in, const std::uint8_t* end, char*& out)
{
    const std::ptrdiff_t rest = end - in;
    const std::ptrdiff_t leftover = rest % 3;
    const std::ptrdiff_t groups = rest / 3 + (leftover != 0 ? 1 : 0);
    if (rest == 0 || 3 * groups > Ops::Bytes || end - start < Ops::SourceRead
        || in - start < Ops::Bytes) {
        return false;
    }
    char* const outEnd = out + 4 * groups;
    typename Ops::V digits;
    if (leftover == 0) {
        digits = digitsOf(SixBitValues<Ops>(
            Ops::template SpreadGroupsEnding<0>(Ops::template LoadSourceEnding<0>(end))));
    } else if (leftover == 1) {
        digits = digitsOf(SixBitValues<Ops>(
            Ops::template SpreadGroupsEnding<1>(Ops::template LoadSourceEnding<1>(end))));
    } else {
        digits = digitsOf(SixBitValues<Ops>(
            Ops::template SpreadGroupsEnding<2>(Ops::template LoadSourceEnding<2>(end))));
    }
    Ops::Store(outEnd - Ops::Block, digits);
    if (leftover != 0) {
        outEnd[-1] = static_cast<char>(pad);
        if (leftover == 1) {
            outEnd[-2] = static_cast<char>(pad);
        }
    }
    in = end;
    out = outEnd;
    return true;
}

// What remains after the whole blocks of the wider operations, by 128-bit blocks: those that fit,
// then the last groups by one block that ends where they do, which with a short last group is
// EncodeShortEnd. start is where this call's source began: no block reads before it.
template <typename Half, int Runs>
void EncodeTail(const KernelTables& t, const std::uint8_t* start, const std::uint8_t*& in,
                const std::uint8_t* end, char*& out)
{
    constexpr std::ptrdiff_t block = Half::Block;
    constexpr std::ptrdiff_t bytes = Half::Bytes;
    const Digits<Half, Runs> digitsOf(t);
    if (in == start) {
        // Nothing read yet, and a block that reads behind its start must not.
        if (end - in < Half::SourceRead) {
            return;
        }
        Half::Store(out, EncodeBlock<Half, false>(digitsOf, in));
        in += bytes;
        out += block;
    }
    while (end - in >= Half::SourceReadBehind) {
        Half::Store(out, EncodeBlock<Half, true>(digitsOf, in));
        in += bytes;
        out += block;
    }
    // Up to three whole groups and perhaps a short one remain. The last block ends with them and
    // rewrites (with the same digits) the groups in front of them; it needs a source of 16 bytes,
    // which also puts at least three groups before a short last one.
    const std::ptrdiff_t groups = (end - in) / 3;
    const std::ptrdiff_t leftover = (end - in) % 3;
    if (end - start < 16) {
        return;
    }
    if (leftover != 0) {
        char* const outEnd = out + 4 * groups + 4;
        if (leftover == 1) {
            EncodeShortEnd<Half, Runs, 1>(digitsOf, t.pad, end, outEnd);
        } else {
            EncodeShortEnd<Half, Runs, 2>(digitsOf, t.pad, end, outEnd);
        }
        in = end;
        out = outEnd;
    } else if (groups > 0) {
        const std::uint8_t* const last = in + 3 * groups - bytes;
        Half::Store(out + 4 * groups - block, EncodeBlock<Half, true>(digitsOf, last));
        in += 3 * groups;
        out += 4 * groups;
    }
}

// Encodes the blocks that LoadSourceBehind can read when it can read four or more; an odd last
// block, or fewer than four, are left to the caller's loop. The blocks go as two halves side by
// side, and each half works out the values of its block two ahead while it looks up the digits
// of this one, so that the multiplies and lookups of four blocks overlap. A lookup's constant
// vectors, twelve by table, leave registers for those four blocks of values and no more: more
// halves spill. ByHand: the loop by Ops::EncodeTurns, which writes it out.
template <typename Ops, bool ByHand, typename DigitsOf>
void EncodeOverlapped(const DigitsOf& digitsOf, const std::uint8_t*& in, const std::uint8_t* end,
                      char*& out)
{
    constexpr std::ptrdiff_t bytes = Ops::Bytes;
    constexpr std::ptrdiff_t block = Ops::Block;
    if (end - in < 3 * bytes + Ops::SourceReadBehind) {
        return;
    }
    const std::ptrdiff_t half = ((end - in - Ops::SourceReadBehind) / bytes + 1) / 2;
    const std::uint8_t* const second = in + half * bytes;
    char* const secondOut = out + half * block;
    typename Ops::V first0 = ValuesBehind<Ops>(in);
    typename Ops::V first1 = ValuesBehind<Ops>(in + bytes);
    typename Ops::V second0 = ValuesBehind<Ops>(second);
    typename Ops::V second1 = ValuesBehind<Ops>(second + bytes);
    std::ptrdiff_t k = 0;
    if constexpr (ByHand) {
        // Two of the steps below per turn; an odd one is left to them.
        const std::ptrdiff_t turns = (half - 2) / 2;
        if (turns > 0) {
            typename Ops::V values[4] = {first0, first1, second0, second1};
            Ops::EncodeTurns(digitsOf, in, second, out, secondOut, turns, values);
            first0 = values[0];
            first1 = values[1];
            second0 = values[2];
            second1 = values[3];
            k = 2 * turns;
        }
    }
    for (; k + 2 < half; ++k) {
        const typename Ops::V firstNext = ValuesBehind<Ops>(in + (k + 2) * bytes);
        Ops::Store(out + k * block, digitsOf(first0));
        const typename Ops::V secondNext = ValuesBehind<Ops>(second + (k + 2) * bytes);
        Ops::Store(secondOut + k * block, digitsOf(second0));
        first0 = first1;
        first1 = firstNext;
        second0 = second1;
        second1 = secondNext;
    }
    Ops::Store(out + k * block, digitsOf(first0));
    Ops::Store(out + (k + 1) * block, digitsOf(first1));
    Ops::Store(secondOut + k * block, digitsOf(second0));
    Ops::Store(secondOut + (k + 1) * block, digitsOf(second1));
    in = second + half * bytes;
    out = secondOut + half * block;
}

template <typename Ops, int Runs>
void EncodeLong(const KernelTables& t, const std::uint8_t*& inRef, const std::uint8_t* end,
                char*& outRef) noexcept;

// The shortest source that reaches a loop of several blocks per turn.
template <typename Ops>
inline constexpr std::ptrdiff_t ShortSource = 4 * Ops::Bytes + Ops::SourceReadBehind;

// Encodes the whole source when it has 16 bytes or more, short last group and pads included;
// a shorter one as far as whole 128-bit blocks go, leaving the rest to the plain code. From
// Ops::Tuning::HandLoopSize on, short of the size that streams past the caches, EncodeLong takes
// it.
// Short: for a source shorter than ShortSource, which the loops for longer ones leave alone.
template <typename Ops, int Runs, bool Short>
[[gnu::always_inline]] inline void EncodeSource(const KernelTables& t, const std::uint8_t*& inRef,
                                                const std::uint8_t* end, char*& outRef) noexcept
{
    using Tuning = typename Ops::Tuning;
    if constexpr (!Short && Tuning::HandLoopSize != 0) {
        const std::ptrdiff_t size = end - inRef;
        if (size >= Tuning::HandLoopSize
            && (Tuning::StreamingSize == 0 || size < Tuning::StreamingSize)) {
            EncodeLong<Ops, Runs>(t, inRef, end, outRef);
            return;
        }
    }
    constexpr std::ptrdiff_t block = Ops::Block;
    constexpr std::ptrdiff_t bytes = Ops::Bytes;
    // Local copies, so that the loops keep the pointers in registers.
    const std::uint8_t* in = inRef;
    char* out = outRef;
    const std::uint8_t* const start = in;
    if (end - in >= Ops::SourceRead) {
        const Digits<Ops, Runs> digitsOf(t);
        Ops::Store(out, EncodeBlock<Ops, false>(digitsOf, in));
        in += bytes;
        out += block;
        bool streaming = false;
        if constexpr (!Short && Tuning::StreamingSize != 0) {
            // A text far larger than the caches goes past them: the CPU then need not read every
            // line of the output into the cache before it overwrites it. Those stores want the
            // output aligned to a whole block, which groups of four digits reach from any 4-byte
            // aligned start; advancing by only the groups that align the output gets there (the
            // next block rewrites the rest of the block written above).
            if (end - in >= Tuning::StreamingSize
                && reinterpret_cast<std::uintptr_t>(out) % 4 == 0) {
                constexpr std::size_t alignment = Ops::Block;
                const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(out) % alignment;
                const auto groups =
                    static_cast<std::ptrdiff_t>((alignment - misalignment) % alignment / 4);
                in = start + 3 * groups;
                out = outRef + 4 * groups;
                // A block that reads behind its start must not read before the source.
                if (in - start < 4) {
                    Ops::Store(out, EncodeBlock<Ops, false>(digitsOf, in));
                    in += bytes;
                    out += block;
                }
                while (end - in >= Ops::SourceReadBehind) {
                    Ops::StoreStreaming(out, EncodeBlock<Ops, true>(digitsOf, in));
                    in += bytes;
                    out += block;
                }
                Ops::FenceStreaming();
                streaming = true;
            }
        }
        if (!streaming) {
            if constexpr (Short) {
                // None of the loops below would take a block of a source this short.
            } else if constexpr (Runs == 0 && Tuning::OverlapTableEncode) {
                EncodeOverlapped<Ops, false>(digitsOf, in, end, out);
            } else if constexpr (Runs == 0) {
                // Four blocks per turn, each whole: the table's constants leave no registers
                // for more than one block's values.
                while (end - in >= 3 * bytes + Ops::SourceReadBehind) {
                    for (int k = 0; k < 4; ++k) {
                        Ops::Store(out + k * block,
                                   EncodeBlock<Ops, true>(digitsOf, in + k * bytes));
                    }
                    in += 4 * bytes;
                    out += 4 * block;
                }
            } else {
                // Four blocks per turn, their values first and then their digits, so that the
                // lookups of one block need not wait for the multiplies of the next.
                while (end - in >= 3 * bytes + Ops::SourceReadBehind) {
                    typename Ops::V values[4];
                    for (int k = 0; k < 4; ++k) {
                        values[k] = ValuesBehind<Ops>(in + k * bytes);
                    }
                    for (int k = 0; k < 4; ++k) {
                        Ops::Store(out + k * block, digitsOf(values[k]));
                    }
                    in += 4 * bytes;
                    out += 4 * block;
                }
            }
            while (end - in >= Ops::SourceReadBehind) {
                Ops::Store(out, EncodeBlock<Ops, true>(digitsOf, in));
                in += bytes;
                out += block;
            }
        }
        if constexpr (Ops::Block != Ops::Half::Block) {
            // 25 to 27 bytes are one group too many for the block that ends with the source: a
            // 128-bit block takes the first four, which leaves one block and not three.
            if (end - in > bytes) {
                using Half = typename Ops::Half;
                Half::Store(out, EncodeBlock<Half, true>(Digits<Half, Runs>(t), in));
                in += Half::Bytes;
                out += Half::Block;
            }
            if (EncodeEnd<Ops, Runs>(digitsOf, t.pad, start, in, end, out)) {
                inRef = in;
                outRef = out;
                return;
            }
        }
    }
    EncodeTail<typename Ops::Half, Runs>(t, start, in, end, out);
    inRef = in;
    outRef = out;
}

// Any source: the entry of a kernel of 128-bit blocks, the one of wider blocks for a source of
// ShortSource or more. EncodeByHalves and EncodeShort take the shorter ones apart from it, in
// functions of their own that the entry (EncodeShortOrNot) jumps to without entering this one:
// the loops here save five registers and align the stack for their spills, which a short source
// need not pay for.
template <typename Ops, int Runs>
[[gnu::noinline]] void EncodeWith(const KernelTables& t, const std::uint8_t*& in,
                                  const std::uint8_t* end, char*& out) noexcept
{
    EncodeSource<Ops, Runs, false>(t, in, end, out);
}

template <typename Ops, int Runs>
[[gnu::noinline, gnu::flatten]] void EncodeShort(const KernelTables& t, const std::uint8_t*& in,
                                                 const std::uint8_t* end, char*& out) noexcept
{
    EncodeSource<Ops, Runs, true>(t, in, end, out);
}

// A source too short for one wide block: by 128-bit blocks alone, with fewer registers still.
template <typename Ops, int Runs>
[[gnu::noinline, gnu::flatten]] void EncodeByHalves(const KernelTables& t,
                                                    const std::uint8_t*& inRef,
                                                    const std::uint8_t* end, char*& outRef) noexcept
{
    const std::uint8_t* in = inRef;
    char* out = outRef;
    EncodeTail<typename Ops::Half, Runs>(t, in, in, end, out);
    inRef = in;
    outRef = out;
}

// The entry of a kernel whose blocks are wider than 128 bits.
template <typename Ops, int Runs>
void EncodeShortOrNot(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                      char*& out) noexcept
{
    if (end - in < Ops::SourceRead) {
        EncodeByHalves<Ops, Runs>(t, in, end, out);
    } else if (end - in < ShortSource<Ops>) {
        EncodeShort<Ops, Runs>(t, in, end, out);
    } else {
        EncodeWith<Ops, Runs>(t, in, end, out);
    }
}

// A long source's blocks by the loop written out by hand, and what remains after them by
// EncodeWith. A function of its own, so that the code for shorter sources is compiled as if that
// loop, which fills every vector register, were not there.
template <typename Ops, int Runs>
[[gnu::noinline]] void EncodeLong(const KernelTables& t, const std::uint8_t*& inRef,
                                  const std::uint8_t* end, char*& outRef) noexcept
{
    const std::uint8_t* in = inRef;
    char* out = outRef;
    {
        const Digits<Ops, Runs> digitsOf(t);
        Ops::Store(out, EncodeBlock<Ops, false>(digitsOf, in));
        in += Ops::Bytes;
        out += Ops::Block;
        EncodeOverlapped<Ops, true>(digitsOf, in, end, out);
    }
    // Whole groups are behind: the rest encodes as a source of its own.
    inRef = in;
    outRef = out;
    EncodeWith<Ops, Runs>(t, inRef, end, outRef);
}

template <typename Ops, std::size_t... Runs>
constexpr std::array<EncodeBlocks, sizeof...(Runs)> MakeEncoders(std::index_sequence<Runs...>)
{
    if constexpr (Ops::Block != Ops::Half::Block) {
        return {&EncodeShortOrNot<Ops, static_cast<int>(Runs)>...};
    }
    return {&EncodeWith<Ops, static_cast<int>(Runs)>...};
}

// Index 0: the table for any key; 1 to MaxEncodeRuns: keys of that many runs; then
// ShortFirstRunEncode.
template <typename Ops>
constexpr auto encoders = MakeEncoders<Ops>(std::make_index_sequence<ShortFirstRunEncode + 1>{});

// The encode loop for a key's tables, chosen once when the Codec is made.
template <typename Ops>
EncodeBlocks EncodeBlocksFor(const KernelTables& t) noexcept
{
    return encoders<Ops>[t.runsEncode];
}

} // namespace
} // namespace Tivrel::detail
