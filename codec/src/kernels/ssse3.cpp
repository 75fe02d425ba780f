// The 128-bit kernel: SSSE3 for the byte shuffles that do the table lookups, SSE4.1 for the test
// of a whole block for pads. Compiled with -mssse3 -msse4.1; this file alone. The algorithms,
// shared with the 256-bit kernel (avx2.cpp), are explained in kernel_loops.h.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "../kernel.h"
#include "kernel_loops.h"

namespace Tivrel::detail {
namespace {

// The vector operations of the 128-bit kernel.
struct Ssse3Ops {
    using V = __m128i;

    // Decoding, 16 characters to 12 bytes per block; encoding, 12 source bytes to 16 digits.
    static constexpr std::ptrdiff_t Block = 16;
    static constexpr std::ptrdiff_t Bytes = 12;
    // An encoding block reads 16 bytes and uses 12 of them.
    static constexpr std::ptrdiff_t SourceRead = 16;
    // This kernel writes every block through the caches.
    static constexpr std::ptrdiff_t StreamingSize = 0;

    static V Row(const std::uint8_t* row16) { return Load(row16); }
    static V Load(const std::uint8_t* at)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    static V LoadSource(const std::uint8_t* at) { return Load(at); }
    static void Store(void* at, V v) { _mm_storeu_si128(static_cast<__m128i*>(at), v); }

    static V Zero() { return _mm_setzero_si128(); }
    static V Set8(char c) { return _mm_set1_epi8(c); }
    static V Set32(int i) { return _mm_set1_epi32(i); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    static V Add8(V a, V b) { return _mm_add_epi8(a, b); }
    static V Sub8(V a, V b) { return _mm_sub_epi8(a, b); }
    static V AddSatU8(V a, V b) { return _mm_adds_epu8(a, b); }
    static V SubSatU8(V a, V b) { return _mm_subs_epu8(a, b); }
    static V Equal8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static V Greater8(V a, V b) { return _mm_cmpgt_epi8(a, b); }
    static V ShiftRight16By4(V a) { return _mm_srli_epi16(a, 4); }
    static V Shuffle(V table, V index) { return _mm_shuffle_epi8(table, index); }
    static V MulHiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V MulLo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V MulAddU8(V a, V b) { return _mm_maddubs_epi16(a, b); }
    static V MulAdd16(V a, V b) { return _mm_madd_epi16(a, b); }
    static bool TestZero(V a, V b) { return _mm_testz_si128(a, b) != 0; }

    static V SpreadGroups(V source)
    {
        return _mm_shuffle_epi8(source,
                                _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    }
    static V GatherGroups(V groups)
    {
        return _mm_shuffle_epi8(
            groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    }
};

} // namespace
} // namespace Tivrel::detail

namespace Tivrel::detail::ssse3 {

bool Supported() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
}

void Encode(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
            char*& out) noexcept
{
    EncodeBlocksWith<Ssse3Ops>(t, in, end, out);
}

bool Decode(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
            std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    return DecodeBlocksWith<Ssse3Ops>(t, in, end, out, outEnd);
}

} // namespace Tivrel::detail::ssse3
