// SPDX-License-Identifier: MIT
// The encode lookups: a block of six-bit values to the key's digits, one type per way to look
// them up (Digits<Ops, Runs>), each holding its constant vectors.
//
// Internal linkage, like every header the kernel files share: each kernel file is compiled for
// its own instruction set, so no instantiation made in one may be the copy another one runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "key_plan.h"

namespace Tivrel::detail {
namespace {

// Six-bit values to digits for any key, by table: the lookup of row r answers for every value
// from the row's start on, because subtracting 16r leaves the low four bits alone and sets bit 7
// (which makes the shuffle give 0) for every value in front of the row. A wrapping subtract,
// because some CPUs run it on more ports than a saturating add, which shares those that shuffle.
// Runs is 0 here.
//
// For keys made of runs (the tables are explained in key_plan.h), by arithmetic: a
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

} // namespace
} // namespace Tivrel::detail
