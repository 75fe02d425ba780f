// The algorithms of the vector kernels, written once over a vector-operations type that each
// kernel file defines for its own instruction set (see ssse3.cpp and avx2.cpp). A block is one
// vector: Ops::Block characters decode to Ops::Bytes bytes, and Ops::Bytes bytes encode to
// Ops::Block digits.
//
// Everything here has internal linkage. Each kernel file is compiled for its own instruction set,
// so an instantiation made in one file must never be the copy the linker keeps for another: with
// external linkage, the AVX2 file's copy of a shared helper could end up running on a CPU that
// has only SSSE3.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
template <typename Ops>
typename Ops::V SixBitValues(typename Ops::V source)
{
    const auto spread = Ops::SpreadGroups(source);
    // q0 and q2 to the bottom of bytes 0 and 2 (multiply by 2^6 and 2^10, keep the high half).
    const auto q0q2 =
        Ops::MulHiU16(Ops::And(spread, Ops::Set32(0x0FC0FC00)), Ops::Set32(0x04000040));
    // q1 and q3 to the bottom of bytes 1 and 3 (multiply by 2^4 and 2^8, keep the low half).
    const auto q1q3 =
        Ops::MulLo16(Ops::And(spread, Ops::Set32(0x003F03F0)), Ops::Set32(0x01000010));
    return Ops::Or(q0q2, q1q3);
}

// The lookup of a chain row answers for every index up to the end of its row: adding 0x70 - 16s
// with saturation sets bit 7 (which makes the shuffle give 0) for every index past row s, and
// leaves the low four bits alone.
template <typename Ops, int Row>
typename Ops::V ChainIndex(typename Ops::V index)
{
    if constexpr (Row == 7) {
        return index;
    } else {
        return Ops::AddSatU8(index, Ops::Set8(static_cast<char>(0x70 - 16 * Row)));
    }
}

template <typename Ops>
struct EncodeTables {
    typename Ops::V rows[4];
};

template <typename Ops>
typename Ops::V Digits(const EncodeTables<Ops>& t, typename Ops::V values)
{
    // Values are below 64, so the last row needs no index of its own.
    auto digits = Ops::Shuffle(t.rows[3], values);
    digits = Ops::Xor(digits, Ops::Shuffle(t.rows[0], ChainIndex<Ops, 0>(values)));
    digits = Ops::Xor(digits, Ops::Shuffle(t.rows[1], ChainIndex<Ops, 1>(values)));
    digits = Ops::Xor(digits, Ops::Shuffle(t.rows[2], ChainIndex<Ops, 2>(values)));
    return digits;
}

// Decoding.
template <typename Ops, int Rows>
struct Chain {
    typename Ops::V base;
    typename Ops::V rows[Rows > 0 ? Rows : 1];
};

template <typename Ops, int Rows>
Chain<Ops, Rows> LoadChain(const KernelTables& t, int chain)
{
    Chain<Ops, Rows> c{};
    c.base = Ops::Set8(static_cast<char>(t.decodeBase[chain]));
    for (int s = 0; s < Rows; ++s) {
        c.rows[s] = Ops::Row(t.decodeRows.data() + (chain * 8 + s) * 16);
    }
    return c;
}

template <typename Ops, int Rows>
typename Ops::V LookUp(const Chain<Ops, Rows>& c, typename Ops::V chars)
{
    if constexpr (Rows == 0) {
        return Ops::Zero();
    } else {
        // Row s wants the index plus 16 * (7 - s). Going down from the chain's last row, each row
        // adds 16 to the previous row's index (saturating adds add up), so one constant serves all.
        const auto step = Ops::Set8(0x10);
        auto index = Ops::Sub8(chars, c.base);
        if constexpr (Rows < 8) {
            index = Ops::AddSatU8(index, Ops::Set8(static_cast<char>(16 * (8 - Rows))));
        }
        auto values = Ops::Shuffle(c.rows[Rows - 1], index);
        for (int s = Rows - 2; s >= 0; --s) {
            index = Ops::AddSatU8(index, step);
            values = Ops::Xor(values, Ops::Shuffle(c.rows[s], index));
        }
        return values;
    }
}

// Joins four six-bit values a, b, c, d per 32-bit lane into the three bytes they stand for, and
// those of the whole block into its first Ops::Bytes bytes.
template <typename Ops>
typename Ops::V PackGroups(typename Ops::V values)
{
    // a:b and c:d as 12-bit numbers, then a:b:c:d as one 24-bit number per lane.
    const auto pairs = Ops::MulAddU8(values, Ops::Set32(0x01400140));
    const auto groups = Ops::MulAdd16(pairs, Ops::Set32(0x00011000));
    return Ops::GatherGroups(groups);
}

// The loop every decode shares: look a block up, stop in front of it if it holds a pad, else
// join and store it. Each block stores a whole vector, of which the next block overwrites the
// part past its Ops::Bytes bytes.
template <typename Ops, typename LookUpBlock>
bool DecodeWith(const LookUpBlock& lookUp, const std::uint8_t*& in, const std::uint8_t* end,
                std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    constexpr std::ptrdiff_t block = Ops::Block;
    constexpr std::ptrdiff_t bytes = Ops::Bytes;
    const auto padBit = Ops::Set8(0x40);
    // Two blocks per turn, so that the second block's lookups overlap the first one's test and
    // store.
    while (end - in >= 2 * block && outEnd - out >= bytes + block) {
        const auto a = lookUp(Ops::Load(in));
        const auto b = lookUp(Ops::Load(in + block));
        const bool padInA = !Ops::TestZero(a, padBit);
        if (!padInA) {
            Ops::Store(out, PackGroups<Ops>(a));
            in += block;
            out += bytes;
        }
        if (padInA || !Ops::TestZero(b, padBit)) {
            return true;
        }
        Ops::Store(out, PackGroups<Ops>(b));
        in += block;
        out += bytes;
    }
    while (end - in >= block && outEnd - out >= block) {
        const auto chars = Ops::Load(in);
        const auto values = lookUp(chars);
        // Only the pad has the value 64; every other byte, foreign ones included, is below it.
        if (!Ops::TestZero(values, padBit)) {
            return true;
        }
        Ops::Store(out, PackGroups<Ops>(values));
        in += block;
        out += bytes;
    }
    return false;
}

template <typename Ops, int First, int Second>
bool DecodeChains(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                  std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    using V = typename Ops::V;
    const Chain<Ops, First> first = LoadChain<Ops, First>(t, 0);
    const Chain<Ops, Second> second = LoadChain<Ops, Second>(t, 1);
    return DecodeWith<Ops>(
        [&](V chars) { return Ops::Or(LookUp<Ops>(first, chars), LookUp<Ops>(second, chars)); },
        in, end, out, outEnd);
}

// The hashed lookup: a byte XOR its row's move gives its group (high nibble) and slot (low
// nibble); the groups form a chain like the rows above, and a slot's value counts only when its
// tag is that of the byte's row.
template <typename Ops, int Groups>
bool DecodeHashed(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                  std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    using V = typename Ops::V;
    const V moves = Ops::Row(t.hashRowMoves.data());
    const V tags = Ops::Row(t.hashRowTags.data());
    V values[Groups];
    for (int g = 0; g < Groups; ++g) {
        values[g] = Ops::Row(t.hashValues.data() + g * 16);
    }
    const V pad = Ops::Set8(static_cast<char>(t.hashPad));
    const V lowNibble = Ops::Set8(0x0F);
    const V tagBits = Ops::Set8(static_cast<char>(0xC0));
    const V padValue = Ops::Set8(0x40);
    const V step = Ops::Set8(0x10);
    return DecodeWith<Ops>(
        [&](V chars) {
            const V rows = Ops::And(Ops::ShiftRight16By4(chars), lowNibble);
            V index = Ops::Xor(chars, Ops::Shuffle(moves, rows));
            if constexpr (Groups < 8) {
                const auto skip = static_cast<char>(16 * (8 - Groups));
                index = Ops::AddSatU8(index, Ops::Set8(skip));
            }
            V found = Ops::Shuffle(values[Groups - 1], index);
            for (int g = Groups - 2; g >= 0; --g) {
                index = Ops::AddSatU8(index, step);
                found = Ops::Xor(found, Ops::Shuffle(values[g], index));
            }
            // With the row's own tag XORed away, a value counts only if no tag bit is left.
            found = Ops::Xor(found, Ops::Shuffle(tags, rows));
            const V ownRow = Ops::Equal8(Ops::And(found, tagBits), Ops::Zero());
            return Ops::Or(Ops::And(found, ownRow), Ops::And(Ops::Equal8(chars, pad), padValue));
        },
        in, end, out, outEnd);
}

template <typename Ops, std::size_t... I>
constexpr std::array<DecodeBlocks, sizeof...(I)> MakeDecoders(std::index_sequence<I...>)
{
    return {&DecodeChains<Ops, static_cast<int>(I / SecondChainSizes.size() + 1),
                          SecondChainSizes[I % SecondChainSizes.size()]>...};
}

template <typename Ops>
constexpr auto decoders = MakeDecoders<Ops>(std::make_index_sequence<DecodeShapes>{});

template <typename Ops>
constexpr std::array<DecodeBlocks, MaxHashGroups - MinHashGroups + 1> hashedDecoders = {
    &DecodeHashed<Ops, 4>, &DecodeHashed<Ops, 5>, &DecodeHashed<Ops, 6>};

// Keys made of runs (the tables are explained in codec.h): a value's digit is the value plus
// the offset of its run, or of itself from the split on.
template <typename Ops, int Runs>
struct RunsDigits {
    using V = typename Ops::V;

    explicit RunsDigits(const KernelTables& t)
        : beforeSplit(Ops::Set8(static_cast<char>(t.runsSplit - 1))),
          offsets(Ops::Row(t.runsOffsets.data()))
    {
        for (int i = 0; i + 1 < Runs; ++i) {
            beforeStart[i] = Ops::Set8(static_cast<char>(t.runsStarts[i] - 1));
        }
    }

    V operator()(V values) const
    {
        // From the split on, the saturating subtract numbers the values 1, 2, ...; each run start
        // a value has reached adds one (a true compare is -1).
        V index = Ops::SubSatU8(values, beforeSplit);
        for (int i = 0; i + 1 < Runs; ++i) {
            index = Ops::Sub8(index, Ops::Greater8(values, beforeStart[i]));
        }
        return Ops::Add8(values, Ops::Shuffle(offsets, index));
    }

    V beforeSplit;
    V offsets;
    V beforeStart[Runs > 1 ? Runs - 1 : 1]{};
};

// Decodes optimistically while every byte of a block is a digit; returns true in front of the
// first block that holds any other byte, false when it ran out of room.
template <typename Ops, int OddBytes>
bool DecodeRuns(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    using V = typename Ops::V;
    constexpr std::ptrdiff_t block = Ops::Block;
    constexpr std::ptrdiff_t bytes = Ops::Bytes;
    const V lowMasks = Ops::Row(t.runsLowMasks.data());
    const V rowMasks = Ops::Row(t.runsRowMasks.data());
    const V rowOffsets = Ops::Row(t.runsRowOffsets.data());
    V oddBytes[OddBytes > 0 ? OddBytes : 1];
    V oddFixes[OddBytes > 0 ? OddBytes : 1];
    for (int k = 0; k < OddBytes; ++k) {
        oddBytes[k] = Ops::Set8(static_cast<char>(t.runsOddBytes[k]));
        oddFixes[k] = Ops::Set8(static_cast<char>(t.runsOddFixes[k]));
    }
    const V lowNibble = Ops::Set8(0x0F);
    // Sets values and returns the lanes that hold no digit.
    const auto lookUp = [&](const std::uint8_t* at, V& values) {
        const V chars = Ops::Load(at);
        const V lows = Ops::And(chars, lowNibble);
        const V rows = Ops::And(Ops::ShiftRight16By4(chars), lowNibble);
        const V digit =
            Ops::And(Ops::Shuffle(lowMasks, lows), Ops::Shuffle(rowMasks, rows));
        values = Ops::Add8(chars, Ops::Shuffle(rowOffsets, rows));
        for (int k = 0; k < OddBytes; ++k) {
            values = Ops::Add8(values, Ops::And(Ops::Equal8(chars, oddBytes[k]), oddFixes[k]));
        }
        return Ops::Equal8(digit, Ops::Zero());
    };
    while (end - in >= 2 * block && outEnd - out >= bytes + block) {
        V a;
        V b;
        const V notDigitA = lookUp(in, a);
        const V notDigitB = lookUp(in + block, b);
        const bool allDigitsA = Ops::TestZero(notDigitA, notDigitA);
        if (allDigitsA) {
            Ops::Store(out, PackGroups<Ops>(a));
            in += block;
            out += bytes;
        }
        if (!allDigitsA || !Ops::TestZero(notDigitB, notDigitB)) {
            return true;
        }
        Ops::Store(out, PackGroups<Ops>(b));
        in += block;
        out += bytes;
    }
    while (end - in >= block && outEnd - out >= block) {
        V a;
        const V notDigit = lookUp(in, a);
        if (!Ops::TestZero(notDigit, notDigit)) {
            return true;
        }
        Ops::Store(out, PackGroups<Ops>(a));
        in += block;
        out += bytes;
    }
    return false;
}

template <typename Ops>
constexpr std::array<DecodeBlocks, MaxOddBytes + 1> runsDecoders = {
    &DecodeRuns<Ops, 0>, &DecodeRuns<Ops, 1>, &DecodeRuns<Ops, 2>};

// Encodes blocks with digitsOf, which turns six-bit values into digits. A block reads
// Ops::SourceRead bytes from in and uses Ops::Bytes of them.
template <typename Ops, typename DigitsOf>
void EncodeWith(const DigitsOf& digitsOf, const std::uint8_t*& in, const std::uint8_t* end,
                char*& out) noexcept
{
    constexpr std::ptrdiff_t block = Ops::Block;
    constexpr std::ptrdiff_t bytes = Ops::Bytes;
    const auto digitsAt = [&] { return digitsOf(SixBitValues<Ops>(Ops::LoadSource(in))); };
    if constexpr (Ops::StreamingSize != 0) {
        // A text far larger than the caches goes past them: the CPU then need not read every line
        // of the output into the cache before it overwrites it. Those stores want the output
        // aligned to a whole block, which groups of four digits reach from any 4-byte aligned
        // start; one block written in full and advanced by only the groups that align the output
        // gets there (the next block rewrites the rest).
        if (end - in >= Ops::StreamingSize && reinterpret_cast<std::uintptr_t>(out) % 4 == 0) {
            constexpr std::size_t alignment = Ops::Block;
            const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(out) % alignment;
            if (misalignment != 0) {
                const std::size_t groups = (alignment - misalignment) / 4;
                Ops::Store(out, digitsAt());
                in += 3 * groups;
                out += 4 * groups;
            }
            while (end - in >= Ops::SourceRead) {
                Ops::StoreStreaming(out, digitsAt());
                in += bytes;
                out += block;
            }
            Ops::FenceStreaming();
            return;
        }
    }
    while (end - in >= Ops::SourceRead) {
        Ops::Store(out, digitsAt());
        in += bytes;
        out += block;
    }
}

template <typename Ops>
void EncodeTable(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                 char*& out) noexcept
{
    EncodeTables<Ops> tables{};
    for (int r = 0; r < 4; ++r) {
        tables.rows[r] = Ops::Row(t.encodeRows.data() + r * 16);
    }
    EncodeWith<Ops>([&](typename Ops::V values) { return Digits<Ops>(tables, values); }, in, end,
                    out);
}

template <typename Ops, int Runs>
void EncodeRuns(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                char*& out) noexcept
{
    EncodeWith<Ops>(RunsDigits<Ops, Runs>(t), in, end, out);
}

template <typename Ops>
constexpr std::array<EncodeBlocks, MaxEncodeRuns> runsEncoders = {
    &EncodeRuns<Ops, 1>, &EncodeRuns<Ops, 2>, &EncodeRuns<Ops, 3>, &EncodeRuns<Ops, 4>};

template <typename Ops>
DecodeBlocks GeneralDecoder(const KernelTables& t) noexcept
{
    if (t.hashGroups != 0) {
        return hashedDecoders<Ops>[t.hashGroups - MinHashGroups];
    }
    return decoders<Ops>[DecodeShape(t.decodeChainRows[0], t.decodeChainRows[1])];
}

// A kernel's Encode entry point.
template <typename Ops>
void EncodeBlocksWith(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                      char*& out) noexcept
{
    if (t.runsEncode != 0) {
        runsEncoders<Ops>[t.runsEncode - 1](t, in, end, out);
    } else {
        EncodeTable<Ops>(t, in, end, out);
    }
}

// A kernel's Decode entry point.
template <typename Ops>
bool DecodeBlocksWith(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                      std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    const DecodeBlocks general = GeneralDecoder<Ops>(t);
    if (t.runsDecode == 0) {
        return general(t, in, end, out, outEnd);
    }
    // A block that holds a byte other than a digit goes to the general loop, for a stretch that
    // doubles while such blocks follow each other, as for pads in the caller.
    std::ptrdiff_t span = MinGeneralSpan;
    for (;;) {
        const std::uint8_t* resumed = in;
        if (!runsDecoders<Ops>[t.runsDecode - 1](t, in, end, out, outEnd)) {
            return false;
        }
        if (in != resumed) {
            span = MinGeneralSpan;
        } else if (span < MaxGeneralSpan) {
            span *= 2;
        }
        if (general(t, in, end - in > span ? in + span : end, out, outEnd)) {
            return true;
        }
    }
}

} // namespace
} // namespace Tivrel::detail
