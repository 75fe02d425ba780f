// SPDX-License-Identifier: MIT
// The decode lookups. Each way to look up a block's characters is a type that holds its tables
// and gives, per block, the six-bit values and whether the block is clean: whether the loop may
// store it. A block that is not clean ends the loop in front of it.
//
// Internal linkage, like every header the kernel files share: each kernel file is compiled for
// its own instruction set, so no instantiation made in one may be the copy another one runs.
//
// Each lookup states its Cost beside its code: the vector operations it takes per block. The
// lookups by runs test each block whether it is clean, which their cost counts; the others test a
// pair of blocks by one operation, which their cost leaves out. The per-key plan compares these
// costs, gathered for one kernel by DecodeCostsOf (decode_loops.h), to choose a key's lookup.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bits.h"
#include "key_plan.h"

namespace Tivrel::detail {
namespace {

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

    // Blended: the subtract, three doublings, a shuffle per row and seven blends; else the
    // subtract, the add that skips the rows a shorter chain lacks, and a shuffle per row with an
    // add and an XOR for each after the first.
    static constexpr unsigned Cost = Rows == 0 ? 0
                                     : Blended ? 1 + 3 + 8 + 7
                                               : 1 + (Rows < 8 ? 1 : 0) + 1 + 3 * (Rows - 1);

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

        // The chains and the OR that joins them.
        static constexpr unsigned Cost =
            Chain<Ops, First>::Cost + Chain<Ops, Second>::Cost + (Second != 0 ? 1 : 0);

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
        // in fewer operations than the chain of adds and XORs. The tree has room for six groups.
        static constexpr bool Blended = Ops::CanBlend && Groups <= 6;

        // Four operations find the slots and two take the row's tag away; one more stands for the
        // blocks with a foreign byte on another row's slot, which the chains would take and this
        // lookup leaves to the plain code. Blended: three doublings, a shuffle per group and the
        // blends of the tree; else the add that skips the groups the table lacks, and a shuffle
        // per group with an add and an XOR for each after the first.
        static constexpr unsigned Cost =
            4 + 2 + 1
            + (Blended ? 3 + Groups + Groups / 2 + 1 + (Groups > 4 ? 1 : 0)
                       : (Groups < 8 ? 1 : 0) + 1 + 3 * (Groups - 1));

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
// byte, whose bit 7 gives none: one operation fewer a block.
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
            // compare clears its row number and leaves the others alone. A logic operation,
            // because a saturating subtract of the compare would share the shuffles' ports.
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

        // The rows (a shift and an AND), the row offset (a shuffle and an add), two for the first
        // odd byte and three for each other one, the low nibbles unless the whole byte serves,
        // the two shuffles of the digit test and the test.
        static constexpr unsigned Cost =
            2 + 2 + (OddBytes > 0 ? 2 + 3 * (OddBytes - 1) : 0) + (DigitsBelow0x80 ? 0 : 1) + 2 + 1;

        V lowBits;
        V rowBits;
        V rowOffsets;
        V oddBytes[OddBytes > 0 ? OddBytes : 1]{};
        V oddFixes[OddBytes > 0 ? OddBytes : 1]{};
    };
};

// Strict reading over a lookup that reads foreign bytes as 0 (the chains, the hash): every clean
// lane of a foreign byte looks up as 0, as the reading rules want, so a lane that looks up as 0
// and is not the digit of value 0 is foreign, and makes the block unclean. The lookup by runs
// needs no such help: a foreign byte is never clean there.
template <typename Method>
struct Strictly {
    static constexpr int Unroll = Method::Unroll;
    static constexpr bool FixedTest = Method::FixedTest;
    static constexpr bool FlagsWithinTest = Method::FlagsWithinTest;
    static_assert(!FlagsWithinTest, "the foreign lanes are marked as flags that meet the test");

    template <typename Ops>
    struct LookUp {
        using V = typename Ops::V;

        explicit LookUp(const KernelTables& t)
            : inner(t), zeroDigit(Ops::Set8(static_cast<char>(t.zeroDigit)))
        {
        }

        LookedUp<Ops> operator()(V chars) const { return Marked(inner(chars), chars); }
        LookedUp<Ops> InPairs(V chars) const { return Marked(inner.InPairs(chars), chars); }

        LookedUp<Ops> Marked(LookedUp<Ops> a, V chars) const
        {
            const V foreign =
                Ops::AndNot(Ops::Equal8(chars, zeroDigit), Ops::Equal8(a.values, Ops::Zero()));
            a.flags = Ops::Or(a.flags, foreign);
            return a;
        }

        typename Method::template LookUp<Ops> inner;
        V zeroDigit;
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

} // namespace
} // namespace Tivrel::detail
