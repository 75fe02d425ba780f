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
#include <cstddef>
#include <cstdint>

#include "descriptor.h"

namespace Tivrel::detail {
namespace {

// The sizes from which the 512-bit operations run, the encode source and the decode text: one
// 512-bit block's input. A shorter call goes by 256-bit operations, so that it leaves the clock of
// the caller's code alone where a call that long would gain little by the wider ones.
constexpr std::ptrdiff_t EncodeWideFrom = 64;
constexpr std::ptrdiff_t DecodeWideFrom = 64;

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

// Four 512-bit blocks' bytes as three whole vectors, for streaming stores: vector m takes the
// bytes 64m to 64m + 63 of the four blocks, from the joined groups (before the gather) of blocks
// m and m + 1, the second of them as the permute's upper table.
struct StreamIndices {
    alignas(64) std::uint8_t vectors[3][64];
};

constexpr StreamIndices MakeStreamIndices()
{
    StreamIndices t{};
    for (std::size_t m = 0; m < 3; ++m) {
        for (std::size_t i = 0; i < 64; ++i) {
            const std::size_t byte = 64 * m + i;
            const std::size_t block = byte / 48;
            t.vectors[m][i] = static_cast<std::uint8_t>(indices512.gather[byte % 48]
                                                        + 64 * (block - m));
        }
    }
    return t;
}

constexpr StreamIndices streamIndices = MakeStreamIndices();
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
    // The source and text size from which the loops write their output past the caches, which
    // then costs no read of the lines it replaces: an output of about the second-level cache.
    static constexpr std::ptrdiff_t StreamingSize = std::ptrdiff_t{1} << 20;
    static void StoreFirst(void* at, Mask k, V v) { _mm512_mask_storeu_epi8(at, k, v); }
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
        explicit Decoder(const KernelTables& t)
            : values0(Load(t.values.data())), values1(Load(t.values.data() + 64)),
              values2(Load(t.values.data() + 128)), values3(Load(t.values.data() + 192)),
              gather(Load(indices512.gather))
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
        V values0, values1, values2, values3;
        V gather;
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
    static constexpr std::ptrdiff_t StreamingSize = 0;
    static void StoreFirst(void* at, Mask k, V v) { _mm256_mask_storeu_epi8(at, k, v); }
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
            return Permute2(digits,
                            _mm256_multishift_epi64_epi8(shifts, Permute(spread, source)));
        }
        V digits[2];
        V spread, shifts;
    };

    template <Half H>
    struct Decoder {
        explicit Decoder(const KernelTables& t) : gather(Load(indices256.gather))
        {
            const std::uint8_t* const from = t.values.data() + (H == Half::High ? 128 : 0);
            for (int i = 0; i < Tables; ++i) {
                values[i] = Load(from + 32 * i);
            }
        }
        // Bit 6 chooses between the permutes of 64 entries, bit 7 between the halves.
        V operator()(V chars) const
        {
            const Mask bit6 = _mm256_test_epi8_mask(chars, Set8(0x40));
            const V low = _mm256_mask_blend_epi8(bit6, Permute2(values, chars),
                                                 Permute2(values + 2, chars));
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
        static constexpr int Tables = H == Half::Both ? 8 : 4;
        V values[Tables];
        V gather;
    };
};

// Encodes the whole source: whole blocks by loads of the full width, the last up to two blocks
// by masked loads, which read nothing past the source, with the short last group's bytes that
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
    if constexpr (Ops::StreamingSize != 0) {
        // Past the caches, the digits go to memory by streaming stores, which want their whole
        // 64 bytes aligned: a first block of fewer groups aligns them where groups can.
        const auto misalign =
            static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(out) % width);
        if (end - in >= Ops::StreamingSize && misalign % 4 == 0) {
            if (misalign != 0) {
                const std::ptrdiff_t n = (width - misalign) / 4 * 3;
                Ops::StoreFirst(out, Ops::First(width - misalign),
                                encode(Ops::LoadFirst(Ops::First(n), in)));
                in += n;
                out += width - misalign;
            }
            while (end - in >= 3 * bytes + width) {
                const V a = encode(Ops::Load(in));
                const V b = encode(Ops::Load(in + bytes));
                const V c = encode(Ops::Load(in + 2 * bytes));
                const V d = encode(Ops::Load(in + 3 * bytes));
                Ops::Stream(out, a);
                Ops::Stream(out + width, b);
                Ops::Stream(out + 2 * width, c);
                Ops::Stream(out + 3 * width, d);
                in += 4 * bytes;
                out += 4 * width;
            }
            _mm_sfence();
        }
    }
    // Four blocks a turn, so that the permutes of one overlap the others' loads and stores.
    while (end - in >= 3 * bytes + width) {
        const V a = encode(Ops::Load(in));
        const V b = encode(Ops::Load(in + bytes));
        const V c = encode(Ops::Load(in + 2 * bytes));
        const V d = encode(Ops::Load(in + 3 * bytes));
        Ops::Store(out, a);
        Ops::Store(out + width, b);
        Ops::Store(out + 2 * width, c);
        Ops::Store(out + 3 * width, d);
        in += 4 * bytes;
        out += 4 * width;
    }
    while (end - in >= width) {
        Ops::Store(out, encode(Ops::Load(in)));
        in += bytes;
        out += width;
    }
    while (in != end) {
        const std::ptrdiff_t n = std::min(end - in, bytes);
        const std::ptrdiff_t digits = (4 * n + 2) / 3;
        const std::ptrdiff_t written = (n + 2) / 3 * 4;
        const typename Ops::Mask all = Ops::First(written);
        V chars = encode(Ops::LoadFirst(Ops::First(n), in));
        chars = Ops::Choose(all & ~Ops::First(digits), chars, Ops::Set8(static_cast<char>(t.pad)));
        Ops::StoreFirst(out, all, chars);
        in += n;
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

EncodeBlocks EncodeFor(const KernelTables&) noexcept { return &Encode; }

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
    const std::ptrdiff_t bytes = 3 * (groups - 1) + ((lastPads & 4) != 0 ? 1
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
template <typename Ops, typename Decoder>
void DecodeStreaming(const Decoder& decode, const std::uint8_t*& inRef, const std::uint8_t* end,
                     std::uint8_t*& outRef, const std::uint8_t* outEnd)
{
    using V = typename Ops::V;
    constexpr std::ptrdiff_t block = Ops::Width;
    constexpr std::ptrdiff_t bytes = Ops::Bytes;
    const std::uint8_t* in = inRef;
    std::uint8_t* out = outRef;
    // 43 is the inverse of 3 modulo 64.
    std::ptrdiff_t groups = static_cast<std::ptrdiff_t>(
        ((0 - reinterpret_cast<std::uintptr_t>(out)) % 64 * 43) % 64);
    while (groups > 0) {
        const std::ptrdiff_t n = std::min<std::ptrdiff_t>(groups, 16);
        const V v = decode(Ops::LoadFirst(Ops::First(4 * n), in));
        if ((Ops::Pads(v) & Ops::First(4 * n)) != 0) {
            inRef = in;
            outRef = out;
            return;
        }
        Ops::StoreFirst(out, Ops::First(3 * n), decode.Pack(v));
        in += 4 * n;
        out += 3 * n;
        groups -= n;
    }
    const V first = Ops::Load(streamIndices.vectors[0]);
    const V second = Ops::Load(streamIndices.vectors[1]);
    const V third = Ops::Load(streamIndices.vectors[2]);
    while (end - in > 4 * block && outEnd - out >= 4 * bytes) {
        V flags = Ops::Zero();
        const V a = decode.Quick(Ops::Load(in), flags);
        const V b = decode.Quick(Ops::Load(in + block), flags);
        const V c = decode.Quick(Ops::Load(in + 2 * block), flags);
        const V d = decode.Quick(Ops::Load(in + 3 * block), flags);
        if (!Ops::Clean(flags)) {
            break;
        }
        const V ja = Decoder::Join(a);
        const V jb = Decoder::Join(b);
        const V jc = Decoder::Join(c);
        const V jd = Decoder::Join(d);
        Ops::Stream(out, _mm512_permutex2var_epi8(ja, first, jb));
        Ops::Stream(out + block, _mm512_permutex2var_epi8(jb, second, jc));
        Ops::Stream(out + 2 * block, _mm512_permutex2var_epi8(jc, third, jd));
        in += 4 * block;
        out += 4 * bytes;
    }
    _mm_sfence();
    inRef = in;
    outRef = out;
}

// Decodes the text as far as the first block with a pad that is not in its last group. Four
// blocks a turn are tested for pads at once; a turn with one goes again block by block, which
// stops in front of the block that holds it.
template <typename Ops, Half H>
bool DecodeWith(const KernelTables& t, const std::uint8_t*& inRef, const std::uint8_t* end,
                std::uint8_t*& outRef, const std::uint8_t* outEnd) noexcept
{
    using V = typename Ops::V;
    constexpr std::ptrdiff_t block = Ops::Width;
    constexpr std::ptrdiff_t bytes = Ops::Bytes;
    const typename Ops::template Decoder<H> decode(t);
    const typename Ops::Mask storeMask = Ops::First(bytes);
    const std::uint8_t* in = inRef;
    std::uint8_t* out = outRef;
    bool stopped = false;
    if constexpr (Ops::StreamingSize != 0) {
        if (end - in >= Ops::StreamingSize) {
            DecodeStreaming<Ops>(decode, in, end, out, outEnd);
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
            Ops::Store(out, decode.Pack(a));
            Ops::Store(out + bytes, decode.Pack(b));
            Ops::Store(out + 2 * bytes, decode.Pack(c));
            Ops::Store(out + 3 * bytes, decode.Pack(d));
            in += 4 * block;
            out += 4 * bytes;
            continue;
        }
        // The same blocks by the exact lookup, as far as a pad.
        for (int k = 0; k < 4; ++k) {
            const V v = decode(Ops::Load(in));
            if (Ops::AnyPad(v)) {
                inRef = in;
                outRef = out;
                return true;
            }
            Ops::Store(out, decode.Pack(v));
            in += block;
            out += bytes;
        }
    }
    while (end - in > block && outEnd - out >= bytes) {
        const V a = decode(Ops::Load(in));
        if (Ops::AnyPad(a)) {
            stopped = true;
            break;
        }
        if (outEnd - out >= block) {
            Ops::Store(out, decode.Pack(a));
        } else {
            Ops::StoreFirst(out, storeMask, decode.Pack(a));
        }
        in += block;
        out += bytes;
    }
    if (!stopped && end - in <= block) {
        stopped = DecodeLast<Ops>(decode, t.pad, in, end, out, outEnd);
    }
    inRef = in;
    outRef = out;
    return stopped;
}

template <Half H>
bool Decode(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
            std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    if (end - in < DecodeWideFrom) {
        return DecodeWith<Ops256, H>(t, in, end, out, outEnd);
    }
    return DecodeWith<Ops512, H>(t, in, end, out, outEnd);
}

DecodeBlocks DecodeFor(const KernelTables& t) noexcept
{
    const auto below = [](std::uint8_t c) { return c < 0x80; };
    const bool low = std::all_of(t.digits.begin(), t.digits.end(), below) && below(t.pad);
    const bool high = std::none_of(t.digits.begin(), t.digits.end(), below) && !below(t.pad);
    return low ? &Decode<Half::Low> : high ? &Decode<Half::High> : &Decode<Half::Both>;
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
// call into the loops and the load of their tables. extern: the kernel list (kernel_list.cpp)
// names it. The permutes read every key alike, so no lookup costs steer a plan for this kernel.
extern constinit const Kernel avx512Kernel{"avx512", Supported, &EncodeFor, &DecodeFor, 8, 12, {}};

} // namespace Tivrel::detail
