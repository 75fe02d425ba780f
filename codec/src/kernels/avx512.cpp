// SPDX-License-Identifier: MIT
// The AVX-512 kernel, for CPUs with the byte permutes of VBMI. Compiled with -mavx512f
// -mavx512bw -mavx512vl -mavx512vbmi -mbmi2; this file alone. A permute of bytes from one or two
// registers looks a byte up in 64 or 128 entries, so the key's 64 digits fit one register and its
// 256 values four: every key takes the same few operations a block, and no per-key plan.
//
// It takes every input whole, ends and pads included, by masked loads and stores; decoding stops
// only in front of a pad that is not in the text's last group, which the plain rules read. Short
// inputs go by 256-bit operations: 512-bit ones lower the clock of the code around them on some
// CPUs, which a short call cannot win back.

// GCC 12's permute intrinsics pass an undefined register as the unused merge source, which its
// own uninitialised-use warning then reports in every caller.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <cpuid.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "descriptor.h"
#include "line_loops.h"

namespace Tivrel::detail {
namespace {

// The sizes from which the 512-bit operations run, the encode source and the decode text. A
// shorter call goes by 256-bit operations, so that it leaves the clock of the caller's code alone
// where a call that long would gain little by the wider ones. Encoding widens at one 512-bit
// block's source; decoding already past one 256-bit block's text, which one masked 512-bit lookup
// then reads where the 256-bit loop would take two.
constexpr std::ptrdiff_t EncodeWideFrom = 64;
constexpr std::ptrdiff_t DecodeWideFrom = 33;

// Where a key's 65 bytes lie, which decides how many permutes look a character up.
enum class Half { Low, High, Both };

// Encoding. A group of three bytes x, y, z is spread over one 32-bit lane as z, y, x, x, so that
// the lane's low 24 bits read x:y:z as one number whose six-bit digits sit at bits 18, 12, 6 and
// 0. A multishift takes the eight bits from each of those offsets into one byte of the lane, in
// the order of the digits; a permute then reads only the low six bits of each byte as the index
// of its digit.
constexpr std::uint64_t DigitShifts = 0x20262C3200060C12;

// Decoding. Four six-bit values a, b, c, d of a lane become its three bytes in two multiplies:
//
//     lane (bytes, first first)   00aaaaaa 00bbbbbb 00cccccc 00dddddd
//     pairs (16-bit, a * 64 + b)   0000aaaa aabbbbbb   0000cccc ccdddddd
//     group (32-bit, ab * 4096 + cd)   00000000 aaaaaabb bbbbcccc ccdddddd
//
// so a lane holds its group's three bytes last first, and a permute puts them in order.
constexpr int PairFactors = 0x01400140;
constexpr int GroupFactors = 0x00011000;
// The value table marks the pad by bit 7 (see KernelTables::values), and a quick lookup flags a
// block it cannot take by the same bit.
constexpr char PadBit = static_cast<char>(0x80);

// The byte index tables of the permutes: encoding spreads three bytes per lane, decoding gathers
// three per lane; the indices past a block's bytes are never used.
template <std::size_t Lanes>
struct Indices {
    alignas(64) std::uint8_t spread[4 * Lanes];
    alignas(64) std::uint8_t gather[4 * Lanes];
};

template <std::size_t Lanes>
constexpr Indices<Lanes> MakeIndices()
{
    Indices<Lanes> t{};
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
        const auto first = static_cast<std::uint8_t>(3 * lane);
        t.spread[4 * lane] = first + 2;
        t.spread[4 * lane + 1] = first + 1;
        t.spread[4 * lane + 2] = first;
        t.spread[4 * lane + 3] = first;
        if (lane < 3 * Lanes / 4) {
            for (std::size_t b = 0; b < 4; ++b) {
                const std::size_t i = 4 * lane + b;
                t.gather[i] = static_cast<std::uint8_t>(4 * (i / 3) + 2 - i % 3);
            }
        }
    }
    return t;
}

constexpr Indices<16> indices512 = MakeIndices<16>();

// Four 512-bit blocks' bytes as three whole vectors: vector m takes the
// bytes 64m to 64m + 63 of the four blocks, from the joined groups (before the gather) of blocks
// m and m + 1, the second of them as the permute's upper table.
struct FourIndices {
    alignas(64) std::uint8_t vectors[3][64];
};

constexpr FourIndices MakeFourIndices()
{
    FourIndices t{};
    for (std::size_t m = 0; m < 3; ++m) {
        for (std::size_t i = 0; i < 64; ++i) {
            const std::size_t byte = 64 * m + i;
            const std::size_t block = byte / 48;
            t.vectors[m][i] =
                static_cast<std::uint8_t>(indices512.gather[byte % 48] + 64 * (block - m));
        }
    }
    return t;
}

constexpr FourIndices fourIndices = MakeFourIndices();
constexpr Indices<8> indices256 = MakeIndices<8>();

// The 512-bit operations: 48 bytes to 64 digits, 64 characters to 48 bytes.
struct Ops512 {
    using V = __m512i;
    using Mask = __mmask64;
    static constexpr std::ptrdiff_t Width = 64;
    static constexpr std::ptrdiff_t Bytes = 48;

    static Mask First(std::ptrdiff_t n) { return _bzhi_u64(~0ULL, static_cast<unsigned>(n)); }
    static V Load(const void* at) { return _mm512_loadu_si512(at); }
    static V LoadFirst(Mask k, const void* at) { return _mm512_maskz_loadu_epi8(k, at); }
    static V LoadFirstOr(V rest, Mask k, const void* at)
    {
        return _mm512_mask_loadu_epi8(rest, k, at);
    }
    static void Store(void* at, V v) { _mm512_storeu_si512(at, v); }
    static void Stream(void* at, V v) { _mm512_stream_si512(static_cast<__m512i*>(at), v); }
    // The source and text sizes from which the loops write their output past the caches, which
    // then costs no read of the lines it replaces. Decoding gains from that already at about the
    // second-level cache, by the whole aligned stores; encoding, whose stores are whole anyway,
    // gains only once its output leaves a large last-level cache, and loses below that.
    static constexpr std::ptrdiff_t EncodeStreamingFrom = std::ptrdiff_t{8} << 20;
    static constexpr std::ptrdiff_t DecodeStreamingFrom = std::ptrdiff_t{1} << 20;
    static void StoreFirst(void* at, Mask k, V v) { _mm512_mask_storeu_epi8(at, k, v); }
    // The bytes of v from a block's source bytes on, at its start, and zeros after them.
    static V AfterBlock(V v) { return _mm512_alignr_epi32(Zero(), v, Bytes / 4); }
    // A block's bytes alone, by ordinary stores of 32 and 16 bytes.
    static void StoreBytes(void* at, V v)
    {
        _mm256_storeu_si256(static_cast<__m256i*>(at), _mm512_castsi512_si256(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<char*>(at) + 32),
                         _mm512_extracti32x4_epi32(v, 2));
    }
    static V Set8(char c) { return _mm512_set1_epi8(c); }
    static V Or(V a, V b) { return _mm512_or_si512(a, b); }
    static V And(V a, V b) { return _mm512_and_si512(a, b); }
    static V Choose(Mask k, V a, V b) { return _mm512_mask_mov_epi8(a, k, b); }
    static V Zero() { return _mm512_setzero_si512(); }
    static Mask Pads(V values) { return _mm512_test_epi8_mask(values, Set8(PadBit)); }
    static bool Clean(V flags) { return _mm512_test_epi8_mask(flags, Set8(PadBit)) == 0; }
    static bool AnyPad(V values) { return Pads(values) != 0; }
    static V Permute(V index, V table) { return _mm512_permutexvar_epi8(index, table); }

    struct Encoder {
        explicit Encoder(const KernelTables& t)
            : digits(Load(t.digits.data())), spread(Load(indices512.spread)),
              shifts(_mm512_set1_epi64(static_cast<long long>(DigitShifts)))
        {
        }
        V operator()(V source) const
        {
            return Permute(_mm512_multishift_epi64_epi8(shifts, Permute(spread, source)), digits);
        }
        V digits, spread, shifts;
    };

    template <Half H>
    struct Decoder {
        // table: the values of KernelTables, or its strictValues.
        explicit Decoder(const std::array<std::uint8_t, 256>& table)
            : values0(Load(table.data())), values1(Load(table.data() + 64)),
              values2(Load(table.data() + 128)), values3(Load(table.data() + 192)),
              gather(Load(indices512.gather)), fours{Load(fourIndices.vectors[0]),
                                                     Load(fourIndices.vectors[1]),
                                                     Load(fourIndices.vectors[2])}
        {
        }
        // Bytes from 0x80 on come from the upper tables; for a key in one half the other half
        // holds foreign bytes alone, which read as 0.
        V operator()(V chars) const
        {
            if constexpr (H == Half::Low) {
                return _mm512_maskz_permutex2var_epi8(
                    _mm512_testn_epi8_mask(chars, Set8(static_cast<char>(0x80))), values0, chars,
                    values1);
            } else if constexpr (H == Half::High) {
                return _mm512_maskz_permutex2var_epi8(_mm512_movepi8_mask(chars), values2, chars,
                                                      values3);
            } else {
                const V low = _mm512_permutex2var_epi8(values0, chars, values1);
                const V high = _mm512_permutex2var_epi8(values2, chars, values3);
                return _mm512_mask_blend_epi8(_mm512_movepi8_mask(chars), low, high);
            }
        }
        // The values of a block whose flags, ORed into flags, come out clean (see Clean): for a
        // key in one half, without the mask for the other half, whose bytes flag the block.
        V Quick(V chars, V& flags) const
        {
            if constexpr (H == Half::Low) {
                const V v = _mm512_permutex2var_epi8(values0, chars, values1);
                flags = _mm512_ternarylogic_epi32(flags, v, chars, 0xFE);
                return v;
            } else if constexpr (H == Half::High) {
                const V v = _mm512_permutex2var_epi8(values2, chars, values3);
                // flags | v | ~chars
                flags = _mm512_ternarylogic_epi32(flags, v, chars, 0xFD);
                return v;
            } else {
                const V v = (*this)(chars);
                flags = Or(flags, v);
                return v;
            }
        }
        // Each lane's group as its three bytes, last first, before the gather.
        static V Join(V v)
        {
            const V pairs = _mm512_maddubs_epi16(v, _mm512_set1_epi32(PairFactors));
            return _mm512_madd_epi16(pairs, _mm512_set1_epi32(GroupFactors));
        }
        V Pack(V v) const { return Permute(gather, Join(v)); }
        // Four blocks' 192 bytes as three whole vectors at out, each from the joined groups of
        // two neighbouring blocks: a permute and a store fewer than four blocks packed apart,
        // and no store that splits a line where out is aligned.
        template <typename Store>
        void PackFour(std::uint8_t* out, V a, V b, V c, V d, Store store) const
        {
            const V ja = Join(a);
            const V jb = Join(b);
            const V jc = Join(c);
            const V jd = Join(d);
            store(out, _mm512_permutex2var_epi8(ja, fours[0], jb));
            store(out + Width, _mm512_permutex2var_epi8(jb, fours[1], jc));
            store(out + 2 * Width, _mm512_permutex2var_epi8(jc, fours[2], jd));
        }
        V values0, values1, values2, values3;
        V gather;
        V fours[3];
    };
};

// The 256-bit operations: 24 bytes to 32 digits, 32 characters to 24 bytes. A permute of two
// registers looks up 64 entries here, so the digits take two registers and a half of the value
// table four.
struct Ops256 {
    using V = __m256i;
    using Mask = __mmask32;
    static constexpr std::ptrdiff_t Width = 32;
    static constexpr std::ptrdiff_t Bytes = 24;

    static Mask First(std::ptrdiff_t n) { return _bzhi_u32(~0U, static_cast<unsigned>(n)); }
    static V Load(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }
    static V LoadFirst(Mask k, const void* at) { return _mm256_maskz_loadu_epi8(k, at); }
    static V LoadFirstOr(V rest, Mask k, const void* at)
    {
        return _mm256_mask_loadu_epi8(rest, k, at);
    }
    static void Store(void* at, V v) { _mm256_storeu_si256(static_cast<__m256i*>(at), v); }
    static constexpr std::ptrdiff_t EncodeStreamingFrom = 0;
    static constexpr std::ptrdiff_t DecodeStreamingFrom = 0;
    static void StoreFirst(void* at, Mask k, V v) { _mm256_mask_storeu_epi8(at, k, v); }
    static V AfterBlock(V v) { return _mm256_alignr_epi32(Zero(), v, Bytes / 4); }
    // A block's bytes alone, by ordinary stores of 16 and 8 bytes.
    static void StoreBytes(void* at, V v)
    {
        _mm_storeu_si128(static_cast<__m128i*>(at), _mm256_castsi256_si128(v));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(static_cast<char*>(at) + 16),
                         _mm256_extracti128_si256(v, 1));
    }
    static V Set8(char c) { return _mm256_set1_epi8(c); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Choose(Mask k, V a, V b) { return _mm256_mask_mov_epi8(a, k, b); }
    static V Zero() { return _mm256_setzero_si256(); }
    static Mask Pads(V values) { return _mm256_test_epi8_mask(values, Set8(PadBit)); }
    static bool Clean(V flags) { return _mm256_test_epi8_mask(flags, Set8(PadBit)) == 0; }
    static bool AnyPad(V values) { return Pads(values) != 0; }
    static V Permute(V index, V table) { return _mm256_permutexvar_epi8(index, table); }
    static V Permute2(const V* tables, V index)
    {
        return _mm256_permutex2var_epi8(tables[0], index, tables[1]);
    }

    struct Encoder {
        explicit Encoder(const KernelTables& t)
            : spread(Load(indices256.spread)),
              shifts(_mm256_set1_epi64x(static_cast<long long>(DigitShifts)))
        {
            digits[0] = Load(t.digits.data());
            digits[1] = Load(t.digits.data() + 32);
        }
        V operator()(V source) const
        {
            return Permute2(digits, _mm256_multishift_epi64_epi8(shifts, Permute(spread, source)));
        }
        V digits[2];
        V spread, shifts;
    };

    template <Half H>
    struct Decoder {
        explicit Decoder(const std::array<std::uint8_t, 256>& table)
            : gather(Load(indices256.gather))
        {
            const std::uint8_t* const from = table.data() + (H == Half::High ? 128 : 0);
            for (int i = 0; i < Tables; ++i) {
                values[i] = Load(from + 32 * i);
            }
        }
        // Bit 6 chooses between the permutes of 64 entries, bit 7 between the halves.
        V operator()(V chars) const
        {
            const Mask bit6 = _mm256_test_epi8_mask(chars, Set8(0x40));
            const V low =
                _mm256_mask_blend_epi8(bit6, Permute2(values, chars), Permute2(values + 2, chars));
            if constexpr (H == Half::Low) {
                return _mm256_maskz_mov_epi8(_mm256_movepi8_mask(chars) ^ 0xFFFFFFFFU, low);
            } else if constexpr (H == Half::High) {
                return _mm256_maskz_mov_epi8(_mm256_movepi8_mask(chars), low);
            } else {
                const V high = _mm256_mask_blend_epi8(bit6, Permute2(values + 4, chars),
                                                      Permute2(values + 6, chars));
                return _mm256_mask_blend_epi8(_mm256_movepi8_mask(chars), low, high);
            }
        }
        // For a key in one half, as the 512-bit one: a byte of the other half flags the block.
        V Quick(V chars, V& flags) const
        {
            if constexpr (H == Half::Both) {
                const V v = (*this)(chars);
                flags = Or(flags, v);
                return v;
            } else {
                const Mask bit6 = _mm256_test_epi8_mask(chars, Set8(0x40));
                const V v = _mm256_mask_blend_epi8(bit6, Permute2(values, chars),
                                                   Permute2(values + 2, chars));
                flags = _mm256_ternarylogic_epi32(flags, v, chars, H == Half::Low ? 0xFE : 0xFD);
                return v;
            }
        }
        V Pack(V v) const
        {
            const V pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi32(PairFactors));
            return Permute(gather, _mm256_madd_epi16(pairs, _mm256_set1_epi32(GroupFactors)));
        }
        // Four blocks' bytes at out, each block's by a whole store that the next one's overlaps.
        template <typename Store>
        void PackFour(std::uint8_t* out, V a, V b, V c, V d, Store store) const
        {
            store(out, Pack(a));
            store(out + Bytes, Pack(b));
            store(out + 2 * Bytes, Pack(c));
            store(out + 3 * Bytes, Pack(d));
        }
        static constexpr int Tables = H == Half::Both ? 8 : 4;
        V values[Tables];
        V gather;
    };
};

// Four blocks a turn, so that the permutes of one overlap the others' loads and stores, as long
// as the last of them reads within the source; by streaming stores or by ordinary ones.
template <typename Ops, bool Streaming>
void EncodeFours(const typename Ops::Encoder& encode, const std::uint8_t*& in,
                 const std::uint8_t* end, char*& out) noexcept
{
    using V = typename Ops::V;
    constexpr std::ptrdiff_t bytes = Ops::Bytes;
    constexpr std::ptrdiff_t width = Ops::Width;
    const auto store = [](char* at, V v) {
        if constexpr (Streaming) {
            Ops::Stream(at, v);
        } else {
            Ops::Store(at, v);
        }
    };
    while (end - in >= 3 * bytes + width) {
        const V a = encode(Ops::Load(in));
        const V b = encode(Ops::Load(in + bytes));
        const V c = encode(Ops::Load(in + 2 * bytes));
        const V d = encode(Ops::Load(in + 3 * bytes));
        store(out, a);
        store(out + width, b);
        store(out + 2 * width, c);
        store(out + 3 * width, d);
        in += 4 * bytes;
        out += 4 * width;
    }
}

// Encodes the whole source: whole blocks by loads of the full width, the last up to two blocks
// by one masked load, which reads nothing past the source, with the short last group's bytes that
// are missing read as zeros and its digits that hold no source bit made pads.
template <typename Ops>
void EncodeWith(const KernelTables& t, const std::uint8_t*& inRef, const std::uint8_t* end,
                char*& outRef) noexcept
{
    using V = typename Ops::V;
    constexpr std::ptrdiff_t bytes = Ops::Bytes;
    constexpr std::ptrdiff_t width = Ops::Width;
    const typename Ops::Encoder encode(t);
    const std::uint8_t* in = inRef;
    char* out = outRef;
    if constexpr (Ops::EncodeStreamingFrom != 0) {
        // Past the caches, the digits go to memory by streaming stores, which want their whole
        // 64 bytes aligned: a first block of fewer groups aligns them where groups can.
        const auto misalign =
            static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(out) % width);
        if (end - in >= Ops::EncodeStreamingFrom && misalign % 4 == 0) {
            if (misalign != 0) {
                const std::ptrdiff_t n = (width - misalign) / 4 * 3;
                Ops::StoreFirst(out, Ops::First(width - misalign),
                                encode(Ops::LoadFirst(Ops::First(n), in)));
                in += n;
                out += width - misalign;
            }
            EncodeFours<Ops, true>(encode, in, end, out);
            _mm_sfence();
        }
    }
    EncodeFours<Ops, false>(encode, in, end, out);
    while (end - in >= width) {
        Ops::Store(out, encode(Ops::Load(in)));
        in += bytes;
        out += width;
    }
    if (in == end) {
        inRef = in;
        outRef = out;
        return;
    }
    // Less than a vector's load is left: one masked load takes it, a whole block and the rest.
    // A last block that is whole goes the masked way too, so that a call never takes longer for
    // the few bytes fewer that leave a short group.
    V rest = Ops::LoadFirst(Ops::First(end - in), in);
    if (end - in > bytes) {
        Ops::Store(out, encode(rest));
        rest = Ops::AfterBlock(rest);
        in += bytes;
        out += width;
    }
    if (in != end) {
        const std::ptrdiff_t n = end - in;
        const std::ptrdiff_t digits = (4 * n + 2) / 3;
        const std::ptrdiff_t written = (n + 2) / 3 * 4;
        const typename Ops::Mask all = Ops::First(written);
        const V chars = Ops::Choose(all & ~Ops::First(digits), encode(rest),
                                    Ops::Set8(static_cast<char>(t.pad)));
        Ops::StoreFirst(out, all, chars);
        in = end;
        out += written;
    }
    inRef = in;
    outRef = out;
}

void Encode(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
            char*& out) noexcept
{
    if (end - in < EncodeWideFrom) {
        EncodeWith<Ops256>(t, in, end, out);
    } else {
        EncodeWith<Ops512>(t, in, end, out);
    }
}

EncodeBlocks EncodeFor(const KernelTables&) noexcept
{
    return &Encode;
}

// The values of a block, and the lanes in front of which the loops stop: pads, and under strict
// reading, whose table marks every other byte but a digit as a pad, those too. The exact lookup
// reads a foreign byte of the key's other half as 0, so strict reading takes the quick one.
template <bool Strict, typename Ops, typename Decoder>
typename Ops::Mask LookUpBlock(const Decoder& decode, typename Ops::V chars,
                               typename Ops::V& values)
{
    if constexpr (Strict) {
        typename Ops::V flags = Ops::Zero();
        values = decode.Quick(chars, flags);
        return Ops::Pads(flags);
    } else {
        values = decode(chars);
        return Ops::Pads(values);
    }
}

// The last characters of the text, at most a block: the incomplete group's missing slots read as
// pads, as the plain rules read them, and a pad anywhere in the last group has its meaning there.
// A pad in front of the last group stops it: returns true then, having taken nothing. A lone
// last character stands for no byte and is taken as such.
template <typename Ops, typename Decoder>
bool DecodeLast(const Decoder& decode, std::uint8_t pad, const std::uint8_t*& in,
                const std::uint8_t* end, std::uint8_t*& out, const std::uint8_t* outEnd)
{
    using V = typename Ops::V;
    const std::ptrdiff_t n = end - in;
    const std::ptrdiff_t chars = n % 4 == 1 ? n - 1 : n;
    if (chars == 0) {
        in = end;
        return false;
    }
    const std::ptrdiff_t groups = (chars + 3) / 4;
    const std::ptrdiff_t last = 4 * (groups - 1);
    const V values =
        decode(Ops::LoadFirstOr(Ops::Set8(static_cast<char>(pad)), Ops::First(chars), in));
    const auto pads = static_cast<std::uint64_t>(Ops::Pads(values));
    if ((pads & _bzhi_u64(~0ULL, static_cast<unsigned>(last))) != 0) {
        return true;
    }
    const std::uint64_t lastPads = pads >> last;
    const std::ptrdiff_t bytes = 3 * (groups - 1)
                                 + ((lastPads & 4) != 0   ? 1
                                    : (lastPads & 8) != 0 ? 2
                                                          : 3);
    if (bytes > outEnd - out) {
        return false;
    }
    // A pad in the first two slots counts as zero bits.
    const V digits = Ops::And(values, Ops::Set8(0x3F));
    Ops::StoreFirst(out, Ops::First(bytes), decode.Pack(digits));
    in = end;
    out += bytes;
    return false;
}

// Past the caches, decoding writes whole aligned vectors by streaming stores: first as many
// groups as bring the output to a 64-byte boundary (3 bytes a group reach any of them within 64
// groups), then four blocks a turn as three vectors. Stops, with what it took, in front of a block
// with a pad or a byte the quick lookup flags, which the caller's loops then read.
template <typename Ops, bool Strict, typename Decoder>
void DecodeStreaming(const Decoder& decode, const std::uint8_t*& inRef, const std::uint8_t* end,
                     std::uint8_t*& outRef, const std::uint8_t* outEnd)
{
    using V = typename Ops::V;
    constexpr std::ptrdiff_t block = Ops::Width;
    constexpr std::ptrdiff_t bytes = Ops::Bytes;
    const std::uint8_t* in = inRef;
    std::uint8_t* out = outRef;
    // 43 is the inverse of 3 modulo 64.
    std::ptrdiff_t groups =
        static_cast<std::ptrdiff_t>(((0 - reinterpret_cast<std::uintptr_t>(out)) % 64 * 43) % 64);
    while (groups > 0) {
        const std::ptrdiff_t n = std::min<std::ptrdiff_t>(groups, 16);
        V v;
        if ((LookUpBlock<Strict, Ops>(decode, Ops::LoadFirst(Ops::First(4 * n), in), v)
             & Ops::First(4 * n))
            != 0) {
            inRef = in;
            outRef = out;
            return;
        }
        Ops::StoreFirst(out, Ops::First(3 * n), decode.Pack(v));
        in += 4 * n;
        out += 3 * n;
        groups -= n;
    }
    while (end - in > 4 * block && outEnd - out >= 4 * bytes) {
        V flags = Ops::Zero();
        const V a = decode.Quick(Ops::Load(in), flags);
        const V b = decode.Quick(Ops::Load(in + block), flags);
        const V c = decode.Quick(Ops::Load(in + 2 * block), flags);
        const V d = decode.Quick(Ops::Load(in + 3 * block), flags);
        if (!Ops::Clean(flags)) {
            break;
        }
        decode.PackFour(out, a, b, c, d, [](std::uint8_t* at, V v) { Ops::Stream(at, v); });
        in += 4 * block;
        out += 4 * bytes;
    }
    _mm_sfence();
    inRef = in;
    outRef = out;
}

// Decodes the text as far as the first block with a pad that is not in its last group. Four
// blocks a turn are tested for pads at once; a turn with one goes again block by block, which
// stops in front of the block that holds it. Strict reading's loop stops in front of every block
// with a byte other than a digit, and leaves the last group to the shared code.
template <typename Ops, Half H, bool Strict>
bool DecodeWith(const KernelTables& t, const std::uint8_t*& inRef, const std::uint8_t* end,
                std::uint8_t*& outRef, const std::uint8_t* outEnd) noexcept
{
    using V = typename Ops::V;
    constexpr std::ptrdiff_t block = Ops::Width;
    constexpr std::ptrdiff_t bytes = Ops::Bytes;
    const typename Ops::template Decoder<H> decode(Strict ? t.strictValues : t.values);
    const std::uint8_t* in = inRef;
    std::uint8_t* out = outRef;
    bool stopped = false;
    if constexpr (Ops::DecodeStreamingFrom != 0) {
        if (end - in >= Ops::DecodeStreamingFrom) {
            DecodeStreaming<Ops, Strict>(decode, in, end, out, outEnd);
        }
    }
    // The last group always goes to DecodeLast, which alone reads its pads. Whole-width stores,
    // where the room allows them, cost less than masked ones; the bytes past a block's own are
    // overwritten by the next block's.
    while (end - in > 4 * block && outEnd - out >= 3 * bytes + block) {
        V flags = Ops::Zero();
        const V a = decode.Quick(Ops::Load(in), flags);
        const V b = decode.Quick(Ops::Load(in + block), flags);
        const V c = decode.Quick(Ops::Load(in + 2 * block), flags);
        const V d = decode.Quick(Ops::Load(in + 3 * block), flags);
        if (Ops::Clean(flags)) {
            decode.PackFour(out, a, b, c, d, [](std::uint8_t* at, V v) { Ops::Store(at, v); });
            in += 4 * block;
            out += 4 * bytes;
            continue;
        }
        // The same blocks by the exact lookup, as far as a pad.
        for (int k = 0; k < 4; ++k) {
            V v;
            if (LookUpBlock<Strict, Ops>(decode, Ops::Load(in), v) != 0) {
                inRef = in;
                outRef = out;
                return true;
            }
            Ops::Store(out, decode.Pack(v));
            in += block;
            out += bytes;
        }
    }
    while (end - in >= block + (Strict ? 0 : 1) && outEnd - out >= bytes) {
        V a;
        if (LookUpBlock<Strict, Ops>(decode, Ops::Load(in), a) != 0) {
            stopped = true;
            break;
        }
        if (outEnd - out >= block) {
            Ops::Store(out, decode.Pack(a));
        } else {
            Ops::StoreBytes(out, decode.Pack(a));
        }
        in += block;
        out += bytes;
    }
    if constexpr (!Strict) {
        if (!stopped && end - in <= block) {
            stopped = DecodeLast<Ops>(decode, t.pad, in, end, out, outEnd);
        }
    }
    inRef = in;
    outRef = out;
    return stopped;
}

template <Half H, bool Strict>
bool Decode(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
            std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    if (end - in < DecodeWideFrom) {
        return DecodeWith<Ops256, H, Strict>(t, in, end, out, outEnd);
    }
    return DecodeWith<Ops512, H, Strict>(t, in, end, out, outEnd);
}

// The blocks of the line loop (line_loops.h): 512-bit ones by the quick lookup of strict reading,
// which finds a line break not clean, as every byte but a digit.
template <Half H>
struct LineBlocks {
    using V = Ops512::V;
    static constexpr std::ptrdiff_t Block = Ops512::Width;
    static constexpr std::ptrdiff_t Bytes = Ops512::Bytes;
    static constexpr std::ptrdiff_t StoreSpan = Ops512::Width;

    explicit LineBlocks(const KernelTables& t) : decode(t.strictValues) {}

    bool Take(const std::uint8_t* in, std::uint8_t* out) const
    {
        return Store(Ops512::Load(in), out);
    }

    bool TakeJoined(const std::uint8_t* in, std::ptrdiff_t front, std::ptrdiff_t skip,
                    std::uint8_t* out) const
    {
        return Store(
            _mm512_mask_blend_epi8(Ops512::First(front), Ops512::Load(in + skip), Ops512::Load(in)),
            out);
    }

    bool Store(V chars, std::uint8_t* out) const
    {
        V flags = Ops512::Zero();
        const V v = decode.Quick(chars, flags);
        if (!Ops512::Clean(flags)) {
            return false;
        }
        Ops512::Store(out, decode.Pack(v));
        return true;
    }

    Ops512::Decoder<H> decode;
};

// Where the key's bytes lie, which each entry below is chosen by.
Half HalfOf(const KernelTables& t) noexcept
{
    const auto below = [](std::uint8_t c) { return c < 0x80; };
    if (std::all_of(t.digits.begin(), t.digits.end(), below) && below(t.pad)) {
        return Half::Low;
    }
    if (std::none_of(t.digits.begin(), t.digits.end(), below) && !below(t.pad)) {
        return Half::High;
    }
    return Half::Both;
}

DecodeBlocks DecodeFor(const KernelTables& t) noexcept
{
    constexpr DecodeBlocks entries[] = {&Decode<Half::Low, false>, &Decode<Half::High, false>,
                                        &Decode<Half::Both, false>};
    return entries[static_cast<int>(HalfOf(t))];
}

// Strict reading by the kernel's own loop, which is faster than the line loop where no line breaks
// are skipped.
template <Half H>
bool StrictDecode(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                  std::uint8_t*& out, const std::uint8_t* outEnd, bool skipBreaks) noexcept
{
    if (skipBreaks) {
        return DecodeLines<LineBlocks<H>>(t, in, end, out, outEnd, true);
    }
    return Decode<H, true>(t, in, end, out, outEnd);
}

StrictBlocks StrictDecodeFor(const KernelTables& t) noexcept
{
    constexpr StrictBlocks entries[] = {&StrictDecode<Half::Low>, &StrictDecode<Half::High>,
                                        &StrictDecode<Half::Both>};
    return entries[static_cast<int>(HalfOf(t))];
}

// The CPU must have the instructions, and the operating system must save the mask registers
// and all of the vector registers (XCR0 bits 1, 2, 5, 6 and 7) when it switches threads.
bool AskCpu() noexcept
{
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw")
        || !__builtin_cpu_supports("avx512vl") || !__builtin_cpu_supports("avx512vbmi")
        || !__builtin_cpu_supports("bmi2")) {
        return false;
    }
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) {
        return false;
    }
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned saved = 0xE6;
    return (low & saved) == saved;
}

// Asked once: every Codec made asks, and under a hypervisor CPUID traps into it.
bool Supported() noexcept
{
    static const bool supported = AskCpu();
    return supported;
}

} // namespace

// Shorter sources and texts than these go to the plain code, which takes them faster than the
// call into the loops and the load of their tables. The loops plan nothing per key, so they state
// no lookup costs. extern: the kernel list (kernel_list.cpp) names it.
extern constinit const Kernel avx512Kernel{"avx512",         Supported, &EncodeFor, &DecodeFor,
                                           &StrictDecodeFor, 8,         12,         {}};

} // namespace Tivrel::detail
