// The 256-bit kernel: AVX2. Compiled with -mavx2; this file alone. It does the lookups of the
// 128-bit kernel (ssse3.cpp) in both 128-bit halves at once; the algorithms, shared by both, are
// explained in kernel_loops.h.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "../kernel.h"
#include "kernel_loops.h"

namespace Tivrel::detail {
namespace {

// The vector operations of the 256-bit kernel. Byte shuffles look up within each 128-bit half,
// so a 16-byte table row is repeated in both halves.
struct Avx2Ops {
    using V = __m256i;

    // Decoding, 32 characters to 24 bytes per block; encoding, 24 source bytes to 32 digits: 12
    // bytes in each half.
    static constexpr std::ptrdiff_t Block = 32;
    static constexpr std::ptrdiff_t Bytes = 24;
    // An encoding block reads 16 bytes at in and 16 at in + 12, and uses the first 12 of each.
    static constexpr std::ptrdiff_t SourceRead = 28;
    // The source size from which encoding writes its output past the caches. Measured on a Zen 3
    // with 32 MiB of L3: from 16 MiB on, streaming stores gained 10-20%; at 4 and 8 MiB they lost
    // 5-12%.
    static constexpr std::ptrdiff_t StreamingSize = std::ptrdiff_t{16} << 20;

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
    static void Store(void* at, V v) { _mm256_storeu_si256(static_cast<__m256i*>(at), v); }
    static void StoreStreaming(void* at, V v) { _mm256_stream_si256(static_cast<__m256i*>(at), v); }
    static void FenceStreaming() { _mm_sfence(); }

    static V Zero() { return _mm256_setzero_si256(); }
    static V Set8(char c) { return _mm256_set1_epi8(c); }
    static V Set32(int i) { return _mm256_set1_epi32(i); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    static V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
    static V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
    static V AddSatU8(V a, V b) { return _mm256_adds_epu8(a, b); }
    static V SubSatU8(V a, V b) { return _mm256_subs_epu8(a, b); }
    static V Equal8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    static V Greater8(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
    static V ShiftRight16By4(V a) { return _mm256_srli_epi16(a, 4); }
    static V Shuffle(V table, V index) { return _mm256_shuffle_epi8(table, index); }
    static V MulHiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V MulLo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V MulAddU8(V a, V b) { return _mm256_maddubs_epi16(a, b); }
    static V MulAdd16(V a, V b) { return _mm256_madd_epi16(a, b); }
    static bool TestZero(V a, V b) { return _mm256_testz_si256(a, b) != 0; }

    static V SpreadGroups(V source)
    {
        return _mm256_shuffle_epi8(
            source, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,
                                     1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    }
    // The 12 bytes of each half into the first 24 bytes of the result.
    static V GatherGroups(V groups)
    {
        const V packed = _mm256_shuffle_epi8(
            groups, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                     2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
        return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    }
};

} // namespace
} // namespace Tivrel::detail

namespace Tivrel::detail::avx2 {

bool Supported() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

void Encode(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
            char*& out) noexcept
{
    EncodeBlocksWith<Avx2Ops>(t, in, end, out);
}

bool Decode(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
            std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    return DecodeBlocksWith<Avx2Ops>(t, in, end, out, outEnd);
}

} // namespace Tivrel::detail::avx2
