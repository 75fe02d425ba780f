// The 256-bit kernel: AVX2. Compiled with -mavx2; this file alone. It does the lookups of the
// 128-bit kernel (ssse3.cpp, where they are explained) in both 128-bit halves at once.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "../kernel.h"

namespace Tivrel::detail::avx2 {
namespace {

// The source size from which encoding writes its output past the caches. Measured on a Zen 3
// with 32 MiB of L3: from 16 MiB on, streaming stores gained 10-20%; at 4 and 8 MiB they lost
// 5-12%.
constexpr std::ptrdiff_t StreamingSize = std::ptrdiff_t{16} << 20;

__m256i Broadcast(const std::uint8_t* row16)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row16)));
}

// Encoding, 24 source bytes to 32 digits per block: 12 bytes in each half.
__m256i SixBitValues(__m256i source)
{
    const __m256i spread = _mm256_shuffle_epi8(
        source, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,
                                 1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    const __m256i q0q2 = _mm256_mulhi_epu16(
        _mm256_and_si256(spread, _mm256_set1_epi32(0x0FC0FC00)), _mm256_set1_epi32(0x04000040));
    const __m256i q1q3 = _mm256_mullo_epi16(
        _mm256_and_si256(spread, _mm256_set1_epi32(0x003F03F0)), _mm256_set1_epi32(0x01000010));
    return _mm256_or_si256(q0q2, q1q3);
}

template <int Row>
__m256i ChainIndex(__m256i index)
{
    if constexpr (Row == 7) {
        return index;
    } else {
        return _mm256_adds_epu8(index, _mm256_set1_epi8(static_cast<char>(0x70 - 16 * Row)));
    }
}

struct EncodeTables {
    __m256i rows[4];
};

__m256i Digits(const EncodeTables& t, __m256i values)
{
    __m256i digits = _mm256_shuffle_epi8(t.rows[3], values);
    digits = _mm256_xor_si256(digits, _mm256_shuffle_epi8(t.rows[0], ChainIndex<0>(values)));
    digits = _mm256_xor_si256(digits, _mm256_shuffle_epi8(t.rows[1], ChainIndex<1>(values)));
    digits = _mm256_xor_si256(digits, _mm256_shuffle_epi8(t.rows[2], ChainIndex<2>(values)));
    return digits;
}

// Decoding, 32 characters to 24 bytes per block.
template <int Rows>
struct Chain {
    __m256i base;
    __m256i rows[Rows > 0 ? Rows : 1];
};

template <int Rows>
Chain<Rows> LoadChain(const KernelTables& t, int chain)
{
    Chain<Rows> c{};
    c.base = _mm256_set1_epi8(static_cast<char>(t.decodeBase[chain]));
    for (int s = 0; s < Rows; ++s) {
        c.rows[s] = Broadcast(t.decodeRows.data() + (chain * 8 + s) * 16);
    }
    return c;
}

template <int Rows>
__m256i LookUp(const Chain<Rows>& c, __m256i chars)
{
    if constexpr (Rows == 0) {
        return _mm256_setzero_si256();
    } else {
        // Row s wants the index plus 16 * (7 - s). Going down from the chain's last row, each row
        // adds 16 to the previous row's index (saturating adds add up), so one constant serves all.
        const __m256i step = _mm256_set1_epi8(0x10);
        __m256i index = _mm256_sub_epi8(chars, c.base);
        if constexpr (Rows < 8) {
            index = _mm256_adds_epu8(index, _mm256_set1_epi8(static_cast<char>(16 * (8 - Rows))));
        }
        __m256i values = _mm256_shuffle_epi8(c.rows[Rows - 1], index);
        for (int s = Rows - 2; s >= 0; --s) {
            index = _mm256_adds_epu8(index, step);
            values = _mm256_xor_si256(values, _mm256_shuffle_epi8(c.rows[s], index));
        }
        return values;
    }
}

// Joins four six-bit values per 32-bit lane into their three bytes, and the 12 bytes of each half
// into the first 24 bytes of the result.
__m256i PackGroups(__m256i values)
{
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i packed = _mm256_shuffle_epi8(
        groups, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

// The loop every decode shares: look a block up, stop in front of it if it holds a pad, else
// join and store it. Each block stores 32 bytes, of which the next block overwrites the last 8.
template <typename LookUpBlock>
bool DecodeWith(const LookUpBlock& lookUp, const std::uint8_t*& in, const std::uint8_t* end,
                std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    const __m256i padBit = _mm256_set1_epi8(0x40);
    // Two blocks per turn, so that the second block's lookups overlap the first one's test and
    // store.
    while (end - in >= 64 && outEnd - out >= 56) {
        const __m256i a = lookUp(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
        const __m256i b = lookUp(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32)));
        const bool padInA = !_mm256_testz_si256(a, padBit);
        if (!padInA) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PackGroups(a));
            in += 32;
            out += 24;
        }
        if (padInA || !_mm256_testz_si256(b, padBit)) {
            return true;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PackGroups(b));
        in += 32;
        out += 24;
    }
    while (end - in >= 32 && outEnd - out >= 32) {
        const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i values = lookUp(chars);
        // Only the pad has the value 64; every other byte, foreign ones included, is below it.
        if (!_mm256_testz_si256(values, padBit)) {
            return true;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PackGroups(values));
        in += 32;
        out += 24;
    }
    return false;
}

template <int First, int Second>
bool DecodeChains(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                  std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    const Chain<First> first = LoadChain<First>(t, 0);
    const Chain<Second> second = LoadChain<Second>(t, 1);
    return DecodeWith(
        [&](__m256i chars) { return _mm256_or_si256(LookUp(first, chars), LookUp(second, chars)); },
        in, end, out, outEnd);
}

// The hashed lookup: a byte XOR its row's move gives its group (high nibble) and slot (low
// nibble); the groups form a chain like the rows above, and a slot's value counts only when its
// tag is that of the byte's row.
template <int Groups>
bool DecodeHashed(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                  std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    const __m256i moves = Broadcast(t.hashRowMoves.data());
    const __m256i tags = Broadcast(t.hashRowTags.data());
    __m256i values[Groups];
    for (int g = 0; g < Groups; ++g) {
        values[g] = Broadcast(t.hashValues.data() + g * 16);
    }
    const __m256i pad = _mm256_set1_epi8(static_cast<char>(t.hashPad));
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    const __m256i tagBits = _mm256_set1_epi8(static_cast<char>(0xC0));
    const __m256i padValue = _mm256_set1_epi8(0x40);
    const __m256i step = _mm256_set1_epi8(0x10);
    return DecodeWith(
        [&](__m256i chars) {
            const __m256i rows = _mm256_and_si256(_mm256_srli_epi16(chars, 4), lowNibble);
            __m256i index = _mm256_xor_si256(chars, _mm256_shuffle_epi8(moves, rows));
            if constexpr (Groups < 8) {
                const auto skip = static_cast<char>(16 * (8 - Groups));
                index = _mm256_adds_epu8(index, _mm256_set1_epi8(skip));
            }
            __m256i found = _mm256_shuffle_epi8(values[Groups - 1], index);
            for (int g = Groups - 2; g >= 0; --g) {
                index = _mm256_adds_epu8(index, step);
                found = _mm256_xor_si256(found, _mm256_shuffle_epi8(values[g], index));
            }
            // With the row's own tag XORed away, a value counts only if no tag bit is left.
            found = _mm256_xor_si256(found, _mm256_shuffle_epi8(tags, rows));
            const __m256i ownRow =
                _mm256_cmpeq_epi8(_mm256_and_si256(found, tagBits), _mm256_setzero_si256());
            return _mm256_or_si256(_mm256_and_si256(found, ownRow),
                                _mm256_and_si256(_mm256_cmpeq_epi8(chars, pad), padValue));
        },
        in, end, out, outEnd);
}

template <std::size_t... I>
constexpr std::array<DecodeBlocks, sizeof...(I)> MakeDecoders(std::index_sequence<I...>)
{
    return {&DecodeChains<static_cast<int>(I / SecondChainSizes.size() + 1),
                         SecondChainSizes[I % SecondChainSizes.size()]>...};
}

constexpr auto decoders = MakeDecoders(std::make_index_sequence<DecodeShapes>{});

constexpr std::array<DecodeBlocks, MaxHashGroups - MinHashGroups + 1> hashedDecoders = {
    &DecodeHashed<4>, &DecodeHashed<5>, &DecodeHashed<6>};

// Keys made of runs (the tables are explained in codec.h): a value's digit is the value plus
// the offset of its run, or of itself from the split on.
template <int Runs>
struct RunsDigits {
    explicit RunsDigits(const KernelTables& t)
        : beforeSplit(_mm256_set1_epi8(static_cast<char>(t.runsSplit - 1))),
          offsets(Broadcast(t.runsOffsets.data()))
    {
        for (int i = 0; i + 1 < Runs; ++i) {
            beforeStart[i] = _mm256_set1_epi8(static_cast<char>(t.runsStarts[i] - 1));
        }
    }

    __m256i operator()(__m256i values) const
    {
        // From the split on, the saturating subtract numbers the values 1, 2, ...; each run start
        // a value has reached adds one (a true compare is -1).
        __m256i index = _mm256_subs_epu8(values, beforeSplit);
        for (int i = 0; i + 1 < Runs; ++i) {
            index = _mm256_sub_epi8(index, _mm256_cmpgt_epi8(values, beforeStart[i]));
        }
        return _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, index));
    }

    __m256i beforeSplit;
    __m256i offsets;
    __m256i beforeStart[Runs > 1 ? Runs - 1 : 1]{};
};

// Decodes optimistically while every byte of a block is a digit; returns true in front of the
// first block that holds any other byte, false when it ran out of room.
template <int OddBytes>
bool DecodeRuns(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    const __m256i lowMasks = Broadcast(t.runsLowMasks.data());
    const __m256i rowMasks = Broadcast(t.runsRowMasks.data());
    const __m256i rowOffsets = Broadcast(t.runsRowOffsets.data());
    __m256i oddBytes[OddBytes > 0 ? OddBytes : 1];
    __m256i oddFixes[OddBytes > 0 ? OddBytes : 1];
    for (int k = 0; k < OddBytes; ++k) {
        oddBytes[k] = _mm256_set1_epi8(static_cast<char>(t.runsOddBytes[k]));
        oddFixes[k] = _mm256_set1_epi8(static_cast<char>(t.runsOddFixes[k]));
    }
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    // Sets values and returns the lanes that hold no digit.
    const auto lookUp = [&](const std::uint8_t* at, __m256i& values) {
        const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i lows = _mm256_and_si256(chars, lowNibble);
        const __m256i rows = _mm256_and_si256(_mm256_srli_epi16(chars, 4), lowNibble);
        const __m256i digit = _mm256_and_si256(_mm256_shuffle_epi8(lowMasks, lows),
                                               _mm256_shuffle_epi8(rowMasks, rows));
        values = _mm256_add_epi8(chars, _mm256_shuffle_epi8(rowOffsets, rows));
        for (int k = 0; k < OddBytes; ++k) {
            values = _mm256_add_epi8(
                values, _mm256_and_si256(_mm256_cmpeq_epi8(chars, oddBytes[k]), oddFixes[k]));
        }
        return _mm256_cmpeq_epi8(digit, _mm256_setzero_si256());
    };
    while (end - in >= 64 && outEnd - out >= 56) {
        __m256i a;
        __m256i b;
        const __m256i notDigitA = lookUp(in, a);
        const __m256i notDigitB = lookUp(in + 32, b);
        const bool allDigitsA = _mm256_testz_si256(notDigitA, notDigitA);
        if (allDigitsA) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PackGroups(a));
            in += 32;
            out += 24;
        }
        if (!allDigitsA || !_mm256_testz_si256(notDigitB, notDigitB)) {
            return true;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PackGroups(b));
        in += 32;
        out += 24;
    }
    while (end - in >= 32 && outEnd - out >= 32) {
        __m256i a;
        const __m256i notDigit = lookUp(in, a);
        if (!_mm256_testz_si256(notDigit, notDigit)) {
            return true;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PackGroups(a));
        in += 32;
        out += 24;
    }
    return false;
}

constexpr std::array<DecodeBlocks, MaxOddBytes + 1> runsDecoders = {
    &DecodeRuns<0>, &DecodeRuns<1>, &DecodeRuns<2>};

// Encodes blocks with digitsOf, which turns six-bit values into digits.
template <typename DigitsOf>
void EncodeWith(const DigitsOf& digitsOf, const std::uint8_t*& in, const std::uint8_t* end,
                char*& out) noexcept
{
    // A block reads 16 bytes at in and 16 at in + 12, and uses the first 12 of each.
    const auto block = [&] {
        const __m256i source = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), 1);
        return digitsOf(SixBitValues(source));
    };
    // A text far larger than the caches goes past them: the CPU then need not read every line of
    // the output into the cache before it overwrites it. Those stores want 32-byte alignment,
    // which groups of four digits reach from any 4-byte aligned start; one block written in full
    // and advanced by only the groups that align the output gets there (the next block rewrites
    // the rest).
    if (end - in >= StreamingSize && reinterpret_cast<std::uintptr_t>(out) % 4 == 0) {
        const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(out) % 32;
        if (misalignment != 0) {
            const std::size_t groups = (32 - misalignment) / 4;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), block());
            in += 3 * groups;
            out += 4 * groups;
        }
        while (end - in >= 28) {
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out), block());
            in += 24;
            out += 32;
        }
        _mm_sfence();
        return;
    }
    while (end - in >= 28) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), block());
        in += 24;
        out += 32;
    }
}

void EncodeTable(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                 char*& out) noexcept
{
    EncodeTables tables{};
    for (int r = 0; r < 4; ++r) {
        tables.rows[r] = Broadcast(t.encodeRows.data() + r * 16);
    }
    EncodeWith([&](__m256i values) { return Digits(tables, values); }, in, end, out);
}

template <int Runs>
void EncodeRuns(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                char*& out) noexcept
{
    EncodeWith(RunsDigits<Runs>(t), in, end, out);
}

constexpr std::array<EncodeBlocks, MaxEncodeRuns> runsEncoders = {
    &EncodeRuns<1>, &EncodeRuns<2>, &EncodeRuns<3>, &EncodeRuns<4>};

DecodeBlocks GeneralDecoder(const KernelTables& t) noexcept
{
    if (t.hashGroups != 0) {
        return hashedDecoders[t.hashGroups - MinHashGroups];
    }
    return decoders[DecodeShape(t.decodeChainRows[0], t.decodeChainRows[1])];
}

} // namespace

bool Supported() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

void Encode(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
            char*& out) noexcept
{
    if (t.runsEncode != 0) {
        runsEncoders[t.runsEncode - 1](t, in, end, out);
    } else {
        EncodeTable(t, in, end, out);
    }
}

bool Decode(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
            std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    const DecodeBlocks general = GeneralDecoder(t);
    if (t.runsDecode == 0) {
        return general(t, in, end, out, outEnd);
    }
    // A block that holds a byte other than a digit goes to the general loop, for a stretch that
    // doubles while such blocks follow each other, as for pads in the caller.
    std::ptrdiff_t span = MinGeneralSpan;
    for (;;) {
        const std::uint8_t* resumed = in;
        if (!runsDecoders[t.runsDecode - 1](t, in, end, out, outEnd)) {
            return false;
        }
        if (in != resumed) {
            span = MinGeneralSpan;
        } else if (span < MaxGeneralSpan) {
            span *= 2;
        }
        if (general(t, in, end - in > span ? in + span : end, out, outEnd)) {
            return true;
        }
    }
}

} // namespace Tivrel::detail::avx2
