// SPDX-License-Identifier: MIT
// The algorithms of the vector kernels, written once over a vector-operations type that each
// kernel file defines for its own instruction set (ops128.h, and avx2.cpp). A block is one
// vector: Ops::Block characters decode to Ops::Bytes bytes, and Ops::Bytes bytes encode to
// Ops::Block digits. The last groups, a short or padded last one included, go through one block
// that ends with them and overlaps groups already written (with the same bytes): a whole block
// where it fits, else after Ops::Half blocks, the 128-bit operations, one of those. So inputs
// from one 128-bit block on never fall to the plain code but for a stray byte, a text's
// incomplete last group or a block with a byte the lookup cannot take.
//
// Everything here has internal linkage. Each kernel file is compiled for its own instruction set,
// so an instantiation made in one file must never be the copy the linker keeps for another: with
// external linkage, the AVX2 file's copy of a shared helper could end up running on a CPU that
// has only SSSE3.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "../kernel.h"

namespace Tivrel::detail {
namespace {

// Encoding.
//
// Each group of three bytes x, y, z is spread over one 32-bit lane as the bytes y, x, z, y, so
// that the lane's low half reads x:y and its high half y:z as 16-bit numbers. The four six-bit
// values then sit at fixed bit positions and two multiplies move each to the bottom of its byte:
//
//     low half  x:y = q0 (bits 15..10) q1 (bits 9..4) ...
//     high half y:z = ... q2 (bits 11..6) q3 (bits 5..0)
//
// q0 and q2 go to the bottom of bytes 0 and 2 by multiplying by 2^6 and 2^10 and keeping the high
// half, q1 and q3 to the bottom of bytes 1 and 3 by multiplying by 2^4 and 2^8 and keeping the
// low half. The masks and multipliers, per 32-bit lane:
inline constexpr int EvenFieldsMask = 0x0FC0FC00;
inline constexpr int EvenFieldsMultipliers = 0x04000040;
inline constexpr int OddFieldsMask = 0x003F03F0;
inline constexpr int OddFieldsMultipliers = 0x01000010;

template <typename Ops>
typename Ops::V SixBitValues(typename Ops::V spread)
{
    const auto q0q2 = Ops::MulHiU16(Ops::And(spread, Ops::Set32(EvenFieldsMask)),
                                    Ops::Set32(EvenFieldsMultipliers));
    const auto q1q3 = Ops::MulLo16(Ops::And(spread, Ops::Set32(OddFieldsMask)),
                                   Ops::Set32(OddFieldsMultipliers));
    return Ops::Or(q0q2, q1q3);
}

// Six-bit values to digits for any key, by table: the lookup of row r answers for every value
// from the row's start on, because subtracting 16r leaves the low four bits alone and sets bit 7
// (which makes the shuffle give 0) for every value in front of the row. On a Zen 3 a wrapping
// subtract runs on all four vector ports, where a saturating add shares the two that shuffle
// (measured 2-4% faster encoding, 1 KiB to 64 KiB). Runs is 0 here.
//
// For keys made of runs (the tables are explained in kernel_tables.h), by arithmetic: a
// value's digit is the value plus the offset of its run, or of itself from the split on.
template <typename Ops, int Runs>
struct Digits {
    using V = typename Ops::V;

    explicit Digits(const KernelTables& t)
        : beforeSplit(Ops::Set8(static_cast<char>(t.runsSplit - 1))),
          offsets(Ops::Row(t.runsOffsets.data()))
    {
        for (int i = 0; i + 1 < Runs; ++i) {
            const auto start = t.runsStarts[static_cast<std::size_t>(i)];
            beforeStart[i] = Ops::Set8(static_cast<char>(start - 1));
        }
    }

    V operator()(V values) const
    {
        // The maximum gives each value from the split on an index of its own and all below it
        // the one before the split; each run start a value has reached adds one (a true compare
        // is -1). The shuffle reads the index's low four bits, so the table's entries start at
        // split - 1, modulo 16. A maximum, not a saturating subtract, for the reason above.
        V index = Ops::MaxU8(values, beforeSplit);
        for (int i = 0; i + 1 < Runs; ++i) {
            index = Ops::Sub8(index, Ops::Greater8(values, beforeStart[i]));
        }
        return Ops::Add8(values, Ops::Shuffle(offsets, index));
    }

    V beforeSplit;
    V offsets;
    V beforeStart[Runs > 1 ? Runs - 1 : 1]{};
};

// Three runs, the first by an entry per value: the index BuildEncodeShortFirstRun explains.
template <typename Ops>
struct Digits<Ops, static_cast<int>(ShortFirstRunEncode)> {
    using V = typename Ops::V;

    explicit Digits(const KernelTables& t)
        : secondLast(Ops::Set8(static_cast<char>(t.runsStarts[1] - 1))),
          secondSpan(Ops::Set8(static_cast<char>(t.runsStarts[1] - 1 - t.runsStarts[0]))),
          beforeSplit(Ops::Set8(static_cast<char>(t.runsSplit - 1))),
          offsets(Ops::Row(t.runsOffsets.data()))
    {
    }

    V operator()(V values) const
    {
        const V index = Ops::MinU8(Ops::SubSatU8(Ops::Sub8(secondLast, values), secondSpan),
                                   Ops::MaxU8(values, beforeSplit));
        return Ops::Add8(values, Ops::Shuffle(offsets, index));
    }

    V secondLast;
    V secondSpan;
    V beforeSplit;
    V offsets;
};

template <typename Ops>
struct Digits<Ops, 0> {
    using V = typename Ops::V;

    explicit Digits(const KernelTables& t)
    {
        for (int r = 0; r < 4; ++r) {
            rows[r] = Ops::Row(t.encodeRows.data() + r * 16);
        }
    }

    V operator()(V values) const
    {
        // Values are below 64, so the first row needs no index of its own.
        V digits = Ops::Shuffle(rows[0], values);
        for (int r = 1; r < 4; ++r) {
            const V index = Ops::Sub8(values, Ops::Set8(static_cast<char>(16 * r)));
            digits = Ops::Xor(digits, Ops::Shuffle(rows[r], index));
        }
        return digits;
    }

    V rows[4];
};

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
void EncodeShortEnd(const Digits<Half, Runs>& digitsOf, std::uint8_t pad,
                    const std::uint8_t* end, char* outEnd)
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
        digits = digitsOf(SixBitValues<Ops>(Ops::template SpreadGroupsEnding<0>(
            Ops::template LoadSourceEnding<0>(end))));
    } else if (leftover == 1) {
        digits = digitsOf(SixBitValues<Ops>(Ops::template SpreadGroupsEnding<1>(
            Ops::template LoadSourceEnding<1>(end))));
    } else {
        digits = digitsOf(SixBitValues<Ops>(Ops::template SpreadGroupsEnding<2>(
            Ops::template LoadSourceEnding<2>(end))));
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
// vectors, twelve by table, leave registers for those four blocks of values (measured on a Zen 3
// by table against one run of blocks two ahead: 6-7% faster at 64 KiB and 1 MiB, the same at
// 1 KiB; three or four halves spilled and ran 5-10% slower). ByHand: the loop by
// Ops::EncodeTurns, which writes it out.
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
// Ops::HandLoopSize on, short of the size that streams past the caches, EncodeLong takes it.
// Short: for a source shorter than ShortSource, which the loops for longer ones leave alone.
template <typename Ops, int Runs, bool Short>
[[gnu::always_inline]] inline void EncodeSource(const KernelTables& t, const std::uint8_t*& inRef,
                                                const std::uint8_t* end, char*& outRef) noexcept
{
    if constexpr (!Short && Ops::HandLoopSize != 0) {
        const std::ptrdiff_t size = end - inRef;
        if (size >= Ops::HandLoopSize && (Ops::StreamingSize == 0 || size < Ops::StreamingSize)) {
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
        if constexpr (!Short && Ops::StreamingSize != 0) {
            // A text far larger than the caches goes past them: the CPU then need not read every
            // line of the output into the cache before it overwrites it. Those stores want the
            // output aligned to a whole block, which groups of four digits reach from any 4-byte
            // aligned start; advancing by only the groups that align the output gets there (the
            // next block rewrites the rest of the block written above).
            if (end - in >= Ops::StreamingSize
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
            } else if constexpr (Runs == 0 && Ops::OverlapTableEncode) {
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
// need not pay for (measured on a Zen 3: 0.1-1.6 ns faster from 28 to 120 bytes, 1.0-1.4 ns from
// 16 to 24; from 124 to 192 bytes the extra jump costs a median of 0.35 ns).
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
                                                    const std::uint8_t* end,
                                                    char*& outRef) noexcept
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
// loop, which fills every vector register, were not there: in one function with it they measured
// 2-5% slower from 256 bytes to 1 KiB.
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

// Decoding. Each way to look up a block's characters is a type that holds its tables and gives,
// per block, the six-bit values and whether the block is clean: whether the loop may store it.
// A block that is not clean ends the loop in front of it.

// Joins four six-bit values a, b, c, d per 32-bit lane into the three bytes they stand for, and
// those of the whole block into its first Ops::Bytes bytes:
//
//     lane (little-endian bytes)   00aaaaaa 00bbbbbb 00cccccc 00dddddd
//     pairs (16-bit, a * 64 + b)   0000aaaa aabbbbbb   0000cccc ccdddddd
//     groups (32-bit, ab * 4096 + cd)   00000000 aaaaaabb bbbbcccc ccdddddd
//
// so each lane's low three bytes hold the group's three bytes, last first, which GatherGroups
// puts in order.
template <typename Ops>
typename Ops::V PackGroups(typename Ops::V values)
{
    const auto pairs = Ops::MulAddU8(values, Ops::Set32(0x01400140));
    const auto groups = Ops::MulAdd16(pairs, Ops::Set32(0x00011000));
    return Ops::GatherGroups(groups);
}

// Each byte's high four bits at the bottom of the byte, under the next byte's low four bits,
// which the callers mask off. The loop that looks up two blocks per turn (Paired, by the
// lookups' InPairs), whose speed is how many operations run at once, takes them by the operation
// that Ops runs beside the shuffles; the blocks one at a time, which wait on each operation's
// latency, by the shift.
template <typename Ops, bool Paired>
typename Ops::V HighNibbles(typename Ops::V chars)
{
    if constexpr (Paired) {
        return Ops::ShiftRight16By4BesideShuffles(chars);
    } else {
        return Ops::ShiftRight16By4(chars);
    }
}

template <typename Ops>
struct LookedUp {
    typename Ops::V values;
    // The block is clean when flags and test share no bit, or, where the lookup's
    // FlagsWithinTest says so, when every bit of flags is one of test.
    typename Ops::V flags;
    typename Ops::V test;
};

// Any key, over chains of consecutive rows of the value table: a chain of Rows rows starts at the
// byte value base; row s of it wants the index (the byte minus base) plus 16 * (7 - s), which
// makes the shuffle give 0 past the end of row s. Every byte but the pad has a value below 64,
// foreign bytes 0, so a block is clean when no value has bit 6.
template <typename Ops, int Rows>
struct Chain {
    using V = typename Ops::V;

    Chain(const KernelTables& t, std::size_t chain)
    {
        base = Ops::Set8(static_cast<char>(t.decodeBase[chain]));
        for (int s = 0; s < Rows; ++s) {
            const auto row = chain * 8 + static_cast<std::size_t>(s);
            rows[s] = Ops::Row(t.decodeRows.data() + row * 16);
        }
        if constexpr (Blended) {
            // The rows as they are: each stored row is XORed with the rows after it.
            for (int s = Rows - 2; s >= 0; --s) {
                rows[s] = Ops::Xor(rows[s], rows[s + 1]);
            }
        }
    }

    V operator()(V chars) const
    {
        if constexpr (Rows == 0) {
            return Ops::Zero();
        } else {
            // Going down from the chain's last row, each row adds 16 to the previous row's index
            // (saturating adds add up), so one constant serves all.
            const V step = Ops::Set8(0x10);
            V index = Ops::Sub8(chars, base);
            if constexpr (Blended) {
                // A chain of all eight rows covers the indexes below 128, whose bits 6, 5 and 4
                // number the row: every row looks the low nibble up (an index from 128 on gives
                // 0 in each), and blends that test those bits, each moved to bit 7 by doubling,
                // keep the one of the lane's row.
                const V bit6 = Ops::Add8(index, index);
                const V bit5 = Ops::Add8(bit6, bit6);
                const V bit4 = Ops::Add8(bit5, bit5);
                V pairs[4];
                for (int p = 0; p < 4; ++p) {
                    pairs[p] = Ops::Blend(Ops::Shuffle(rows[2 * p], index),
                                          Ops::Shuffle(rows[2 * p + 1], index), bit4);
                }
                return Ops::Blend(Ops::Blend(pairs[0], pairs[1], bit5),
                                  Ops::Blend(pairs[2], pairs[3], bit5), bit6);
            }
            if constexpr (Rows < 8) {
                index = Ops::AddSatU8(index, Ops::Set8(static_cast<char>(16 * (8 - Rows))));
            }
            V values = Ops::Shuffle(rows[Rows - 1], index);
            for (int s = Rows - 2; s >= 0; --s) {
                index = Ops::AddSatU8(index, step);
                values = Ops::Xor(values, Ops::Shuffle(rows[s], index));
            }
            return values;
        }
    }

    // Where the operations can blend by a byte's top bit, a chain of eight rows costs fewer
    // operations as a tree of blends than as a chain of adds and XORs.
    static constexpr bool Blended = Rows == 8 && Ops::CanBlend;

    V base;
    V rows[Rows > 0 ? Rows : 1];
};

template <int First, int Second>
struct ByChains {
    static constexpr int Unroll = 2;
    static constexpr bool FixedTest = true;
    static constexpr bool FlagsWithinTest = false;

    template <typename Ops>
    struct LookUp {
        using V = typename Ops::V;

        explicit LookUp(const KernelTables& t) : first(t, 0), second(t, 1) {}

        LookedUp<Ops> operator()(V chars) const
        {
            const V values = Ops::Or(first(chars), second(chars));
            return {values, values, Ops::Set8(0x40)};
        }
        LookedUp<Ops> InPairs(V chars) const { return (*this)(chars); }

        Chain<Ops, First> first;
        Chain<Ops, Second> second;
    };
};

// The hashed lookup: a byte XOR its row's move gives its group (high nibble) and slot (low
// nibble); the groups form a chain like the rows above, and a slot's value counts only when its
// tag is that of the byte's row. A block is clean when every lane's does; a pad, or a foreign
// byte that lands on another row's slot, sends the block to the plain code, which reads it
// right.
template <int Groups>
struct ByHash {
    static constexpr int Unroll = 2;
    static constexpr bool FixedTest = true;
    static constexpr bool FlagsWithinTest = false;

    template <typename Ops>
    struct LookUp {
        using V = typename Ops::V;

        explicit LookUp(const KernelTables& t)
            : moves(Ops::Row(t.hashRowMoves.data())), tags(Ops::Row(t.hashRowTags.data()))
        {
            for (int g = 0; g < Groups; ++g) {
                values[g] = Ops::Row(t.hashValues.data() + g * 16);
            }
            if constexpr (Blended) {
                // The groups as they are: each stored group is XORed with the groups after it.
                for (int g = Groups - 2; g >= 0; --g) {
                    values[g] = Ops::Xor(values[g], values[g + 1]);
                }
            }
        }

        LookedUp<Ops> operator()(V chars) const { return Of<false>(chars); }
        LookedUp<Ops> InPairs(V chars) const { return Of<true>(chars); }

        template <bool Paired>
        LookedUp<Ops> Of(V chars) const
        {
            const V rows = Ops::And(HighNibbles<Ops, Paired>(chars), Ops::Set8(0x0F));
            V index = Ops::Xor(chars, Ops::Shuffle(moves, rows));
            if constexpr (Blended) {
                // Every lane's group is below Groups, or 15 for a row without digits, which the
                // shuffles read as 0: bits 6, 5 and 4 of the index number the group, so blends
                // that test them, each moved to bit 7 by doubling, keep the lane's own group.
                const V bit6 = Ops::Add8(index, index);
                const V bit5 = Ops::Add8(bit6, bit6);
                const V bit4 = Ops::Add8(bit5, bit5);
                V slots[Groups];
                for (int g = 0; g < Groups; ++g) {
                    slots[g] = Ops::Shuffle(values[g], index);
                }
                V pairs[(Groups + 1) / 2];
                for (int p = 0; p < Groups / 2; ++p) {
                    pairs[p] = Ops::Blend(slots[2 * p], slots[2 * p + 1], bit4);
                }
                if constexpr (Groups % 2 == 1) {
                    pairs[Groups / 2] = slots[Groups - 1];
                }
                V found = Ops::Blend(pairs[0], pairs[1], bit5);
                if constexpr (Groups > 4) {
                    // Groups 4 and 5 have bit 5 clear.
                    found = Ops::Blend(found, pairs[2], bit6);
                }
                found = Ops::Xor(found, Ops::Shuffle(tags, rows));
                return {found, found, Ops::Set8(static_cast<char>(0xC0))};
            }
            if constexpr (Groups < 8) {
                index = Ops::AddSatU8(index, Ops::Set8(static_cast<char>(16 * (8 - Groups))));
            }
            V found = Ops::Shuffle(values[Groups - 1], index);
            for (int g = Groups - 2; g >= 0; --g) {
                index = Ops::AddSatU8(index, Ops::Set8(0x10));
                found = Ops::Xor(found, Ops::Shuffle(values[g], index));
            }
            found = Ops::Xor(found, Ops::Shuffle(tags, rows));
            return {found, found, Ops::Set8(static_cast<char>(0xC0))};
        }

        // Where the operations can blend by a byte's top bit, a tree of blends picks the group
        // in fewer operations than the chain of adds and XORs (measured 2-4% faster with a
        // random key from 1 KiB to 1 MiB on a Zen 3). The tree has room for six groups.
        static constexpr bool Blended = Ops::CanBlend && Groups <= 6;

        V moves;
        V tags;
        V values[Groups];
    };
};

// Keys made of runs, optimistically: a byte is a digit when the bit of its row is among the bits
// of its low nibble, and its value is the byte plus its row's offset, or the fix of one of a few
// bytes whose offset differs from their row's (the first of them has the offset of row 0). A
// block is clean when all of its bytes are digits; any other byte (a pad, a foreign byte) sends
// it to the general lookup. With DigitsBelow0x80 the low nibble's bits are looked up by the whole
// byte, whose bit 7 gives none: one operation fewer a block (on a Zen 3, 3-5% faster from 1 KiB to
// 1 MiB with the built-in and the RFC 4648 keys).
template <int OddBytes, bool DigitsBelow0x80>
struct ByRuns {
    static constexpr int Unroll = 2;
    static constexpr bool FixedTest = false;
    static constexpr bool FlagsWithinTest = true;

    template <typename Ops>
    struct LookUp {
        using V = typename Ops::V;

        explicit LookUp(const KernelTables& t)
            : lowBits(Ops::Row(t.runsLowBits.data())), rowBits(Ops::Row(t.runsRowBits.data())),
              rowOffsets(Ops::Row(t.runsRowOffsets.data()))
        {
            for (int k = 0; k < OddBytes; ++k) {
                const auto odd = static_cast<std::size_t>(k);
                oddBytes[k] = Ops::Set8(static_cast<char>(t.runsOddBytes[odd]));
                oddFixes[k] = Ops::Set8(static_cast<char>(t.runsOddFixes[odd]));
            }
        }

        LookedUp<Ops> operator()(V chars) const { return Of<false>(chars); }
        LookedUp<Ops> InPairs(V chars) const { return Of<true>(chars); }

        template <bool Paired>
        LookedUp<Ops> Of(V chars) const
        {
            const V lowNibble = Ops::Set8(0x0F);
            const V rows = Ops::And(HighNibbles<Ops, Paired>(chars), lowNibble);
            // The first odd byte takes the offset of row 0, which holds no digit: its true
            // compare clears its row number and leaves the others alone. A logic operation, where
            // a saturating subtract of the compare would share the shuffles' ports on a Zen 3
            // (measured 1-3% faster at 1 KiB and 10% at 64 KiB, built-in and RFC 4648 keys).
            V index = rows;
            if constexpr (OddBytes > 0) {
                index = Ops::AndNot(Ops::Equal8(chars, oddBytes[0]), rows);
            }
            V values = Ops::Add8(chars, Ops::Shuffle(rowOffsets, index));
            for (int k = 1; k < OddBytes; ++k) {
                values = Ops::Add8(values, Ops::And(Ops::Equal8(chars, oddBytes[k]), oddFixes[k]));
            }
            const V lows = DigitsBelow0x80 ? chars : Ops::And(chars, lowNibble);
            return {values, Ops::Shuffle(rowBits, rows), Ops::Shuffle(lowBits, lows)};
        }

        V lowBits;
        V rowBits;
        V rowOffsets;
        V oddBytes[OddBytes > 0 ? OddBytes : 1]{};
        V oddFixes[OddBytes > 0 ? OddBytes : 1]{};
    };
};

template <typename Method, typename Ops>
bool Clean(const LookedUp<Ops>& block)
{
    if constexpr (Method::FlagsWithinTest) {
        return Ops::TestWithin(block.flags, block.test);
    }
    return Ops::TestZero(block.flags, block.test);
}

// The last groups in front of end, and the group after end if padGroupAtEnd says that one ends
// in a pad, by one block of the operations Last that ends with them and rewrites the bytes of
// groups in front of them. start is where this call's text began: no block reads before it, and
// every group from there on went through this call at three bytes each. The pads are left out of
// the test and count as zero bits, and only the bytes in front of them are kept (a pad in the
// third slot ends the group after one byte, whatever the fourth holds). Returns whether it took
// them: not when they do not fit in one block, nor when the block is not clean.
template <typename Last, typename Method>
bool DecodeLastBlock(const typename Method::template LookUp<Last>& lookUp, std::uint8_t pad,
                     const std::uint8_t* start, const std::uint8_t*& in, const std::uint8_t* end,
                     std::uint8_t*& out, const std::uint8_t* outEnd, bool padGroupAtEnd)
{
    constexpr std::ptrdiff_t block = Last::Block;
    const std::ptrdiff_t groups = (end - in) / 4;
    const std::ptrdiff_t span = 4 * groups + (padGroupAtEnd ? 4 : 0);
    const std::uint8_t* const from = in + span - block;
    // The block's bytes end where the last group's would if it had three.
    std::uint8_t* const storeEnd = out + span / 4 * 3;
    if (span == 0 || span > block || from < start || storeEnd > outEnd) {
        return false;
    }
    LookedUp<Last> a = lookUp(Last::Load(from));
    std::ptrdiff_t kept = 0;
    if (padGroupAtEnd) {
        kept = end[2] == pad ? 1 : 2;
        const typename Last::V digits = Last::KeepFirst(block - 4 + 1 + kept);
        a.values = Last::And(a.values, digits);
        a.flags = Last::And(a.flags, digits);
    }
    if (!Clean<Method>(a)) {
        return false;
    }
    Last::StoreBytes(storeEnd - Last::Bytes, PackGroups<Last>(a.values));
    in += span;
    out += 3 * groups + kept;
    return true;
}

// What remains by 128-bit blocks: those that fit, then one that ends with what remains. Returns
// true when it stopped in front of a block that is not clean.
template <typename Half, typename Method>
[[gnu::always_inline]] inline bool DecodeByHalves(const KernelTables& t, const std::uint8_t* start,
                                                  const std::uint8_t*& in, const std::uint8_t* end,
                                                  std::uint8_t*& out, const std::uint8_t* outEnd,
                                                  bool padGroupAtEnd)
{
    constexpr std::ptrdiff_t block = Half::Block;
    constexpr std::ptrdiff_t bytes = Half::Bytes;
    const typename Method::template LookUp<Half> lookUp(t);
    // The loop's caller gives room for MaxDecodedSize of its text, so whole groups never run
    // past it; only the stores here must be exact.
    while (end - in >= block) {
        const LookedUp<Half> a = lookUp(Half::Load(in));
        if (!Clean<Method>(a)) {
            return true;
        }
        Half::StoreBytes(out, PackGroups<Half>(a.values));
        in += block;
        out += bytes;
    }
    // Without the padded group if it is not clean: the plain code reads it.
    if (!DecodeLastBlock<Half, Method>(lookUp, t.pad, start, in, end, out, outEnd, padGroupAtEnd)
        && padGroupAtEnd) {
        DecodeLastBlock<Half, Method>(lookUp, t.pad, start, in, end, out, outEnd, false);
    }
    return false;
}

// What remains after the whole blocks of the loop's operations Ops, whose lookup the loop lends:
// by one block of them that ends with it where that can be, else by DecodeByHalves. Returns true
// when it stopped in front of a block that is not clean.
template <typename Ops, typename Method>
[[gnu::always_inline]] inline bool DecodeTail(const typename Method::template LookUp<Ops>& wide,
                                              const KernelTables& t, const std::uint8_t* start,
                                              const std::uint8_t*& in, const std::uint8_t* end,
                                              std::uint8_t*& out, const std::uint8_t* outEnd,
                                              bool padGroupAtEnd)
{
    if constexpr (Ops::Block != Ops::Half::Block) {
        if (DecodeLastBlock<Ops, Method>(wide, t.pad, start, in, end, out, outEnd,
                                         padGroupAtEnd)) {
            return false;
        }
    }
    return DecodeByHalves<typename Ops::Half, Method>(t, start, in, end, out, outEnd,
                                                        padGroupAtEnd);
}

// One of the decode loops below: DecodeBlocks, and whether a padded group follows end.
using DecodeLoop = bool (*)(const KernelTables& tables, const std::uint8_t*& in,
                            const std::uint8_t* end, std::uint8_t*& out,
                            const std::uint8_t* outEnd, bool padGroupAtEnd) noexcept;

// The loop every decode shares, over the lookup of Method: look a block up, stop in front of it
// if it is not clean, else join and store it. Returns true when it stopped in front of a block,
// false when it took every whole group it could. With Unroll 2 it looks up two blocks per turn,
// so that the second block's lookups overlap the first one's test and store.
template <typename Ops, typename Method>
bool DecodeWith(const KernelTables& t, const std::uint8_t*& inRef, const std::uint8_t* end,
                std::uint8_t*& outRef, const std::uint8_t* outEnd, bool padGroupAtEnd) noexcept
{
    constexpr std::ptrdiff_t block = Ops::Block;
    constexpr std::ptrdiff_t bytes = Ops::Bytes;
    // Local copies, so that the loops keep the pointers in registers.
    const std::uint8_t* in = inRef;
    std::uint8_t* out = outRef;
    const std::uint8_t* const start = in;
    // Within the loop the output moves in step with the text, so one bound serves both: the
    // whole blocks of the text, as far as their stores fit before outEnd.
    const std::ptrdiff_t room = outEnd - out - (Ops::StoreSpan - bytes);
    const std::ptrdiff_t blocks = std::min((end - in) / block, room > 0 ? room / bytes : 0);
    const std::uint8_t* const blocksEnd = in + blocks * block;
    bool stopped = false;
    const typename Method::template LookUp<Ops> lookUp(t);
    if (blocks > 0) {
        if constexpr (Method::Unroll == 2) {
            const std::uint8_t* const pairsEnd = in + blocks / 2 * 2 * block;
            // A pair with a block that is not clean is left to the loop below, which takes its
            // first block if that one is clean: one exit keeps the loop's own bookkeeping to
            // the two pointers.
            if (in != pairsEnd) {
                // Where Ops says so, the lookups that test against a constant load each pair a
                // turn ahead, so that they do not wait for the loads. The lookup by runs is short
                // enough not to: ahead, it measured 1-4 ns slower from 48 to 240 bytes with the
                // built-in key, and no faster from 1 KiB on.
                constexpr bool loadsAhead = Ops::DecodeLoadsAhead && Method::FixedTest;
                typename Ops::V first = Ops::Load(in);
                typename Ops::V second = Ops::Load(in + block);
                bool prefetch = false;
                if constexpr (Ops::DecodePrefetch != 0) {
                    prefetch = pairsEnd - in >= Ops::DecodePrefetchFrom;
                }
                for (; in != pairsEnd; in += 2 * block, out += 2 * bytes) {
                    // A prefetch never faults, so asking past the end of the text is harmless.
                    if (prefetch) {
                        __builtin_prefetch(in + Ops::DecodePrefetch);
                    }
                    if constexpr (!loadsAhead) {
                        first = Ops::Load(in);
                        second = Ops::Load(in + block);
                    }
                    const LookedUp<Ops> a = lookUp.InPairs(first);
                    const LookedUp<Ops> b = lookUp.InPairs(second);
                    if constexpr (loadsAhead) {
                        // The last turn loads its own pair again rather than read past it.
                        const std::uint8_t* const next =
                            in + 2 * block != pairsEnd ? in + 2 * block : in;
                        first = Ops::Load(next);
                        second = Ops::Load(next + block);
                    }
                    if constexpr (Method::FixedTest) {
                        // One test for both blocks, whose lookups test against one constant.
                        if (!Ops::TestZero(Ops::Or(a.flags, b.flags), a.test)) {
                            break;
                        }
                    } else if (!Clean<Method>(a) || !Clean<Method>(b)) {
                        break;
                    }
                    Ops::StoreGroups(out, PackGroups<Ops>(a.values));
                    Ops::StoreGroups(out + bytes, PackGroups<Ops>(b.values));
                }
            }
        }
        while (in != blocksEnd) {
            const LookedUp<Ops> a = lookUp(Ops::Load(in));
            if (!Clean<Method>(a)) {
                stopped = true;
                break;
            }
            Ops::StoreGroups(out, PackGroups<Ops>(a.values));
            in += block;
            out += bytes;
        }
    }
    if (!stopped) {
        stopped = DecodeTail<Ops, Method>(lookUp, t, start, in, end, out, outEnd, padGroupAtEnd);
    }
    inRef = in;
    outRef = out;
    return stopped;
}

template <typename Ops, std::size_t... I>
constexpr std::array<DecodeLoop, sizeof...(I)> MakeChainDecoders(std::index_sequence<I...>)
{
    return {&DecodeWith<Ops, ByChains<static_cast<int>(I / SecondChainSizes.size() + 1),
                                      SecondChainSizes[I % SecondChainSizes.size()]>>...};
}

template <typename Ops>
constexpr auto chainDecoders = MakeChainDecoders<Ops>(std::make_index_sequence<DecodeShapes>{});

template <typename Ops>
constexpr std::array<DecodeLoop, MaxHashGroups - MinHashGroups + 1> hashedDecoders = {
    &DecodeWith<Ops, ByHash<4>>, &DecodeWith<Ops, ByHash<5>>, &DecodeWith<Ops, ByHash<6>>};

// The lookups by runs, numbered by RunsShape: the odd bytes, then whether the digits are below
// 0x80.
inline constexpr std::size_t RunsShapes = 2 * (MaxOddBytes + 1);

template <std::size_t Shape>
using RunsOfShape = ByRuns<static_cast<int>(Shape % (MaxOddBytes + 1)), (Shape > MaxOddBytes)>;

inline std::size_t RunsShape(const KernelTables& t) noexcept
{
    return t.runsDecode - 1u + (t.runsDigitsBelow0x80 ? MaxOddBytes + 1 : 0);
}

template <typename Ops, std::size_t... Shape>
constexpr std::array<DecodeLoop, RunsShapes> MakeRunsDecoders(std::index_sequence<Shape...>)
{
    return {&DecodeWith<Ops, RunsOfShape<Shape>>...};
}

template <typename Ops>
constexpr auto runsDecoders = MakeRunsDecoders<Ops>(std::make_index_sequence<RunsShapes>{});

template <typename Ops>
DecodeLoop GeneralDecoder(const KernelTables& t) noexcept
{
    if (t.hashGroups != 0) {
        return hashedDecoders<Ops>[t.hashGroups - MinHashGroups];
    }
    return chainDecoders<Ops>[DecodeShape(t.decodeChainRows[0], t.decodeChainRows[1])];
}

// What follows a stop of the optimistic loop, in front of a block that holds a byte other than a
// digit: the general loop, for a stretch that doubles while such blocks follow each other, as
// for pads in the caller, and the optimistic loop again after it. A function of its own, so that
// a text the optimistic loop takes whole pays for none of it.
template <typename Ops>
[[gnu::noinline]] bool DecodeAfterStop(const KernelTables& t, const std::uint8_t*& in,
                                       const std::uint8_t* end, std::uint8_t*& out,
                                       const std::uint8_t* outEnd, bool padded,
                                       bool stoppedAtOnce) noexcept
{
    const DecodeLoop general = GeneralDecoder<Ops>(t);
    const DecodeLoop runs = runsDecoders<Ops>[RunsShape(t)];
    BackOff backOff;
    for (;;) {
        const auto span = static_cast<std::ptrdiff_t>(backOff.Next(stoppedAtOnce));
        const bool toEnd = end - in <= span;
        if (general(t, in, toEnd ? end : in + span, out, outEnd, padded && toEnd)) {
            return true;
        }
        const std::uint8_t* const resumed = in;
        if (!runs(t, in, end, out, outEnd, padded)) {
            return false;
        }
        stoppedAtOnce = in == resumed;
    }
}

// Most texts end in pads: the loops end by themselves in front of their last whole group,
// instead of stopping in front of the block that holds it and starting again after the plain
// code's stretch, and the loop that reaches it takes it on its own terms. Returns whether the
// text ends in a pad, and moves end to the front of its last group if so.
inline bool EndsInPad(const KernelTables& t, const std::uint8_t* in,
                      const std::uint8_t*& end) noexcept
{
    const std::size_t whole = static_cast<std::size_t>(end - in) / 4 * 4;
    const bool padded = whole >= 4 && in[whole - 1] == t.pad;
    if (padded) {
        end = in + whole - 4;
    }
    return padded;
}

// The decode entry for a key made of runs, whose optimistic loop is known when the Codec is made,
// so that a call jumps into it without choosing again (with blocks wider than 128 bits, from
// DecodeRunsShortOrNot below, for a text of one of those blocks or more). Flattened, so that the
// loop shares this entry's register saves instead of making a call of its own; the noinline stop
// path stays out.
template <typename Ops, typename Runs>
[[gnu::noinline, gnu::flatten]] bool DecodeRunsBlocks(const KernelTables& t,
                                                      const std::uint8_t*& in,
                                                      const std::uint8_t* end, std::uint8_t*& out,
                                                      const std::uint8_t* outEnd) noexcept
{
    const bool padded = EndsInPad(t, in, end);
    const std::uint8_t* const resumed = in;
    if (!DecodeWith<Ops, Runs>(t, in, end, out, outEnd, padded)) {
        return false;
    }
    return DecodeAfterStop<Ops>(t, in, end, out, outEnd, padded, in == resumed);
}

// With blocks wider than 128 bits, the entry (DecodeRunsShortOrNot) only chooses between a text
// shorter than one of those blocks and the others, each in a function of its own: the short one
// goes by the 128-bit steps alone, without the wide lookup's tables, which take about as long to
// load as such a text takes to decode, nor the register saves and the stack alignment of the
// wide loops.
template <typename Ops, typename Runs>
[[gnu::noinline, gnu::flatten]] bool DecodeRunsShort(const KernelTables& t,
                                                     const std::uint8_t*& inRef,
                                                     const std::uint8_t* end,
                                                     std::uint8_t*& outRef,
                                                     const std::uint8_t* outEnd) noexcept
{
    const bool padded = EndsInPad(t, inRef, end);
    const std::uint8_t* in = inRef;
    std::uint8_t* out = outRef;
    const bool stopped =
        DecodeByHalves<typename Ops::Half, Runs>(t, in, in, end, out, outEnd, padded);
    const bool stoppedAtOnce = in == inRef;
    inRef = in;
    outRef = out;
    if (!stopped) {
        return false;
    }
    return DecodeAfterStop<Ops>(t, inRef, end, outRef, outEnd, padded, stoppedAtOnce);
}

template <typename Ops, typename Runs>
bool DecodeRunsShortOrNot(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                          std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    if (end - in < Ops::Block) {
        return DecodeRunsShort<Ops, Runs>(t, in, end, out, outEnd);
    }
    return DecodeRunsBlocks<Ops, Runs>(t, in, end, out, outEnd);
}

template <typename Ops, std::size_t... Shape>
constexpr std::array<DecodeBlocks, RunsShapes> MakeRunsEntries(std::index_sequence<Shape...>)
{
    if constexpr (Ops::Block != Ops::Half::Block) {
        return {&DecodeRunsShortOrNot<Ops, RunsOfShape<Shape>>...};
    }
    return {&DecodeRunsBlocks<Ops, RunsOfShape<Shape>>...};
}

// The decode entry for any other key: the general loop alone.
template <typename Ops>
bool DecodeGeneralBlocks(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                         std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    const bool padded = EndsInPad(t, in, end);
    return GeneralDecoder<Ops>(t)(t, in, end, out, outEnd, padded);
}

// The decode entry for a key's tables, chosen once when the Codec is made.
template <typename Ops>
DecodeBlocks DecodeBlocksFor(const KernelTables& t) noexcept
{
    static constexpr auto runs = MakeRunsEntries<Ops>(std::make_index_sequence<RunsShapes>{});
    if (t.runsDecode == 0) {
        return &DecodeGeneralBlocks<Ops>;
    }
    return runs[RunsShape(t)];
}

// The descriptor of the kernel whose vector operations are Ops. Shorter input than the minimums
// goes straight to the plain code: encoding, a source shorter than what one 128-bit block reads;
// decoding, a text shorter than a 128-bit block and two groups, below which loading the tables
// and choosing a loop cost about what the plain code takes (measured on a Zen 3, built-in key: 24
// and 28 characters take 12.5 ns by the AVX2 kernel and 14.4-15.2 ns by the SSSE3 one, against
// 15.1-17.4 ns by the plain code; 16 and 20 characters 9.8-13.2 ns and 11.4-14.8 ns against
// 11.3-13.9 ns).
template <typename Ops>
constexpr Kernel KernelOf(std::string_view name, bool (*supported)() noexcept)
{
    return Kernel{name,
                  supported,
                  &EncodeBlocksFor<Ops>,
                  &DecodeBlocksFor<Ops>,
                  static_cast<std::size_t>(Ops::Half::SourceRead),
                  static_cast<std::size_t>(Ops::Half::Block + 8)};
}

} // namespace
} // namespace Tivrel::detail
