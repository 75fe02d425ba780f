// SPDX-License-Identifier: MIT
// The 256-bit vector operations for AVX2 (Avx2Ops, Avx2Tuning): the whole of the AVX2 kernel
// (avx2.cpp), and for any kernel that keeps its short inputs on 256-bit code. They do the lookups
// of the 128-bit operations (ops128.h) in both 128-bit halves at once, and take those for the last
// few groups. The encode loop for long sources is written out by hand here (EncodeTurns, at the
// end). Each file that includes this one compiles it for its own instruction set (AVX2 or more),
// so it has internal linkage like the loops.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "bits.h"
#include "encode_lookups.h"
#include "key_plan.h"
#include "ops128.h"

namespace Tivrel::detail {
namespace {

// The choices of the 256-bit kernel that measurements made: vector_ops.h says what each is,
// docs/kernel-tuning.md what was measured.
struct Avx2Tuning {
    // The source size from which encoding writes its output past the caches: half the
    // last-level cache of the CPU it was measured on, below which streaming stores lose.
    static constexpr std::ptrdiff_t StreamingSize = std::ptrdiff_t{16} << 20;
    // Encoding by table overlaps the lookups of some blocks with the values of others
    // (EncodeOverlapped), which keeps more operations in flight than four whole blocks per turn.
    static constexpr bool OverlapTableEncode = true;
    // From this many bytes on, every key encodes by that overlap in the loop EncodeTurns writes
    // out by hand (EncodeLong); below it, the loops in C++ were as fast or faster.
#if defined(TIVREL_HANDWRITTEN_LOOPS)
    static constexpr std::ptrdiff_t HandLoopSize = 4096;
#else
    // Built without the loops written out by hand: the loops in C++ take every size.
    static constexpr std::ptrdiff_t HandLoopSize = 0;
#endif
    // How far ahead of each pair of blocks decoding asks for the text, from a text of
    // DecodePrefetchFrom characters on, which with its output does not fit the second-level
    // cache: such a text often comes from further out, which the prefetch hides, while a text in
    // that cache pays for the prefetches and gains nothing.
    static constexpr std::ptrdiff_t DecodePrefetch = 1024;
    static constexpr std::ptrdiff_t DecodePrefetchFrom = 256 * 1024;
    // Decoding by chains or by the hashed table loads each pair of blocks a turn before it looks
    // them up, so that their long lookups do not wait for the loads.
    static constexpr bool DecodeLoadsAhead = true;
};

// The vector operations of the 256-bit kernel. Byte shuffles look up within each 128-bit half,
// so a 16-byte table row is repeated in both halves.
struct Avx2Ops {
    using V = __m256i;
    // The step for what remains after the last whole 256-bit block.
    using Half = Ops128;
    using Tuning = Avx2Tuning;

    // Decoding, 32 characters to 24 bytes per block; encoding, 24 source bytes to 32 digits: 12
    // bytes in each half.
    static constexpr std::ptrdiff_t Block = 32;
    static constexpr std::ptrdiff_t Bytes = 24;
    // The first encoding block reads 16 bytes at its start and 16 at 12 past it; every later one
    // reads the 32 bytes from 4 before its start on, one load whose low half holds the block's
    // first 12 bytes at 4 to 15 and whose high half its last 12 at 0 to 11.
    static constexpr std::ptrdiff_t SourceRead = 28;
    static constexpr std::ptrdiff_t SourceReadBehind = 28;
    // A decoding block stores each half's 12 bytes with a 16-byte store, the high one at 12.
    static constexpr std::ptrdiff_t StoreSpan = 28;

    static V Row(const std::uint8_t* row16)
    {
        return _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row16)));
    }
    static V Load(const std::uint8_t* at)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    static V LoadSource(const std::uint8_t* at)
    {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 12)), 1);
    }
    static V LoadSourceBehind(const std::uint8_t* at) { return Load(at - 4); }
    static void Store(void* at, V v) { _mm256_storeu_si256(static_cast<__m256i*>(at), v); }
    static void StoreStreaming(void* at, V v) { _mm256_stream_si256(static_cast<__m256i*>(at), v); }
    static void FenceStreaming() { _mm_sfence(); }
    // Each half's first 12 bytes after each other.
    static void StoreGroups(void* at, V v)
    {
        _mm_storeu_si128(static_cast<__m128i*>(at), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<char*>(at) + 12),
                         _mm256_extracti128_si256(v, 1));
    }

    // The first 24 bytes of the halves' groups, and not one more.
    static void StoreBytes(void* at, V v)
    {
        auto* bytes = static_cast<char*>(at);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm256_castsi256_si128(v));
        Ops128::StoreBytes(bytes + 12, _mm256_extracti128_si256(v, 1));
    }
    // All ones in the first n bytes (0 to 32), zeros in the rest.
    static V KeepFirst(std::ptrdiff_t n)
    {
        static constexpr std::uint8_t ones[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        return Load(ones + 32 - n);
    }

    static V Zero() { return _mm256_setzero_si256(); }
    static V Set8(char c) { return _mm256_set1_epi8(c); }
    static V Set32(int i) { return _mm256_set1_epi32(i); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    static V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
    static V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
    static V AddSatU8(V a, V b) { return _mm256_adds_epu8(a, b); }
    static V SubSatU8(V a, V b) { return _mm256_subs_epu8(a, b); }
    static V MaxU8(V a, V b) { return _mm256_max_epu8(a, b); }
    static V MinU8(V a, V b) { return _mm256_min_epu8(a, b); }
    static V Equal8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    static V Greater8(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
    static V ShiftRight16By4(V a) { return _mm256_srli_epi16(a, 4); }
    // The same by a multiply, which on some CPUs runs beside the shuffles where a shift takes
    // their ports, but waits longer: for the paired loops, whose speed is how much runs at once.
    static V ShiftRight16By4BesideShuffles(V a)
    {
        return _mm256_mulhi_epu16(a, _mm256_set1_epi16(0x1000));
    }
    static V Shuffle(V table, V index) { return _mm256_shuffle_epi8(table, index); }
    // The bytes of b where mask has bit 7, else those of a.
    static constexpr bool CanBlend = true;
    // Written out, because GCC 12 turns the intrinsic into a compare of the mask with zero and a
    // select, and where one mask serves two blends keeps that compare, and a zero register, as
    // operations of their own: two more a block for the hashed lookup, whose loop then runs out
    // of registers.
    static V Blend(V a, V b, V mask)
    {
        V blended;
        __asm__("vpblendvb %3, %2, %1, %0" : "=x"(blended) : "x"(a), "x"(b), "x"(mask));
        return blended;
    }
    static V MulHiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V MulLo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V MulAddU8(V a, V b) { return _mm256_maddubs_epi16(a, b); }
    static V MulAdd16(V a, V b) { return _mm256_madd_epi16(a, b); }
    static bool TestZero(V a, V b) { return _mm256_testz_si256(a, b) != 0; }
    // Whether every bit of a is one of b.
    static bool TestWithin(V a, V b) { return _mm256_testc_si256(b, a) != 0; }

    // As Ops128::SpreadGroups in each half: the bytes of LoadSource at 0 to 11 of each half, of
    // LoadSourceBehind at 4 to 15 of the low half and 0 to 11 of the high one.
    static V SpreadGroups(V source)
    {
        return _mm256_shuffle_epi8(source, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10,
                                                            9, 11, 10, 1, 0, 2, 1, 4, 3, 5, 4, 7, 6,
                                                            8, 7, 10, 9, 11, 10));
    }
    static V SpreadGroupsBehind(V source)
    {
        return _mm256_shuffle_epi8(source, SpreadBehindOrder());
    }
    // SpreadGroupsBehind's shuffle, which EncodeTurns holds in a register.
    static V SpreadBehindOrder()
    {
        return _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14, 1, 0, 2, 1,
                                4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    }
    // EncodeOverlapped's loop for a long source (below the class, where the build has it).
    template <int Runs>
    static void EncodeTurns(const Digits<Avx2Ops, Runs>& digitsOf, const std::uint8_t* first,
                            const std::uint8_t* second, char* firstOut, char* secondOut,
                            std::ptrdiff_t turns, V (&values)[4]);
    // The last eight groups of a source that ends in a short group of Leftover bytes (0: in a
    // whole one), without reading past it: the low half the first four groups at 4 to 15, the
    // high half the 16 bytes that end with the source, the rest as Ops128::SpreadGroupsEnding.
    template <std::ptrdiff_t Leftover>
    static V LoadSourceEnding(const std::uint8_t* end)
    {
        const std::uint8_t* const low = Leftover == 0 ? end - 28 : end - Leftover - 25;
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)), 1);
    }
    template <std::ptrdiff_t Leftover>
    static V SpreadGroupsEnding(V source)
    {
        if constexpr (Leftover == 0) {
            return _mm256_shuffle_epi8(
                source, _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14, 5,
                                         4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14));
        } else if constexpr (Leftover == 1) {
            return _mm256_shuffle_epi8(
                source, _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14, 7,
                                         6, 8, 7, 10, 9, 11, 10, 13, 12, 14, 13, -1, 15, -1, -1));
        } else {
            static_assert(Leftover == 2);
            return _mm256_shuffle_epi8(
                source, _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14, 6,
                                         5, 7, 6, 9, 8, 10, 9, 12, 11, 13, 12, 15, 14, -1, 15));
        }
    }
    // As Ops128::GatherGroups in each half; StoreGroups joins the halves.
    static V GatherGroups(V groups)
    {
        return _mm256_shuffle_epi8(groups, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12,
                                                            -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10, 9,
                                                            8, 14, 13, 12, -1, -1, -1, -1));
    }
};

#if defined(TIVREL_HANDWRITTEN_LOOPS)
// EncodeOverlapped's loop, two of its steps per turn, written out by hand: its sixteen vectors
// (four blocks of values, nine constants and three for the work) fill the sixteen registers, and
// GCC 12 compiled the same steps in C++ with a block's values spilled to memory, or copied
// between registers, every turn. The tests place the source against an inaccessible page, since a
// sanitizer does not see the loads here.
//
// The sixteen 256-bit registers (the compiler numbers them):
//
//     4  first0 first1 second0 second1   the values of blocks k and k + 1 of each half
//     1  order                           SpreadBehindOrder()
//     4  evenMask evenMultipliers        the masks and multipliers of SixBitValues
//        oddMask oddMultipliers
//     4  the lookup's constants          by table: row0 row1 row2 row3
//                                        by runs: beforeSplit offsets start0 start1
//                                        short first run: secondLast secondSpan beforeSplit offsets
//     3  next index work                 the next block's bytes, and scratch
//
// From memory: the table's subtrahends 16, 32 and 48 (minus), and the runs' start2. General
// registers: first and firstOut, which each turn advances, firstEnd, and secondIn and
// secondStore, the second half's distance from the first in the source and in the output.
//
// One step for one half: the digits of the block whose values VALUES holds, stored at OUT, then
// into VALUES the values of the block two ahead, whose bytes from 4 in front of its start SOURCE
// addresses (ValuesBehind). Each step restates the C++ of its lookup (encode_lookups.h) and of
// ValuesBehind (bits.h); the C++ loop serves in a build with TIVREL_HANDWRITTEN_LOOPS off, which
// the sanitizer build of the tests uses. AT&T order: the destination last, a shuffle's index
// first.
#define TIVREL_SPREAD_NEXT(SOURCE)                                                                 \
    "vmovdqu " SOURCE ", %[next]\n\t"                                                              \
    "vpshufb %[order], %[next], %[next]\n\t"
#define TIVREL_VALUES_OF_NEXT(VALUES)                                                              \
    "vpand %[evenMask], %[next], %[work]\n\t"                                                      \
    "vpmulhuw %[evenMultipliers], %[work], %[work]\n\t"                                            \
    "vpand %[oddMask], %[next], %[next]\n\t"                                                       \
    "vpmullw %[oddMultipliers], %[next], %[next]\n\t"                                              \
    "vpor %[next], %[work], " VALUES "\n\t"
// Digits<Ops, 0>: the lookup by table.
#define TIVREL_TABLE_STEP(VALUES, SOURCE, OUT)                                                     \
    TIVREL_SPREAD_NEXT(SOURCE)                                                                     \
    "vpshufb " VALUES ", %[row0], %[work]\n\t"                                                     \
    "vpsubb (%[minus]), " VALUES ", %[index]\n\t"                                                  \
    "vpshufb %[index], %[row1], %[index]\n\t"                                                      \
    "vpxor %[index], %[work], %[work]\n\t"                                                         \
    "vpsubb 32(%[minus]), " VALUES ", %[index]\n\t"                                                \
    "vpshufb %[index], %[row2], %[index]\n\t"                                                      \
    "vpsubb 64(%[minus]), " VALUES ", " VALUES "\n\t"                                              \
    "vpshufb " VALUES ", %[row3], " VALUES "\n\t"                                                  \
    "vpxor " VALUES ", %[index], %[index]\n\t"                                                     \
    "vpxor %[index], %[work], %[work]\n\t"                                                         \
    "vmovdqu %[work], " OUT "\n\t" TIVREL_VALUES_OF_NEXT(VALUES)
// Digits<Ops, Runs>: the lookup by runs, with COMPARES(VALUES) for the run starts.
#define TIVREL_RUNS_STEP(COMPARES, VALUES, SOURCE, OUT)                                            \
    TIVREL_SPREAD_NEXT(SOURCE)                                                                     \
    "vpmaxub %[beforeSplit], " VALUES                                                              \
    ", %[index]\n\t" COMPARES(VALUES) "vpshufb %[index], %[offsets], %[index]\n\t"                 \
                                      "vpaddb %[index], " VALUES ", %[index]\n\t"                  \
                                      "vmovdqu %[index], " OUT                                     \
                                      "\n\t" TIVREL_VALUES_OF_NEXT(VALUES)
// Digits<Ops, ShortFirstRunEncode>: three runs, the first by an entry per value.
#define TIVREL_SHORT_FIRST_STEP(VALUES, SOURCE, OUT)                                               \
    TIVREL_SPREAD_NEXT(SOURCE)                                                                     \
    "vpsubb " VALUES ", %[secondLast], %[index]\n\t"                                               \
    "vpsubusb %[secondSpan], %[index], %[index]\n\t"                                               \
    "vpmaxub %[beforeSplit], " VALUES ", %[work]\n\t"                                              \
    "vpminub %[work], %[index], %[index]\n\t"                                                      \
    "vpshufb %[index], %[offsets], %[index]\n\t"                                                   \
    "vpaddb %[index], " VALUES ", %[index]\n\t"                                                    \
    "vmovdqu %[index], " OUT "\n\t" TIVREL_VALUES_OF_NEXT(VALUES)
#define TIVREL_RUN_START(START, VALUES)                                                            \
    "vpcmpgtb " START ", " VALUES ", %[work]\n\t"                                                  \
    "vpsubb %[work], %[index], %[index]\n\t"
#define TIVREL_RUN_STARTS_0(VALUES)
#define TIVREL_RUN_STARTS_1(VALUES) TIVREL_RUN_START("%[start0]", VALUES)
#define TIVREL_RUN_STARTS_2(VALUES)                                                                \
    TIVREL_RUN_STARTS_1(VALUES) TIVREL_RUN_START("%[start1]", VALUES)
#define TIVREL_RUN_STARTS_3(VALUES)                                                                \
    TIVREL_RUN_STARTS_2(VALUES) TIVREL_RUN_START("%[start2]", VALUES)
// One turn: a step of each half, and the next step of each. The second half is as far from the
// first in the source (secondIn) and in the output (secondStore) all along.
#define TIVREL_TURNS(STEP, ...)                                                                    \
    ".p2align 4\n"                                                                                 \
    "1:\n\t" STEP(__VA_ARGS__ __VA_OPT__(, ) "%[first0]", "44(%[first])", "(%[firstOut])")         \
        STEP(__VA_ARGS__ __VA_OPT__(, ) "%[second0]", "44(%[first],%[secondIn])",                  \
             "(%[firstOut],%[secondStore])")                                                       \
            STEP(__VA_ARGS__ __VA_OPT__(, ) "%[first1]", "68(%[first])", "32(%[firstOut])")        \
                STEP(__VA_ARGS__ __VA_OPT__(, ) "%[second1]", "68(%[first],%[secondIn])",          \
                     "32(%[firstOut],%[secondStore])") "add $48, %[first]\n\t"                     \
                                                       "add $64, %[firstOut]\n\t"                  \
                                                       "cmp %[firstEnd], %[first]\n\t"             \
                                                       "jne 1b"
#define TIVREL_TURN_OUTPUTS                                                                        \
    [first0] "+x"(values[0]), [first1] "+x"(values[1]), [second0] "+x"(values[2]),                 \
        [second1] "+x"(values[3]), [first] "+r"(first), [firstOut] "+r"(firstOut),                 \
        [next] "=&x"(next), [index] "=&x"(index), [work] "=&x"(work)
#define TIVREL_TURN_INPUTS                                                                         \
    [order] "x"(SpreadBehindOrder()), [evenMask] "x"(Set32(EvenFieldsMask)),                       \
        [evenMultipliers] "x"(Set32(EvenFieldsMultipliers)), [oddMask] "x"(Set32(OddFieldsMask)),  \
        [oddMultipliers] "x"(Set32(OddFieldsMultipliers)), [secondIn] "r"(secondIn),               \
        [secondStore] "r"(secondStore), [firstEnd] "r"(firstEnd)
#define TIVREL_RUNS_TURNS(STARTS)                                                                  \
    __asm__ volatile(TIVREL_TURNS(TIVREL_RUNS_STEP, STARTS)                                        \
                     : TIVREL_TURN_OUTPUTS                                                         \
                     : TIVREL_TURN_INPUTS, [beforeSplit] "x"(digitsOf.beforeSplit),                \
                       [offsets] "x"(digitsOf.offsets), [start0] "x"(starts[0]),                   \
                       [start1] "x"(starts[1]), [start2] "m"(starts[2])                            \
                     : "cc", "memory")

// The loop of EncodeOverlapped, turns > 0 times from the blocks at first and second on; values
// holds the values of the first two blocks of each half (first's, then second's) and returns
// those of the two after the last turn.
template <int Runs>
void Avx2Ops::EncodeTurns(const Digits<Avx2Ops, Runs>& digitsOf, const std::uint8_t* first,
                          const std::uint8_t* second, char* firstOut, char* secondOut,
                          std::ptrdiff_t turns, V (&values)[4])
{
    static_assert(Bytes == 24 && Block == 32,
                  "the steps read 2 and 3 blocks ahead at 44 and 68 and store at 0 and 32");
    const std::ptrdiff_t secondIn = second - first;
    const std::ptrdiff_t secondStore = secondOut - firstOut;
    const std::uint8_t* const firstEnd = first + turns * 2 * Bytes;
    V next;
    V index;
    V work;
    if constexpr (Runs == 0) {
        // In memory: they have no register left, and a subtract reads them from there as is.
        const V minus[3] = {Set8(16), Set8(32), Set8(48)};
        __asm__ volatile(
            TIVREL_TURNS(TIVREL_TABLE_STEP)
            : TIVREL_TURN_OUTPUTS
            : TIVREL_TURN_INPUTS, [row0] "x"(digitsOf.rows[0]), [row1] "x"(digitsOf.rows[1]),
              [row2] "x"(digitsOf.rows[2]), [row3] "x"(digitsOf.rows[3]), [minus] "r"(minus)
            : "cc", "memory");
    } else if constexpr (Runs == static_cast<int>(ShortFirstRunEncode)) {
        __asm__ volatile(TIVREL_TURNS(TIVREL_SHORT_FIRST_STEP)
                         : TIVREL_TURN_OUTPUTS
                         : TIVREL_TURN_INPUTS, [secondLast] "x"(digitsOf.secondLast),
                           [secondSpan] "x"(digitsOf.secondSpan),
                           [beforeSplit] "x"(digitsOf.beforeSplit), [offsets] "x"(digitsOf.offsets)
                         : "cc", "memory");
    } else {
        // The starts a key has; the third, with no register left, from memory.
        V starts[3] = {Zero(), Zero(), Zero()};
        for (int i = 0; i + 1 < Runs; ++i) {
            starts[i] = digitsOf.beforeStart[i];
        }
        if constexpr (Runs == 1) {
            TIVREL_RUNS_TURNS(TIVREL_RUN_STARTS_0);
        } else if constexpr (Runs == 2) {
            TIVREL_RUNS_TURNS(TIVREL_RUN_STARTS_1);
        } else if constexpr (Runs == 3) {
            TIVREL_RUNS_TURNS(TIVREL_RUN_STARTS_2);
        } else {
            static_assert(Runs == 4);
            TIVREL_RUNS_TURNS(TIVREL_RUN_STARTS_3);
        }
    }
}
#undef TIVREL_SPREAD_NEXT
#undef TIVREL_VALUES_OF_NEXT
#undef TIVREL_TABLE_STEP
#undef TIVREL_RUNS_STEP
#undef TIVREL_SHORT_FIRST_STEP
#undef TIVREL_RUN_START
#undef TIVREL_RUN_STARTS_0
#undef TIVREL_RUN_STARTS_1
#undef TIVREL_RUN_STARTS_2
#undef TIVREL_RUN_STARTS_3
#undef TIVREL_TURNS
#undef TIVREL_TURN_OUTPUTS
#undef TIVREL_TURN_INPUTS
#undef TIVREL_RUNS_TURNS
#endif

} // namespace
} // namespace Tivrel::detail
