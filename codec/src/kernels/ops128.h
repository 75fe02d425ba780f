// SPDX-License-Identifier: MIT
// The 128-bit vector operations: the whole of the SSSE3 kernel (ssse3.cpp), and the short steps
// of the wider kernels (ops256.h) at the end of their input. Each kernel file compiles them for its
// own instruction set (VEX-encoded in the AVX2 file, which keeps that file free of the cost of
// mixing legacy SSE and AVX code), so they have internal linkage like the loops.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tivrel::detail {
namespace {

// The choices of the 128-bit kernel that measurements made: vector_ops.h says what each is,
// docs/kernel-tuning.md what was measured.
struct Ops128Tuning {
    // This size writes every block through the caches.
    static constexpr std::ptrdiff_t StreamingSize = 0;
    // Encoding by table takes four whole blocks per turn, which ran faster here than the overlap
    // of the AVX2 kernel.
    static constexpr bool OverlapTableEncode = false;
    // No encoding loop written out by hand.
    static constexpr std::ptrdiff_t HandLoopSize = 0;
    // Decoding asks for no text ahead: a prefetch per pair of these shorter blocks ran slower at
    // every size.
    static constexpr std::ptrdiff_t DecodePrefetch = 0;
    static constexpr std::ptrdiff_t DecodePrefetchFrom = 0;
    // Nor does it load a pair a turn ahead: the chains and the hashed table, the only lookups that
    // would, gained too little from it to pay for two registers more of these sixteen.
    static constexpr bool DecodeLoadsAhead = false;
};

struct Ops128 {
    using V = __m128i;
    // Its own short step.
    using Half = Ops128;
    using Tuning = Ops128Tuning;

    // Decoding, 16 characters to 12 bytes per block; encoding, 12 source bytes to 16 digits.
    static constexpr std::ptrdiff_t Block = 16;
    static constexpr std::ptrdiff_t Bytes = 12;
    // The first encoding block reads 16 bytes from its start; every later one reads the 16 bytes
    // from 4 before its start on (LoadSourceBehind), so that it needs only its own 12 ahead.
    static constexpr std::ptrdiff_t SourceRead = 16;
    static constexpr std::ptrdiff_t SourceReadBehind = 12;
    // A decoding block stores a whole vector.
    static constexpr std::ptrdiff_t StoreSpan = 16;

    static V Row(const std::uint8_t* row16) { return Load(row16); }
    static V Load(const std::uint8_t* at)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    static V LoadSource(const std::uint8_t* at) { return Load(at); }
    static V LoadSourceBehind(const std::uint8_t* at) { return Load(at - 4); }
    static void Store(void* at, V v) { _mm_storeu_si128(static_cast<__m128i*>(at), v); }
    static void StoreStreaming(void* at, V v) { Store(at, v); }
    static void FenceStreaming() {}
    // The first Bytes bytes of v, and not one more.
    static void StoreBytes(void* at, V v)
    {
        const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(v));
        const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
        std::memcpy(at, &low, 8);
        std::memcpy(static_cast<char*>(at) + 8, &high, 4);
    }
    static void StoreGroups(void* at, V v) { Store(at, v); }
    // All ones in the first n bytes (0 to 16), zeros in the rest.
    static V KeepFirst(std::ptrdiff_t n)
    {
        static constexpr std::uint8_t ones[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        return Load(ones + 16 - n);
    }

    static V Zero() { return _mm_setzero_si128(); }
    static V Set8(char c) { return _mm_set1_epi8(c); }
    static V Set32(int i) { return _mm_set1_epi32(i); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    // ~a & b.
    static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    static V Add8(V a, V b) { return _mm_add_epi8(a, b); }
    static V Sub8(V a, V b) { return _mm_sub_epi8(a, b); }
    static V AddSatU8(V a, V b) { return _mm_adds_epu8(a, b); }
    static V SubSatU8(V a, V b) { return _mm_subs_epu8(a, b); }
    static V MaxU8(V a, V b) { return _mm_max_epu8(a, b); }
    static V MinU8(V a, V b) { return _mm_min_epu8(a, b); }
    static V Equal8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static V Greater8(V a, V b) { return _mm_cmpgt_epi8(a, b); }
    static V ShiftRight16By4(V a) { return _mm_srli_epi16(a, 4); }
    static V ShiftRight16By4BesideShuffles(V a) { return ShiftRight16By4(a); }
    static V Shuffle(V table, V index) { return _mm_shuffle_epi8(table, index); }
    // The lookups take no blends here: SSE4.1's byte blend, which the SSSE3 kernel's CPUs have
    // (it asks for SSE4.1 for its test), keeps its mask in xmm0, and the lookups decoded no
    // faster with it.
    static constexpr bool CanBlend = false;
    static V MulHiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V MulLo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V MulAddU8(V a, V b) { return _mm_maddubs_epi16(a, b); }
    static V MulAdd16(V a, V b) { return _mm_madd_epi16(a, b); }
    static bool TestZero(V a, V b) { return _mm_testz_si128(a, b) != 0; }
    // Whether every bit of a is one of b.
    static bool TestWithin(V a, V b) { return _mm_testc_si128(b, a) != 0; }

    // Source bytes 0 to 11 (LoadSource), or 4 to 15 (LoadSourceBehind), spread as SixBitValues
    // in bits.h wants them.
    static V SpreadGroups(V source)
    {
        return _mm_shuffle_epi8(source,
                                _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    }
    static V SpreadGroupsBehind(V source)
    {
        return _mm_shuffle_epi8(
            source, _mm_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14));
    }
    // The last four groups of a source that ends in a short group of Leftover bytes, from the 16
    // bytes that end with the source: three whole groups from 7 - Leftover on, then the short
    // one, whose missing bytes (past byte 15) read as zeros.
    template <std::ptrdiff_t Leftover>
    static V SpreadGroupsEnding(V source)
    {
        if constexpr (Leftover == 1) {
            return _mm_shuffle_epi8(
                source, _mm_setr_epi8(7, 6, 8, 7, 10, 9, 11, 10, 13, 12, 14, 13, -1, 15, -1, -1));
        } else {
            static_assert(Leftover == 2);
            return _mm_shuffle_epi8(
                source, _mm_setr_epi8(6, 5, 7, 6, 9, 8, 10, 9, 12, 11, 13, 12, 15, 14, -1, 15));
        }
    }
    // The 24-bit groups of the four lanes, each lane's three bytes in stream order, into the first
    // 12 bytes:
    //
    //     lane k (little-endian) = g0 g1 g2 00, the group's last, middle, first byte
    //     out  = lane0: g2 g1 g0, lane1: g2 g1 g0, ..., then four bytes the next block overwrites
    static V GatherGroups(V groups)
    {
        return _mm_shuffle_epi8(
            groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    }
};

} // namespace
} // namespace Tivrel::detail
