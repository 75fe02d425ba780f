// The per-key tables of the vector kernels, and the choice, once per key, of the cheapest way to
// decode it: chains over the rows of the value table that the key uses, a hashed table for keys
// spread over many rows, and for keys made of a few runs an optimistic path by arithmetic beside
// either of them.
#include <algorithm>
#include <bit>
#include <utility>

#include "kernel.h"

namespace Tivrel::detail {
namespace {

constexpr std::size_t Rows = 16;
constexpr std::size_t RowSize = 16;
constexpr std::size_t MaxChainRows = 8;

// The rows that a window of count rows from first covers, as a mask of 16 bits (modulo 16).
unsigned WindowMask(unsigned first, unsigned count)
{
    unsigned mask = 0;
    for (unsigned s = 0; s < count; ++s) {
        mask |= 1u << ((first + s) % Rows);
    }
    return mask;
}

// The smallest window that covers every row of mask, as {first, count}; count is 0 for an empty
// mask and more than 8 when no window a chain can run covers it.
std::pair<unsigned, unsigned> SmallestWindow(unsigned mask)
{
    if (mask == 0) {
        return {0, 0};
    }
    std::pair<unsigned, unsigned> best{0, Rows + 1};
    for (unsigned first = 0; first < Rows; ++first) {
        if ((mask >> first & 1u) == 0) {
            continue;
        }
        unsigned count = 0;
        for (unsigned s = 0; s < Rows; ++s) {
            if (mask >> ((first + s) % Rows) & 1u) {
                count = s + 1;
            }
        }
        if (count < best.second) {
            best = {first, count};
        }
    }
    return best;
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

// The vector operations per block of each way to decode: a chain costs a subtract, an add unless
// it runs all eight rows, and a shuffle, an add and an XOR per further row; the hashed table costs
// six operations to find the slots and take away the row's tag, a shuffle and an XOR per group
// and an add per further group, and one to skip the groups it does not use.
unsigned ChainCost(unsigned rows)
{
    return rows == 0 ? 0 : 1 + (rows < MaxChainRows ? 1 : 0) + 1 + 3 * (rows - 1);
}

unsigned HashCost(unsigned groups)
{
    return 6 + 2 * groups + (groups - 1) + (groups < MaxChainRows ? 1 : 0);
}

// mask with every bit j moved to j ^ move: the slots of a row's bytes after the row's XOR.
unsigned MovedSlots(unsigned mask, unsigned move)
{
    unsigned moved = 0;
    for (unsigned j = 0; j < RowSize; ++j) {
        if (mask >> j & 1u) {
            moved |= 1u << (j ^ move);
        }
    }
    return moved;
}

// A search for a packing of the rows into groups of 16 slots, depth first, the fullest rows first.
class HashPacking {
public:
    // slots[r]: the low nibbles of the bytes of row r that have a value other than 0.
    explicit HashPacking(const std::array<unsigned, Rows>& slots)
    {
        for (unsigned r = 0; r < Rows; ++r) {
            if (slots[r] != 0) {
                order_[count_++] = r;
            }
            for (unsigned m = 0; m < RowSize; ++m) {
                moved_[r][m] = MovedSlots(slots[r], m);
            }
        }
        std::sort(order_.begin(), order_.begin() + count_, [&](unsigned a, unsigned b) {
            return std::popcount(slots[a]) > std::popcount(slots[b]);
        });
        // What the rows from each position of the order on still need.
        for (unsigned i = count_; i-- > 0;) {
            needed_[i] = needed_[i + 1] + static_cast<unsigned>(std::popcount(slots[order_[i]]));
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
    // The search gives up after this many trials; a harder key takes the chains instead.
    static constexpr unsigned MaxSteps = 2000;

    bool Place(unsigned i)
    {
        if (i == count_) {
            return true;
        }
        if (needed_[i] > free_) {
            return false;
        }
        const unsigned row = order_[i];
        for (unsigned g = 0; g < groups_; ++g) {
            const bool empty = taken_[g] == 0;
            if (members_[g] == MaxRowsPerGroup) {
                continue;
            }
            for (unsigned m = 0; m < RowSize; ++m) {
                if (++steps_ > MaxSteps) {
                    return false;
                }
                const unsigned moved = moved_[row][m];
                if ((moved & taken_[g]) != 0) {
                    continue;
                }
                taken_[g] |= moved;
                free_ -= static_cast<unsigned>(std::popcount(moved));
                group_[row] = g;
                move_[row] = m;
                tag_[row] = members_[g]++;
                if (Place(i + 1)) {
                    return true;
                }
                --members_[g];
                taken_[g] &= ~moved;
                free_ += static_cast<unsigned>(std::popcount(moved));
                // All empty groups are alike, and in an empty group every move is.
                if (empty) {
                    break;
                }
            }
            if (empty) {
                break;
            }
        }
        return false;
    }

    std::array<std::array<unsigned, RowSize>, Rows> moved_{};
    std::array<unsigned, Rows> order_{};
    std::array<unsigned, Rows + 1> needed_{};
    unsigned free_ = 0;
    unsigned count_ = 0;
    unsigned groups_ = 0;
    unsigned steps_ = 0;
    std::array<unsigned, MaxChainRows> taken_{};
    std::array<unsigned, MaxChainRows> members_{};
    std::array<unsigned, Rows> group_{};
    std::array<unsigned, Rows> move_{};
    std::array<unsigned, Rows> tag_{};
};

// Fills the hashed tables when they decode the key in fewer operations than chainCost.
void BuildHash(const std::array<char, KeySize>& digits, const std::array<std::uint8_t, 256>& values,
               unsigned chainCost, KernelTables& t)
{
    // Every digit and the pad need slots of their own: the pad's holds 64, so that the loop stops
    // in front of it, and a digit's slot must not be another row's. Only a foreign byte may land
    // anywhere.
    std::array<unsigned, Rows> slots{};
    for (unsigned c = 0; c < 256; ++c) {
        if (values[c] != 0 || c == static_cast<std::uint8_t>(digits[0])) {
            slots[c / RowSize] |= 1u << (c % RowSize);
        }
    }
    HashPacking packing(slots);
    unsigned groups = MinHashGroups;
    while (groups <= MaxHashGroups && HashCost(groups) < chainCost && !packing.Fit(groups)) {
        ++groups;
    }
    if (groups > MaxHashGroups || HashCost(groups) >= chainCost) {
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
        for (unsigned i = 0; i < RowSize; ++i) {
            if (slots[r] >> i & 1u) {
                groupValues[g * RowSize + (i ^ m)] =
                    static_cast<std::uint8_t>(t.hashRowTags[r] ^ values[r * RowSize + i]);
            }
        }
    }
    // Chained like the decode rows: each group XORed with the next.
    for (unsigned j = 0; j < groups * RowSize; ++j) {
        const bool hasNext = j + RowSize < groups * RowSize;
        t.hashValues[j] =
            static_cast<std::uint8_t>(groupValues[j] ^ (hasNext ? groupValues[j + RowSize] : 0));
    }
    t.hashGroups = static_cast<std::uint8_t>(groups);
}

// Fills the tables for encoding a key whose digits form at most MaxEncodeRuns runs of consecutive
// bytes below a split value, from which on every value has an offset of its own: the offset
// table has 16 entries, one for each run and one for each value from the split on.
void BuildEncodeRuns(const std::array<char, KeySize>& digits, KernelTables& t)
{
    std::array<bool, 64> startsRun{};
    startsRun[0] = true;
    for (std::size_t v = 1; v < 64; ++v) {
        startsRun[v] = static_cast<std::uint8_t>(digits[v] - digits[v - 1]) != 1;
    }
    for (unsigned split = 49; split <= 64; ++split) {
        const auto runs = static_cast<unsigned>(
            std::count(startsRun.begin(), startsRun.begin() + split, true));
        if (runs > MaxEncodeRuns) {
            return;
        }
        if (split < 48 + runs) {
            continue;
        }
        t.runsEncode = static_cast<std::uint8_t>(runs);
        t.runsSplit = static_cast<std::uint8_t>(split);
        unsigned run = 0;
        for (unsigned v = 0; v < split; ++v) {
            if (startsRun[v]) {
                if (run > 0) {
                    t.runsStarts[run - 1] = static_cast<std::uint8_t>(v);
                }
                t.runsOffsets[run++] = static_cast<std::uint8_t>(digits[v] - v);
            }
        }
        for (unsigned v = split; v < 64; ++v) {
            t.runsOffsets[v - split + runs] = static_cast<std::uint8_t>(digits[v] - v);
        }
        return;
    }
}

// The vector operations per block of the optimistic decode: nibbles, the digit test and the row
// offset, and three for each byte with an offset of its own.
unsigned RunsDecodeCost(unsigned oddBytes)
{
    return 8 + 3 * oddBytes;
}

// Fills the tables for decoding a key optimistically when its digits allow it and it costs
// fewer operations than generalCost: every row's digits (the pad is not one) share one offset but
// for at most MaxOddBytes bytes, and the rows hold at most eight different sets of low nibbles
// that are not digits. Row r gets the bit of its set, and low nibble i the bits of the sets it is
// in, so that a byte is no digit exactly when the masks of its row and of its low nibble share a
// bit: one test for a whole block.
void BuildDecodeRuns(const std::array<char, KeySize>& digits, unsigned generalCost,
                     KernelTables& t)
{
    std::array<unsigned, Rows> lows{};
    for (unsigned v = 0; v < 64; ++v) {
        const auto c = static_cast<std::uint8_t>(digits[v]);
        lows[c / RowSize] |= 1u << (c % RowSize);
    }
    std::array<unsigned, 8> sets{};
    unsigned setCount = 0;
    std::array<std::uint8_t, Rows> rowMasks{};
    std::array<std::uint8_t, RowSize> lowMasks{};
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
        rowMasks[r] = static_cast<std::uint8_t>(1u << s);
    }
    for (unsigned s = 0; s < setCount; ++s) {
        for (unsigned i = 0; i < RowSize; ++i) {
            if (sets[s] >> i & 1u) {
                lowMasks[i] = static_cast<std::uint8_t>(lowMasks[i] | 1u << s);
            }
        }
    }
    // Each row takes the offset most of its digits share; the others are odd bytes.
    std::array<std::uint8_t, Rows> rowOffsets{};
    std::array<unsigned, Rows> offsetCounts{};
    for (unsigned r = 0; r < Rows; ++r) {
        std::array<unsigned, 256> votes{};
        for (unsigned v = 0; v < 64; ++v) {
            const auto c = static_cast<std::uint8_t>(digits[v]);
            if (c / RowSize == r) {
                const auto offset = static_cast<std::uint8_t>(v - c);
                if (++votes[offset] > offsetCounts[r]) {
                    offsetCounts[r] = votes[offset];
                    rowOffsets[r] = offset;
                }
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
    if (RunsDecodeCost(odd) >= generalCost) {
        return;
    }
    t.runsDecode = static_cast<std::uint8_t>(1 + odd);
    t.runsLowMasks = lowMasks;
    t.runsRowMasks = rowMasks;
    t.runsRowOffsets = rowOffsets;
    t.runsOddBytes = oddBytes;
    t.runsOddFixes = oddFixes;
}

// A lookup in row r of the chain answers for every value up to the end of row r, so the rows
// above a value's own row must cancel out: each stored row is the XOR of its digits with the next
// row's.
void BuildEncodeRows(const std::array<char, KeySize>& digits, KernelTables& t)
{
    for (std::size_t i = 0; i < 64; ++i) {
        const auto digit = static_cast<std::uint8_t>(digits[i]);
        const auto next = i + RowSize < 64 ? static_cast<std::uint8_t>(digits[i + RowSize]) : 0;
        t.encodeRows[i] = static_cast<std::uint8_t>(digit ^ next);
    }
}

// Fills the decode chains and returns what they cost per block.
unsigned BuildChains(const std::array<std::uint8_t, 256>& values, KernelTables& t)
{
    // The rows of the value table that hold anything but zeros. A row of only foreign bytes (and
    // the digit 0, whose value is 0 too) needs no lookup at all.
    unsigned used = 0;
    for (std::size_t r = 0; r < Rows; ++r) {
        for (std::size_t i = 0; i < RowSize; ++i) {
            if (values[r * RowSize + i] != 0) {
                used |= 1u << r;
            }
        }
    }

    // Cover the used rows with two disjoint windows of at most eight rows, at the least cost the
    // loops' chain sizes allow. Two windows of eight always cover all sixteen rows.
    unsigned bestCost = ~0u;
    unsigned firsts[2] = {0, 0};
    unsigned counts[2] = {1, 0};
    for (unsigned first = 0; first < Rows; ++first) {
        for (unsigned count = 1; count <= MaxChainRows; ++count) {
            const unsigned window = WindowMask(first, count);
            const auto [secondFirst, secondCount] = SmallestWindow(used & ~window);
            if (secondCount > MaxChainRows
                || (WindowMask(secondFirst, secondCount) & window) != 0) {
                continue;
            }
            const unsigned rounded = RoundedSecondChain(secondCount);
            const unsigned cost = ChainCost(count) + ChainCost(rounded) + (rounded != 0 ? 1 : 0);
            if (cost < bestCost) {
                bestCost = cost;
                firsts[0] = first;
                counts[0] = count;
                firsts[1] = secondFirst;
                counts[1] = secondCount;
            }
        }
    }

    // Within a chain, row s looks up every byte from the chain's base up to the end of row s, so
    // each stored row is the XOR of its values with the next row's, and the chain's last row is
    // stored as it is.
    for (std::size_t chain = 0; chain < 2; ++chain) {
        t.decodeBase[chain] = static_cast<std::uint8_t>(firsts[chain] * RowSize);
        t.decodeChainRows[chain] = static_cast<std::uint8_t>(
            chain == 0 ? counts[chain] : RoundedSecondChain(counts[chain]));
        for (std::size_t s = 0; s < counts[chain]; ++s) {
            const std::size_t row = (firsts[chain] + s) % Rows;
            const std::size_t nextRow = (row + 1) % Rows;
            const bool hasNext = s + 1 < counts[chain];
            for (std::size_t i = 0; i < RowSize; ++i) {
                const auto next = hasNext ? values[nextRow * RowSize + i] : std::uint8_t{0};
                t.decodeRows[(chain * MaxChainRows + s) * RowSize + i] =
                    static_cast<std::uint8_t>(values[row * RowSize + i] ^ next);
            }
        }
    }
    return bestCost;
}

} // namespace

KernelTables BuildKernelTables(const std::array<char, KeySize>& digits,
                               const std::array<std::uint8_t, 256>& values) noexcept
{
    KernelTables t{};
    BuildEncodeRows(digits, t);
    BuildEncodeRuns(digits, t);
    const unsigned chainCost = BuildChains(values, t);
    BuildHash(digits, values, chainCost, t);
    BuildDecodeRuns(digits, t.hashGroups != 0 ? HashCost(t.hashGroups) : chainCost, t);
    return t;
}

} // namespace Tivrel::detail
