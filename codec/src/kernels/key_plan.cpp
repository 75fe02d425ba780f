// SPDX-License-Identifier: MIT
// The per-key tables of the vector kernels, and the choice, once per key and kernel, of the
// cheapest way to decode it by the costs that the kernel's lookups state: chains over the rows of
// the value table that the key uses, a hashed table for keys spread over many rows, and for keys
// made of a few runs an optimistic path by arithmetic beside either of them.
#include <algorithm>
#include <bit>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "key_plan.h"

namespace Tivrel::detail {
namespace {

constexpr std::size_t Rows = 16;
constexpr std::size_t RowSize = 16;
constexpr std::size_t MaxChainRows = 8;

// A mask of rows rotated right by k, so that row k becomes bit 0 (rows count modulo 16).
unsigned RotateRows(unsigned mask, unsigned k)
{
    k %= Rows;
    return k == 0 ? mask : ((mask >> k) | (mask << (Rows - k))) & 0xFFFFu;
}

// The rows that a window of count rows from first covers, as a mask of 16 bits (modulo 16).
unsigned WindowMask(unsigned first, unsigned count)
{
    const unsigned run = count >= Rows ? 0xFFFFu : (1u << count) - 1;
    return RotateRows(run, Rows - first % Rows);
}

unsigned RoundedSecondChain(unsigned count)
{
    for (const unsigned size : SecondChainSizes) {
        if (size >= count) {
            return size;
        }
    }
    return MaxChainRows + 1;
}

// The low nibbles of the digits (not the pad) in each row of 16 byte values.
struct KeyRows {
    explicit KeyRows(const std::array<char, KeySize>& key)
    {
        // Two sets of rows, for the even and the odd values, so that neighbouring digits of one
        // row do not wait for each other's update.
        std::array<std::array<unsigned, Rows>, 2> halves{};
        for (unsigned v = 0; v < 64; ++v) {
            const auto c = static_cast<std::uint8_t>(key[v]);
            halves[v % 2][c / RowSize] |= 1u << (c % RowSize);
        }
        for (unsigned r = 0; r < Rows; ++r) {
            digits[r] = halves[0][r] | halves[1][r];
        }
    }

    std::array<unsigned, Rows> digits{};
};

// The row moved by every m from 0 to 2^(B+1) - 1, from those up to 2^B - 1: each bit of a move
// swaps the neighbouring blocks of 2^B slots.
template <unsigned B>
void MoveByBit(std::array<std::uint16_t, RowSize>& moved)
{
    constexpr std::array<unsigned, 4> lowBlocks = {0x5555, 0x3333, 0x0F0F, 0x00FF};
    constexpr unsigned half = 1u << B;
    for (unsigned m = 0; m < half; ++m) {
        const unsigned row = moved[m];
        moved[half + m] = static_cast<std::uint16_t>(((row & lowBlocks[B]) << half)
                                                     | ((row >> half) & lowBlocks[B]));
    }
}

// The number of slots in a mask of 16, without the library call that std::popcount becomes
// where the CPU's own instruction may not be assumed.
unsigned SlotCount(unsigned mask)
{
    mask = mask - ((mask >> 1) & 0x5555u);
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return (mask + (mask >> 8)) & 0x1Fu;
}

// A search for a packing of the rows into groups of 16 slots, depth first, the fullest rows first.
class HashPacking {
public:
    // slots[r]: the low nibbles of the bytes of row r that need a slot of their own.
    explicit HashPacking(const std::array<unsigned, Rows>& slots)
    {
        // Fullest first; among equals, in the order of the rows: a counting sort by size.
        std::array<unsigned, RowSize + 2> firstOfSize{};
        for (unsigned r = 0; r < Rows; ++r) {
            sizes_[r] = SlotCount(slots[r]);
            ++firstOfSize[RowSize - sizes_[r] + 1];
        }
        for (unsigned s = 1; s < firstOfSize.size(); ++s) {
            firstOfSize[s] += firstOfSize[s - 1];
        }
        for (unsigned r = 0; r < Rows; ++r) {
            if (slots[r] != 0) {
                const unsigned i = firstOfSize[RowSize - sizes_[r]]++;
                order_[i] = r;
                // A slot j moved by m goes to j ^ m.
                moved_[i][0] = static_cast<std::uint16_t>(slots[r]);
                MoveByBit<0>(moved_[i]);
                MoveByBit<1>(moved_[i]);
                MoveByBit<2>(moved_[i]);
                MoveByBit<3>(moved_[i]);
            }
        }
        count_ = firstOfSize[RowSize];
        // What the rows from each position of the order on still need.
        for (unsigned i = count_; i-- > 0;) {
            needed_[i] = needed_[i + 1] + sizes_[order_[i]];
        }
    }

    // Whether the rows fit into groups groups; if so, group() and move() tell where each went.
    bool Fit(unsigned groups)
    {
        groups_ = groups;
        steps_ = 0;
        free_ = groups * RowSize;
        taken_.fill(0);
        members_.fill(0);
        return Place(0);
    }

    unsigned group(unsigned row) const { return group_[row]; }
    unsigned move(unsigned row) const { return move_[row]; }
    // The row's place among the rows of its group, 0 to 3: its tag.
    unsigned tag(unsigned row) const { return tag_[row]; }

    // The tag has two bits, so a group holds at most four rows.
    static constexpr unsigned MaxRowsPerGroup = 4;

private:
    // The search gives up after this many rows placed; a harder key takes the chains instead.
    static constexpr unsigned MaxSteps = 60;

    // i counts places in the order: moved_[i] are the slots of the row order_[i].
    bool Place(unsigned i)
    {
        if (i == count_) {
            return true;
        }
        if (needed_[i] > free_) {
            return false;
        }
        const unsigned row = order_[i];
        const std::array<std::uint16_t, RowSize>& moved = moved_[i];
        for (unsigned g = 0; g < groups_; ++g) {
            if (members_[g] == MaxRowsPerGroup) {
                continue;
            }
            const unsigned taken = taken_[g];
            // In an empty group every move is alike, and so are all empty groups.
            const unsigned fits0 = taken == 0 ? 1u : Fits(moved, taken);
            for (unsigned fits = fits0; fits != 0; fits &= fits - 1) {
                if (++steps_ > MaxSteps) {
                    return false;
                }
                const auto m = static_cast<unsigned>(std::countr_zero(fits));
                taken_[g] = taken | moved[m];
                free_ -= sizes_[row];
                group_[row] = g;
                move_[row] = m;
                tag_[row] = members_[g]++;
                if (Place(i + 1)) {
                    return true;
                }
                --members_[g];
                taken_[g] = taken;
                free_ += sizes_[row];
            }
            if (taken == 0) {
                break;
            }
        }
        return false;
    }

    // The moves m that put none of a row's slots (moved[m]) on a taken one, as a mask.
    static unsigned Fits(const std::array<std::uint16_t, RowSize>& moved, unsigned taken)
    {
#if defined(__SSE2__)
        const __m128i busy = _mm_set1_epi16(static_cast<short>(taken));
        const __m128i zero = _mm_setzero_si128();
        const auto* rows = reinterpret_cast<const __m128i*>(moved.data());
        const __m128i low = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(rows), busy), zero);
        const __m128i high = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(rows + 1), busy), zero);
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
        unsigned fits = 0;
        for (unsigned m = 0; m < RowSize; ++m) {
            fits |= ((moved[m] & taken) == 0 ? 1u : 0u) << m;
        }
        return fits;
#endif
    }

    // moved_[i][m]: the slots of the i-th row of the order, moved by m.
    std::array<std::array<std::uint16_t, RowSize>, Rows> moved_{};
    std::array<unsigned, Rows> sizes_{};
    std::array<unsigned, Rows> order_{};
    std::array<unsigned, Rows + 1> needed_{};
    unsigned free_ = 0;
    unsigned count_ = 0;
    unsigned groups_ = 0;
    unsigned steps_ = 0;
    // Per group, its taken slots.
    std::array<unsigned, MaxChainRows> taken_{};
    std::array<unsigned, MaxChainRows> members_{};
    std::array<unsigned, Rows> group_{};
    std::array<unsigned, Rows> move_{};
    std::array<unsigned, Rows> tag_{};
};

// Fills the hashed tables when they decode the key in fewer operations than chainCost.
void BuildHash(const std::array<char, KeySize>& digits, const KeyRows& keyRows,
               const DecodeCosts& costs, unsigned chainCost, KernelTables& t)
{
    const auto hashCost = [&](unsigned groups) -> unsigned {
        return costs.hashed[groups - MinHashGroups];
    };
    // Every digit and the pad need slots of their own: the pad's holds 64, so that the loop stops
    // in front of it, and a digit's slot must not be another row's. Only a foreign byte may land
    // anywhere.
    std::array<unsigned, Rows> slots = keyRows.digits;
    const auto pad = static_cast<std::uint8_t>(digits[PadValue]);
    slots[pad / RowSize] |= 1u << (pad % RowSize);
    // Each group has 16 slots, so fewer groups than that never fit.
    constexpr unsigned Slots = RowSize;
    unsigned needed = 0;
    for (const unsigned rowSlots : slots) {
        needed += SlotCount(rowSlots);
    }
    unsigned groups = std::max(static_cast<unsigned>(MinHashGroups), (needed + Slots - 1) / Slots);
    if (groups > MaxHashGroups || hashCost(groups) >= chainCost) {
        return;
    }
    HashPacking packing(slots);
    while (groups <= MaxHashGroups && hashCost(groups) < chainCost && !packing.Fit(groups)) {
        ++groups;
    }
    if (groups > MaxHashGroups || hashCost(groups) >= chainCost) {
        return;
    }
    // A lane's slot index is its byte XOR the move of its row: the high nibble becomes the group
    // and the low nibble the slot. A row without values goes to group 15, past every group, where
    // the lookups give 0. A slot holds its digit's value in the low six bits XOR its row's tag in
    // the top two (64 for the pad sets bit 6 instead), so that with the lane's own row's tag
    // XORed away, the top two bits are 0 exactly for a digit of that row, or for a foreign byte
    // on an empty slot where the row's tag is 0 (which reads as 0, as it should). The loop stops
    // in front of a block with any other lane.
    std::array<std::uint8_t, 96> groupValues{};
    for (unsigned r = 0; r < Rows; ++r) {
        if (slots[r] == 0) {
            t.hashRowMoves[r] = static_cast<std::uint8_t>((r ^ 0x0Fu) << 4);
            continue;
        }
        const unsigned g = packing.group(r);
        const unsigned m = packing.move(r);
        t.hashRowMoves[r] = static_cast<std::uint8_t>(((g ^ r) << 4) | m);
        t.hashRowTags[r] = static_cast<std::uint8_t>(packing.tag(r) << 6);
    }
    for (unsigned v = 0; v < KeySize; ++v) {
        const auto c = static_cast<std::uint8_t>(digits[v]);
        const unsigned r = c / RowSize;
        const unsigned slot = (c % RowSize) ^ packing.move(r);
        groupValues[packing.group(r) * RowSize + slot] =
            static_cast<std::uint8_t>(t.hashRowTags[r] ^ v);
    }
    // Chained like the decode rows: each group XORed with the next.
    for (unsigned j = 0; j < groups * RowSize; ++j) {
        const bool hasNext = j + RowSize < groups * RowSize;
        t.hashValues[j] =
            static_cast<std::uint8_t>(groupValues[j] ^ (hasNext ? groupValues[j + RowSize] : 0));
    }
    t.hashGroups = static_cast<std::uint8_t>(groups);
}

// Three runs below a split, [0, r1), [r1, r2) and [r2, split), can take one operation a block
// less than the compares for their starts need when the first is short, with the index
//
//     min(subs((r2 - 1) - v, r2 - 1 - r1), max(v, split - 1))
//
// (subs: the subtract that stops at 0). A value v of the first run gets an entry of its own,
// r1 - v, from 1 to r1; one of the second run gets entry 0; one of the third wraps below zero in
// the first subtract and stays from 0x80 on after the second, so that the minimum gives it split
// - 1; and each value from the split on keeps itself, as above. The entries from split - 1 to 63
// (modulo 16) must not reach those from 0 to r1. Returns whether the key takes it.
bool BuildEncodeShortFirstRun(const std::array<char, KeySize>& digits,
                              const std::array<bool, 64>& startsRun,
                              const std::array<unsigned, 65>& runsBelow, KernelTables& t)
{
    const auto* const secondStart = std::find(startsRun.begin() + 1, startsRun.end(), true);
    const auto* const thirdStart = std::find(secondStart + 1, startsRun.end(), true);
    if (thirdStart == startsRun.end()) {
        return false;
    }
    const auto r1 = static_cast<unsigned>(secondStart - startsRun.begin());
    const auto r2 = static_cast<unsigned>(thirdStart - startsRun.begin());
    const unsigned split = std::max(49u, r1 + 50);
    if (split > 64 || runsBelow[split] != 3) {
        return false;
    }
    const auto offset = [&](unsigned v) {
        return static_cast<std::uint8_t>(static_cast<std::uint8_t>(digits[v]) - v);
    };
    t.runsOffsets = {};
    t.runsOffsets[0] = offset(r1);
    for (unsigned entry = 1; entry <= r1; ++entry) {
        t.runsOffsets[entry] = offset(0);
    }
    t.runsOffsets[(split - 1) % 16] = offset(r2);
    for (unsigned v = split; v < 64; ++v) {
        t.runsOffsets[v % 16] = offset(v);
    }
    t.runsEncode = static_cast<std::uint8_t>(ShortFirstRunEncode);
    t.runsSplit = static_cast<std::uint8_t>(split);
    t.runsStarts = {static_cast<std::uint8_t>(r1), static_cast<std::uint8_t>(r2), 0};
    return true;
}

// Fills the tables for encoding a key whose digits form at most MaxEncodeRuns runs of consecutive
// bytes below a split value, from which on every value has an offset of its own: the offset
// table has 16 entries, one for each run and one for each value from the split on, in that order
// from the entry split - 1 (modulo 16) on.
void BuildEncodeRuns(const std::array<char, KeySize>& digits, KernelTables& t)
{
    std::array<bool, 64> startsRun{};
    startsRun[0] = true;
    // runsBelow[v]: the runs that begin below the value v.
    std::array<unsigned, 65> runsBelow{};
    runsBelow[1] = 1;
    for (std::size_t v = 1; v < 64; ++v) {
        startsRun[v] = static_cast<std::uint8_t>(digits[v] - digits[v - 1]) != 1;
        runsBelow[v + 1] = runsBelow[v] + (startsRun[v] ? 1 : 0);
    }
    for (unsigned split = 49; split <= 64; ++split) {
        const unsigned runs = runsBelow[split];
        if (runs > MaxEncodeRuns) {
            return;
        }
        if (split < 48 + runs) {
            continue;
        }
        if (runs == 3 && BuildEncodeShortFirstRun(digits, startsRun, runsBelow, t)) {
            return;
        }
        t.runsEncode = static_cast<std::uint8_t>(runs);
        t.runsSplit = static_cast<std::uint8_t>(split);
        const auto entry = [&](unsigned index) -> std::uint8_t& {
            return t.runsOffsets[(index + split - 1) % 16];
        };
        unsigned run = 0;
        for (unsigned v = 0; v < split; ++v) {
            if (startsRun[v]) {
                if (run > 0) {
                    t.runsStarts[run - 1] = static_cast<std::uint8_t>(v);
                }
                const auto digit = static_cast<std::uint8_t>(digits[v]);
                entry(run++) = static_cast<std::uint8_t>(digit - v);
            }
        }
        for (unsigned v = split; v < 64; ++v) {
            entry(v - split + runs) =
                static_cast<std::uint8_t>(static_cast<std::uint8_t>(digits[v]) - v);
        }
        return;
    }
}

// Fills the tables for decoding a key optimistically when its digits allow it and it costs
// fewer operations than generalCost: every row's digits (the pad is not one) share one offset but
// for at most MaxOddBytes bytes, and the rows hold at most eight different sets of low nibbles
// that are not digits. Row r gets the bit of its set, and low nibble i the bits of the sets it is
// not in, so that a byte is a digit exactly when the bit of its row is among those of its low
// nibble: one test for a whole block.
void BuildDecodeRuns(const std::array<char, KeySize>& digits, const KeyRows& keyRows,
                     const DecodeCosts& costs, unsigned generalCost, KernelTables& t)
{
    const bool below0x80 = std::all_of(digits.begin(), digits.begin() + 64,
                                       [](char c) { return static_cast<std::uint8_t>(c) < 0x80; });
    if (costs.runs[RunsShape(0, below0x80)] >= generalCost) {
        return;
    }
    const std::array<unsigned, Rows>& lows = keyRows.digits;
    std::array<unsigned, 8> sets{};
    unsigned setCount = 0;
    std::array<std::uint8_t, Rows> rowBits{};
    std::array<std::uint8_t, RowSize> lowBits{};
    for (unsigned r = 0; r < Rows; ++r) {
        const unsigned others = ~lows[r] & 0xFFFFu;
        if (others == 0) {
            continue;
        }
        unsigned s = 0;
        while (s < setCount && sets[s] != others) {
            ++s;
        }
        if (s == setCount) {
            if (setCount == sets.size()) {
                return;
            }
            sets[setCount++] = others;
        }
        rowBits[r] = static_cast<std::uint8_t>(1u << s);
    }
    for (unsigned s = 0; s < setCount; ++s) {
        for (unsigned i = 0; i < RowSize; ++i) {
            lowBits[i] = static_cast<std::uint8_t>(lowBits[i] | (~sets[s] >> i & 1u) << s);
        }
    }
    // Each row takes the offset most of its digits share; the others are odd bytes.
    std::array<std::uint8_t, 256> offsetOf;
    for (unsigned v = 0; v < 64; ++v) {
        const auto c = static_cast<std::uint8_t>(digits[v]);
        offsetOf[c] = static_cast<std::uint8_t>(v - c);
    }
    std::array<std::uint8_t, Rows> rowOffsets{};
    for (unsigned r = 0; r < Rows; ++r) {
        std::array<std::uint8_t, RowSize> offsets{};
        unsigned count = 0;
        for (unsigned rest = lows[r]; rest != 0; rest &= rest - 1) {
            const auto low = static_cast<unsigned>(std::countr_zero(rest));
            offsets[count++] = offsetOf[r * RowSize + low];
        }
        if (count > 2 * MaxOddBytes) {
            // All but MaxOddBytes digits share the offset, which then is more than half of them:
            // the one that survives pairing off different offsets.
            unsigned lead = 0;
            for (unsigned i = 0; i < count; ++i) {
                if (lead == 0) {
                    rowOffsets[r] = offsets[i];
                }
                lead += offsets[i] == rowOffsets[r] ? 1 : -1u;
            }
            continue;
        }
        unsigned bestVotes = 0;
        for (unsigned i = 0; i < count; ++i) {
            unsigned votes = 0;
            for (unsigned j = 0; j < count; ++j) {
                votes += offsets[j] == offsets[i] ? 1 : 0;
            }
            if (votes > bestVotes) {
                bestVotes = votes;
                rowOffsets[r] = offsets[i];
            }
        }
    }
    std::array<std::uint8_t, MaxOddBytes> oddBytes{};
    std::array<std::uint8_t, MaxOddBytes> oddFixes{};
    unsigned odd = 0;
    for (unsigned v = 0; v < 64; ++v) {
        const auto c = static_cast<std::uint8_t>(digits[v]);
        const auto offset = static_cast<std::uint8_t>(v - c);
        if (offset != rowOffsets[c / RowSize]) {
            if (odd == MaxOddBytes) {
                return;
            }
            oddBytes[odd] = c;
            oddFixes[odd++] = static_cast<std::uint8_t>(offset - rowOffsets[c / RowSize]);
        }
    }
    // The first odd byte's offset takes the place of row 0's, which must then hold no digit.
    if (odd > 0) {
        if (lows[0] != 0) {
            return;
        }
        rowOffsets[0] = static_cast<std::uint8_t>(rowOffsets[oddBytes[0] / RowSize] + oddFixes[0]);
    }
    if (costs.runs[RunsShape(odd, below0x80)] >= generalCost) {
        return;
    }
    t.runsDecode = static_cast<std::uint8_t>(1 + odd);
    t.runsDigitsBelow0x80 = below0x80;
    t.runsLowBits = lowBits;
    t.runsRowBits = rowBits;
    t.runsRowOffsets = rowOffsets;
    t.runsOddBytes = oddBytes;
    t.runsOddFixes = oddFixes;
}

// A lookup in row r of the chain answers for every value from the start of row r on, so the rows
// in front of a value's own row must cancel out: each stored row is the XOR of its digits with
// the previous row's.
void BuildEncodeRows(const std::array<char, KeySize>& digits, KernelTables& t)
{
    for (std::size_t i = 0; i < 64; ++i) {
        const auto digit = static_cast<std::uint8_t>(digits[i]);
        const auto previous = i >= RowSize ? static_cast<std::uint8_t>(digits[i - RowSize]) : 0;
        t.encodeRows[i] = static_cast<std::uint8_t>(digit ^ previous);
    }
}

// Two windows of rows for the decode chains, and what they cost per block.
struct ChainPlan {
    unsigned cost = ~0u;
    std::array<unsigned, 2> firsts{0, 0};
    std::array<unsigned, 2> counts{1, 0};
};

ChainPlan PlanChains(const std::array<char, KeySize>& digits, const KeyRows& keyRows,
                     const DecodeCosts& costs)
{
    // The rows of the value table that hold anything but zeros: those of the digits 1 to 63 and
    // of the pad. A row of only foreign bytes (and the digit 0, whose value is 0 too) needs no
    // lookup at all.
    const auto zero = static_cast<std::uint8_t>(digits[0]);
    const auto pad = static_cast<std::uint8_t>(digits[PadValue]);
    unsigned used = 1u << (pad / RowSize);
    for (unsigned r = 0; r < Rows; ++r) {
        const unsigned others = r == zero / RowSize ? 1u << (zero % RowSize) : 0u;
        used |= (keyRows.digits[r] & ~others) != 0 ? 1u << r : 0u;
    }
    ChainPlan plan;
    if (used == 0xFFFFu) {
        // Any two windows of eight, at the same cost.
        plan.cost = costs.chains[DecodeShape(MaxChainRows, MaxChainRows)];
        plan.firsts = {0, MaxChainRows};
        plan.counts = {MaxChainRows, MaxChainRows};
        return plan;
    }
    // Cover the used rows with two disjoint windows of at most eight rows, at the least cost the
    // loops' chain sizes allow. Two windows of eight always cover all sixteen rows.
    // A window that began or ended at an unused row would cost more than the one without it.
    for (unsigned starts = used; starts != 0; starts &= starts - 1) {
        const auto first = static_cast<unsigned>(std::countr_zero(starts));
        for (unsigned count = 1; count <= MaxChainRows; ++count) {
            if ((used >> ((first + count - 1) % Rows) & 1u) == 0) {
                continue;
            }
            // The second window lies between the end of the first one and its start, from the
            // first used row there to the last.
            const unsigned after = (first + count) % Rows;
            const unsigned rest = RotateRows(used & ~WindowMask(first, count), after);
            const auto skipped = static_cast<unsigned>(rest == 0 ? 0 : std::countr_zero(rest));
            const unsigned secondFirst = (after + skipped) % Rows;
            const unsigned secondCount = static_cast<unsigned>(std::bit_width(rest)) - skipped;
            if (secondCount > MaxChainRows) {
                continue;
            }
            const unsigned rounded = RoundedSecondChain(secondCount);
            const unsigned cost = costs.chains[DecodeShape(count, rounded)];
            if (cost < plan.cost) {
                plan.cost = cost;
                plan.firsts = {first, secondFirst};
                plan.counts = {count, secondCount};
            }
        }
    }

    return plan;
}

// Fills the decode chains of plan.
void BuildChains(const std::array<std::uint8_t, 256>& values, const ChainPlan& plan,
                 KernelTables& t)
{
    // Within a chain, row s looks up every byte from the chain's base up to the end of row s, so
    // each stored row is the XOR of its values with the next row's, and the chain's last row is
    // stored as it is.
    for (std::size_t chain = 0; chain < 2; ++chain) {
        const unsigned first = plan.firsts[chain];
        const unsigned count = plan.counts[chain];
        t.decodeBase[chain] = static_cast<std::uint8_t>(first * RowSize);
        t.decodeChainRows[chain] =
            static_cast<std::uint8_t>(chain == 0 ? count : RoundedSecondChain(count));
        for (std::size_t s = 0; s < count; ++s) {
            const std::size_t row = (first + s) % Rows;
            const std::size_t nextRow = (row + 1) % Rows;
            const bool hasNext = s + 1 < count;
            for (std::size_t i = 0; i < RowSize; ++i) {
                const auto next = hasNext ? values[nextRow * RowSize + i] : std::uint8_t{0};
                t.decodeRows[(chain * MaxChainRows + s) * RowSize + i] =
                    static_cast<std::uint8_t>(values[row * RowSize + i] ^ next);
            }
        }
    }
}

} // namespace

KernelTables BuildKernelTables(const std::array<char, KeySize>& digits,
                               const std::array<std::uint8_t, 256>& values,
                               const DecodeCosts& costs) noexcept
{
    KernelTables t{};
    t.pad = static_cast<std::uint8_t>(digits[PadValue]);
    t.zeroDigit = static_cast<std::uint8_t>(digits[0]);
    std::copy_n(digits.begin(), t.digits.size(), t.digits.begin());
    t.values = values;
    t.values[t.pad] = PadMark;
    t.strictValues.fill(PadMark);
    for (std::size_t v = 0; v < PadValue; ++v) {
        t.strictValues[static_cast<std::uint8_t>(digits[v])] = static_cast<std::uint8_t>(v);
    }
    BuildEncodeRows(digits, t);
    BuildEncodeRuns(digits, t);
    const KeyRows keyRows(digits);
    const ChainPlan chains = PlanChains(digits, keyRows, costs);
    BuildHash(digits, keyRows, costs, chains.cost, t);
    if (t.hashGroups == 0) {
        BuildChains(values, chains, t);
    }
    const unsigned generalCost =
        t.hashGroups != 0 ? costs.hashed[t.hashGroups - MinHashGroups] : chains.cost;
    BuildDecodeRuns(digits, keyRows, costs, generalCost, t);
    return t;
}

} // namespace Tivrel::detail
