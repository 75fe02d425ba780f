#include <algorithm>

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

} // namespace

KernelTables BuildKernelTables(const std::array<char, KeySize>& digits,
                               const std::array<std::uint8_t, 256>& values) noexcept
{
    KernelTables t{};

    // A lookup in row r of the chain answers for every value up to the end of row r, so the rows
    // above a value's own row must cancel out: each stored row is the XOR of its digits with the
    // next row's.
    for (std::size_t i = 0; i < 64; ++i) {
        const auto digit = static_cast<std::uint8_t>(digits[i]);
        const auto next = i + RowSize < 64 ? static_cast<std::uint8_t>(digits[i + RowSize]) : 0;
        t.encodeRows[i] = static_cast<std::uint8_t>(digit ^ next);
    }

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

    // Cover the used rows with two disjoint windows of at most eight rows, spending as few row
    // lookups as the loops' chain sizes allow. Two windows of eight always cover all sixteen rows.
    unsigned bestCost = 2 * MaxChainRows + 1;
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
            const unsigned cost = count + RoundedSecondChain(secondCount);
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
    return t;
}

} // namespace Tivrel::detail
