// SPDX-License-Identifier: MIT
// The decode loops over any lookup of decode_lookups.h: the loop every decode shares, its tail by
// a block that ends with the text, the dispatch tables per key shape, and the entries that the
// descriptor (kernel_of.h) points to.
//
// Internal linkage, like every header the kernel files share: each kernel file is compiled for
// its own instruction set, so no instantiation made in one may be the copy another one runs.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "bits.h"
#include "decode_lookups.h"
#include "descriptor.h"
#include "key_plan.h"
#include "line_loops.h"

namespace Tivrel::detail {
namespace {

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
[[gnu::always_inline]] inline bool
DecodeTail(const typename Method::template LookUp<Ops>& wide, const KernelTables& t,
           const std::uint8_t* start, const std::uint8_t*& in, const std::uint8_t* end,
           std::uint8_t*& out, const std::uint8_t* outEnd, bool padGroupAtEnd)
{
    if constexpr (Ops::Block != Ops::Half::Block) {
        if (DecodeLastBlock<Ops, Method>(wide, t.pad, start, in, end, out, outEnd, padGroupAtEnd)) {
            return false;
        }
    }
    return DecodeByHalves<typename Ops::Half, Method>(t, start, in, end, out, outEnd,
                                                      padGroupAtEnd);
}

// One of the decode loops below: DecodeBlocks, and whether a padded group follows end.
using DecodeLoop = bool (*)(const KernelTables& tables, const std::uint8_t*& in,
                            const std::uint8_t* end, std::uint8_t*& out, const std::uint8_t* outEnd,
                            bool padGroupAtEnd) noexcept;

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
                // enough not to wait, and would only pay for the extra registers.
                constexpr bool loadsAhead = Ops::Tuning::DecodeLoadsAhead && Method::FixedTest;
                typename Ops::V first = Ops::Load(in);
                typename Ops::V second = Ops::Load(in + block);
                bool prefetch = false;
                if constexpr (Ops::Tuning::DecodePrefetch != 0) {
                    prefetch = pairsEnd - in >= Ops::Tuning::DecodePrefetchFrom;
                }
                for (; in != pairsEnd; in += 2 * block, out += 2 * bytes) {
                    // A prefetch never faults, so asking past the end of the text is harmless.
                    if (prefetch) {
                        __builtin_prefetch(in + Ops::Tuning::DecodePrefetch);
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

// The lookups by chains, numbered by DecodeShape.
template <std::size_t Shape>
using ChainsOfShape = ByChains<static_cast<int>(Shape / SecondChainSizes.size() + 1),
                               SecondChainSizes[Shape % SecondChainSizes.size()]>;

template <typename Ops, std::size_t... Shape>
constexpr std::array<DecodeLoop, sizeof...(Shape)> MakeChainDecoders(std::index_sequence<Shape...>)
{
    return {&DecodeWith<Ops, ChainsOfShape<Shape>>...};
}

template <typename Ops>
constexpr auto chainDecoders = MakeChainDecoders<Ops>(std::make_index_sequence<DecodeShapes>{});

template <typename Ops>
constexpr std::array<DecodeLoop, MaxHashGroups - MinHashGroups + 1> hashedDecoders = {
    &DecodeWith<Ops, ByHash<4>>, &DecodeWith<Ops, ByHash<5>>, &DecodeWith<Ops, ByHash<6>>};

// The lookups by runs, numbered by RunsShape (RunsShapeOf for a key).
template <std::size_t Shape>
using RunsOfShape = ByRuns<static_cast<int>(Shape % (MaxOddBytes + 1)), (Shape > MaxOddBytes)>;

inline std::size_t RunsShapeOf(const KernelTables& t) noexcept
{
    return RunsShape(t.runsDecode - 1u, t.runsDigitsBelow0x80);
}

template <typename Ops, std::size_t... Shape>
constexpr std::array<DecodeLoop, RunsShapes> MakeRunsDecoders(std::index_sequence<Shape...>)
{
    return {&DecodeWith<Ops, RunsOfShape<Shape>>...};
}

template <typename Ops>
constexpr auto runsDecoders = MakeRunsDecoders<Ops>(std::make_index_sequence<RunsShapes>{});

// The costs of this kernel's decode lookups, for the plan; in the order of the tables above.
template <typename Ops, std::size_t... Chains, std::size_t... Groups, std::size_t... Runs>
constexpr DecodeCosts DecodeCostsOf(std::index_sequence<Chains...>, std::index_sequence<Groups...>,
                                    std::index_sequence<Runs...>)
{
    return {{ChainsOfShape<Chains>::template LookUp<Ops>::Cost...},
            {ByHash<static_cast<int>(MinHashGroups + Groups)>::template LookUp<Ops>::Cost...},
            {RunsOfShape<Runs>::template LookUp<Ops>::Cost...}};
}

template <typename Ops>
constexpr DecodeCosts DecodeCostsOf()
{
    return DecodeCostsOf<Ops>(std::make_index_sequence<DecodeShapes>{},
                              std::make_index_sequence<MaxHashGroups - MinHashGroups + 1>{},
                              std::make_index_sequence<RunsShapes>{});
}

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
    const DecodeLoop runs = runsDecoders<Ops>[RunsShapeOf(t)];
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
[[gnu::noinline, gnu::flatten]] bool
DecodeRunsBlocks(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                 std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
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
[[gnu::noinline, gnu::flatten]] bool
DecodeRunsShort(const KernelTables& t, const std::uint8_t*& inRef, const std::uint8_t* end,
                std::uint8_t*& outRef, const std::uint8_t* outEnd) noexcept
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
    return runs[RunsShapeOf(t)];
}

// The blocks of a line loop (line_loops.h) over the lookup of Method: a block is taken when it is
// clean, which a line break never is (the lookup by runs finds no break clean, the others go
// through Strictly).
template <typename Ops, typename Method>
struct LineBlocks {
    static constexpr std::ptrdiff_t Block = Ops::Block;
    static constexpr std::ptrdiff_t Bytes = Ops::Bytes;
    static constexpr std::ptrdiff_t StoreSpan = Ops::StoreSpan;

    explicit LineBlocks(const KernelTables& t) : lookUp(t) {}

    bool Take(const std::uint8_t* in, std::uint8_t* out) const
    {
        return Store(lookUp.InPairs(Ops::Load(in)), out);
    }

    bool TakeJoined(const std::uint8_t* in, std::ptrdiff_t front, std::ptrdiff_t skip,
                    std::uint8_t* out) const
    {
        const typename Ops::V keep = Ops::KeepFirst(front);
        const typename Ops::V here = Ops::Load(in);
        const typename Ops::V beyond = Ops::Load(in + skip);
        typename Ops::V joined;
        if constexpr (Ops::CanBlend) {
            joined = Ops::Blend(beyond, here, keep);
        } else {
            joined = Ops::Or(Ops::And(keep, here), Ops::AndNot(keep, beyond));
        }
        return Store(lookUp.InPairs(joined), out);
    }

    static bool Store(const LookedUp<Ops>& a, std::uint8_t* out)
    {
        if (!Clean<Method>(a)) {
            return false;
        }
        Ops::StoreGroups(out, PackGroups<Ops>(a.values));
        return true;
    }

    typename Method::template LookUp<Ops> lookUp;
};

// Strict reading over the lookup of Method: without line breaks to skip, by the loop every decode
// shares, whose paired blocks, loads ahead and prefetch the line loop lacks; with them, by the line
// loop. No padded group follows the text, so a pad stops the loop like any byte but a digit.
template <typename Ops, typename Method>
bool StrictDecode(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                  std::uint8_t*& out, const std::uint8_t* outEnd, bool skipBreaks) noexcept
{
    if (skipBreaks) {
        return DecodeLines<LineBlocks<Ops, Method>>(t, in, end, out, outEnd, true);
    }
    return DecodeWith<Ops, Method>(t, in, end, out, outEnd, false);
}

// Strict reading's entry for a key's tables, with line breaks skipped or not, chosen once when
// the Codec is made: the loops over the lookup of the key's plan, which stop in front of every
// byte but a digit, a pad included, since strict reading's rules for pads and foreign bytes are
// the shared code's. The lookup by runs is strict as it stands; the others go through Strictly.
template <typename Ops>
StrictBlocks StrictDecodeBlocksFor(const KernelTables& t) noexcept
{
    static constexpr auto runs = []<std::size_t... Shape>(std::index_sequence<Shape...>)
    {
        return std::array<StrictBlocks, RunsShapes>{&StrictDecode<Ops, RunsOfShape<Shape>>...};
    }
    (std::make_index_sequence<RunsShapes>{});
    // A key in one stretch of rows, as one drawn from the characters a shell leaves alone, takes
    // one chain; keys that take two go by the shared code, so that the loops of all the shapes do
    // not weigh on every program that links the library.
    static constexpr auto chains = []<int... Rows>(std::integer_sequence<int, Rows...>)
    {
        return std::array<StrictBlocks, sizeof...(Rows)>{
            &StrictDecode<Ops, Strictly<ByChains<Rows + 1, 0>>>...};
    }
    (std::make_integer_sequence<int, 8>{});
    static constexpr std::array<StrictBlocks, MaxHashGroups - MinHashGroups + 1> hashed = {
        &StrictDecode<Ops, Strictly<ByHash<4>>>, &StrictDecode<Ops, Strictly<ByHash<5>>>,
        &StrictDecode<Ops, Strictly<ByHash<6>>>};
    if (t.runsDecode != 0) {
        return runs[RunsShapeOf(t)];
    }
    if (t.hashGroups != 0) {
        return hashed[t.hashGroups - MinHashGroups];
    }
    if (t.decodeChainRows[1] == 0 && t.decodeChainRows[0] != 0) {
        return chains[t.decodeChainRows[0] - 1u];
    }
    return nullptr;
}

} // namespace
} // namespace Tivrel::detail
