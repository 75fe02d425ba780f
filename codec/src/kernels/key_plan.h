// SPDX-License-Identifier: MIT
// The contract between the per-key plan (key_plan.cpp) and the kernels' loops: the tables the plan
// fills for one key, the shapes of lookup the loops exist for, and the plan's entry. The tables
// live in the tables that a Codec points to, inside the library, so their layout can change
// without touching any program's Codec.
#pragma once

#include <tivrel/codec.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace Tivrel::detail {

// The decode chain sizes that the kernels have loops for. The first chain runs 1 to 8 rows; the
// second runs none or a number from this list, so a key that needs three rows there runs four.
inline constexpr std::array<std::uint8_t, 5> SecondChainSizes = {0, 2, 4, 6, 8};

// The index of a pair of chain sizes among the kernels' decode loops: 8 first sizes times the
// second sizes.
constexpr std::size_t DecodeShape(std::size_t firstRows, std::size_t secondRows) noexcept
{
    return (firstRows - 1) * SecondChainSizes.size() + secondRows / 2;
}
inline constexpr std::size_t DecodeShapes = 8 * SecondChainSizes.size();

// The numbers of groups the hashed decode loops exist for.
inline constexpr std::size_t MinHashGroups = 4;
inline constexpr std::size_t MaxHashGroups = 6;

// The most runs below the split, and the most bytes with an offset of their own, that the loops
// for keys made of runs exist for.
inline constexpr std::size_t MaxEncodeRuns = 4;
// The encode loop for three runs below the split whose first is short enough for an entry of its
// own per value (the built-in key's ten digits), which takes one operation less a block than the
// loop for three runs: its index follows those for 0 to MaxEncodeRuns runs.
inline constexpr std::size_t ShortFirstRunEncode = MaxEncodeRuns + 1;
inline constexpr std::size_t MaxOddBytes = 2;

// The lookups by runs: the odd bytes, then whether the digits are below 0x80.
inline constexpr std::size_t RunsShapes = 2 * (MaxOddBytes + 1);
constexpr std::size_t RunsShape(std::size_t oddBytes, bool digitsBelow0x80) noexcept
{
    return oddBytes + (digitsBelow0x80 ? MaxOddBytes + 1 : 0);
}

// What each decode lookup costs per block in one kernel's operations, as the lookups state it
// (decode_lookups.h): the plan chooses a key's lookup by these, so that each kernel is planned
// with its own costs.
struct DecodeCosts {
    // By the chains, numbered by DecodeShape.
    std::array<std::uint8_t, DecodeShapes> chains;
    // By the hashed table of MinHashGroups groups on.
    std::array<std::uint8_t, MaxHashGroups - MinHashGroups + 1> hashed;
    // By runs, numbered by RunsShape.
    std::array<std::uint8_t, RunsShapes> runs;
};

// The pad's entry in KernelTables::values: bit 7 alone, which no value has.
inline constexpr std::uint8_t PadMark = 0x80;

// The per-key tables of the vector kernels, built once when a Codec is made. Their layout belongs
// to the library's kernels alone.
struct KernelTables {
    // The digits as four rows of 16, each row XORed with the previous one (the first row as is),
    // so that a chain of 16-entry lookups, each of which answers for every value from the start
    // of its row on, adds up to exactly one digit.
    std::array<std::uint8_t, 64> encodeRows;
    // The same scheme for the 256-entry value table over the rows of 16 bytes that the key uses,
    // in at most two chains of up to eight consecutive rows (counted modulo 16).
    std::array<std::uint8_t, 256> decodeRows;
    // The first byte value each chain covers, and how many rows of decodeRows each chain runs.
    std::array<std::uint8_t, 2> decodeBase;
    std::array<std::uint8_t, 2> decodeChainRows;
    // A key spread over many rows decodes through a hashed table instead, when that costs fewer
    // operations: each row of 16 byte values is moved into one of hashGroups groups of 16 slots by
    // a per-row XOR, and each slot of a digit or the pad holds its value XOR the tag of its row
    // within the group, so that a lane's own tag XORed away leaves the top two bits 0 exactly for
    // a digit of its row (or a foreign byte on an empty slot of a row whose tag is 0, which reads
    // as 0). The vector loop stops in front of a block with any other lane. The groups are
    // chained like the rows above. hashGroups is 0 when the chains serve.
    std::array<std::uint8_t, 16> hashRowMoves;
    std::array<std::uint8_t, 16> hashRowTags;
    std::array<std::uint8_t, 96> hashValues;
    std::uint8_t hashGroups;
    // The pad character, which the plain code reads.
    std::uint8_t pad;
    // The key's digits as they are, and the value of every byte for the kernels that permute
    // across 64 bytes: a digit's value, 0 for a foreign byte as the plain code reads it, and for
    // the pad PadMark, which no value has a bit of.
    std::array<std::uint8_t, 64> digits;
    std::array<std::uint8_t, 256> values;

    // Many keys are a few runs of consecutive bytes (the RFC 4648 alphabet, the built-in key),
    // which arithmetic serves faster than any table. Encoding: values from runsSplit on each
    // have an entry of runsOffsets; below it, a value's run is the number of runsStarts it has
    // reached, and every value of a run has the same offset. The entries start at runsSplit - 1,
    // modulo 16. runsEncode is the number of runs below runsSplit, 0 when the key has too many,
    // or ShortFirstRunEncode for three runs whose first one has an entry per value (the runs
    // from runsStarts[0] and runsStarts[1] on take entry 0 and entry runsSplit - 1: the index is
    // explained with BuildEncodeShortFirstRun).
    std::uint8_t runsEncode;
    std::uint8_t runsSplit;
    std::array<std::uint8_t, 3> runsStarts;
    std::array<std::uint8_t, 16> runsOffsets;
    // Decoding, optimistic: a byte is a digit when the bit of its row (none for a row of digits
    // alone) is among the bits of its low nibble; its value is the byte plus its row's offset, or
    // the fix of one of a few bytes whose offset differs from their row's; the first of those
    // takes row 0's offset (runsRowOffsets[0] is its own offset, and row 0 holds no digit then)
    // instead of a fix. A block with any other byte (a pad, a foreign byte) takes the tables
    // above. runsDecode is 1 plus the number of such bytes, 0 when the key's digits do not allow
    // it. When runsDigitsBelow0x80, the loops look the low nibble's bits up by the whole byte,
    // which gives a byte from 0x80 on no bits: then every row from 8 on has a bit, and such a
    // byte is never a digit, as it should not be.
    std::uint8_t runsDecode;
    bool runsDigitsBelow0x80;
    std::array<std::uint8_t, 16> runsLowBits;
    std::array<std::uint8_t, 16> runsRowBits;
    std::array<std::uint8_t, 16> runsRowOffsets;
    std::array<std::uint8_t, 2> runsOddBytes;
    std::array<std::uint8_t, 2> runsOddFixes;
};

// Builds a kernel's tables from a key's digit and value tables, choosing the lookups by the
// kernel's costs.
KernelTables BuildKernelTables(const std::array<char, KeySize>& digits,
                               const std::array<std::uint8_t, 256>& values,
                               const DecodeCosts& costs) noexcept;

} // namespace Tivrel::detail
