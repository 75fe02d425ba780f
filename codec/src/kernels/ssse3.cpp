// The 128-bit kernel: SSSE3 for the byte shuffles that do the table lookups, SSE4.1 for the test
// of a whole block for pads. Compiled with -mssse3 -msse4.1; this file alone.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <utility>

#include "../kernel.h"

namespace Tivrel::detail::ssse3 {
namespace {

__m128i Load(const std::uint8_t* row16)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row16));
}

// Encoding, 12 source bytes to 16 digits per block.
//
// Each group of three bytes x, y, z is spread over one 32-bit lane as the bytes y, x, z, y, so
// that the lane's low half reads x:y and its high half y:z as 16-bit numbers. The four six-bit
// values then sit at fixed bit positions and two multiplies move each to the bottom of its byte:
//
//     low half  x:y = q0 (bits 15..10) q1 (bits 9..4) ...
//     high half y:z = ... q2 (bits 11..6) q3 (bits 5..0)
__m128i SixBitValues(__m128i source)
{
    const __m128i spread = _mm_shuffle_epi8(
        source, _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    // q0 and q2 to the bottom of bytes 0 and 2 (multiply by 2^6 and 2^10, keep the high half).
    const __m128i q0q2 = _mm_mulhi_epu16(_mm_and_si128(spread, _mm_set1_epi32(0x0FC0FC00)),
                                         _mm_set1_epi32(0x04000040));
    // q1 and q3 to the bottom of bytes 1 and 3 (multiply by 2^4 and 2^8, keep the low half).
    const __m128i q1q3 = _mm_mullo_epi16(_mm_and_si128(spread, _mm_set1_epi32(0x003F03F0)),
                                         _mm_set1_epi32(0x01000010));
    return _mm_or_si128(q0q2, q1q3);
}

// The lookup of a chain row answers for every index up to the end of its row: adding 0x70 - 16s
// with saturation sets bit 7 (which makes the shuffle give 0) for every index past row s, and
// leaves the low four bits alone.
template <int Row>
__m128i ChainIndex(__m128i index)
{
    if constexpr (Row == 7) {
        return index;
    } else {
        return _mm_adds_epu8(index, _mm_set1_epi8(static_cast<char>(0x70 - 16 * Row)));
    }
}

struct EncodeTables {
    __m128i rows[4];
};

__m128i Digits(const EncodeTables& t, __m128i values)
{
    // Values are below 64, so the last row needs no index of its own.
    __m128i digits = _mm_shuffle_epi8(t.rows[3], values);
    digits = _mm_xor_si128(digits, _mm_shuffle_epi8(t.rows[0], ChainIndex<0>(values)));
    digits = _mm_xor_si128(digits, _mm_shuffle_epi8(t.rows[1], ChainIndex<1>(values)));
    digits = _mm_xor_si128(digits, _mm_shuffle_epi8(t.rows[2], ChainIndex<2>(values)));
    return digits;
}

// Decoding, 16 characters to 12 bytes per block.
template <int Rows>
struct Chain {
    __m128i base;
    __m128i rows[Rows > 0 ? Rows : 1];
};

template <int Rows>
Chain<Rows> LoadChain(const KernelTables& t, int chain)
{
    Chain<Rows> c{};
    c.base = _mm_set1_epi8(static_cast<char>(t.decodeBase[chain]));
    for (int s = 0; s < Rows; ++s) {
        c.rows[s] = Load(t.decodeRows.data() + (chain * 8 + s) * 16);
    }
    return c;
}

template <int Rows>
__m128i LookUp(const Chain<Rows>& c, __m128i chars)
{
    if constexpr (Rows == 0) {
        return _mm_setzero_si128();
    } else {
        // Row s wants the index plus 16 * (7 - s). Going down from the chain's last row, each row
        // adds 16 to the previous row's index (saturating adds add up), so one constant serves all.
        const __m128i step = _mm_set1_epi8(0x10);
        __m128i index = _mm_sub_epi8(chars, c.base);
        if constexpr (Rows < 8) {
            index = _mm_adds_epu8(index, _mm_set1_epi8(static_cast<char>(16 * (8 - Rows))));
        }
        __m128i values = _mm_shuffle_epi8(c.rows[Rows - 1], index);
        for (int s = Rows - 2; s >= 0; --s) {
            index = _mm_adds_epu8(index, step);
            values = _mm_xor_si128(values, _mm_shuffle_epi8(c.rows[s], index));
        }
        return values;
    }
}

// Joins four six-bit values a, b, c, d per 32-bit lane into the three bytes they stand for.
__m128i PackGroups(__m128i values)
{
    // a:b and c:d as 12-bit numbers, then a:b:c:d as one 24-bit number per lane.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    return _mm_shuffle_epi8(
        groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

// The loop every decode shares: look a block up, stop in front of it if it holds a pad, else
// join and store it. Each block stores 16 bytes, of which the next block overwrites the last 4.
template <typename LookUpBlock>
bool DecodeWith(const LookUpBlock& lookUp, const std::uint8_t*& in, const std::uint8_t* end,
                std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    const __m128i padBit = _mm_set1_epi8(0x40);
    // Two blocks per turn, so that the second block's lookups overlap the first one's test and
    // store.
    while (end - in >= 32 && outEnd - out >= 28) {
        const __m128i a = lookUp(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
        const __m128i b = lookUp(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)));
        const bool padInA = !_mm_testz_si128(a, padBit);
        if (!padInA) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PackGroups(a));
            in += 16;
            out += 12;
        }
        if (padInA || !_mm_testz_si128(b, padBit)) {
            return true;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PackGroups(b));
        in += 16;
        out += 12;
    }
    while (end - in >= 16 && outEnd - out >= 16) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i values = lookUp(chars);
        // Only the pad has the value 64; every other byte, foreign ones included, is below it.
        if (!_mm_testz_si128(values, padBit)) {
            return true;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PackGroups(values));
        in += 16;
        out += 12;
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
        [&](__m128i chars) { return _mm_or_si128(LookUp(first, chars), LookUp(second, chars)); },
        in, end, out, outEnd);
}

// The hashed lookup: a byte XOR its row's move gives its group (high nibble) and slot (low
// nibble); the groups form a chain like the rows above, and a slot's value counts only when its
// tag is that of the byte's row.
template <int Groups>
bool DecodeHashed(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                  std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    const __m128i moves = Load(t.hashRowMoves.data());
    const __m128i tags = Load(t.hashRowTags.data());
    __m128i values[Groups];
    for (int g = 0; g < Groups; ++g) {
        values[g] = Load(t.hashValues.data() + g * 16);
    }
    const __m128i pad = _mm_set1_epi8(static_cast<char>(t.hashPad));
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    const __m128i tagBits = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i padValue = _mm_set1_epi8(0x40);
    const __m128i step = _mm_set1_epi8(0x10);
    return DecodeWith(
        [&](__m128i chars) {
            const __m128i rows = _mm_and_si128(_mm_srli_epi16(chars, 4), lowNibble);
            __m128i index = _mm_xor_si128(chars, _mm_shuffle_epi8(moves, rows));
            if constexpr (Groups < 8) {
                const auto skip = static_cast<char>(16 * (8 - Groups));
                index = _mm_adds_epu8(index, _mm_set1_epi8(skip));
            }
            __m128i found = _mm_shuffle_epi8(values[Groups - 1], index);
            for (int g = Groups - 2; g >= 0; --g) {
                index = _mm_adds_epu8(index, step);
                found = _mm_xor_si128(found, _mm_shuffle_epi8(values[g], index));
            }
            // With the row's own tag XORed away, a value counts only if no tag bit is left.
            found = _mm_xor_si128(found, _mm_shuffle_epi8(tags, rows));
            const __m128i ownRow =
                _mm_cmpeq_epi8(_mm_and_si128(found, tagBits), _mm_setzero_si128());
            return _mm_or_si128(_mm_and_si128(found, ownRow),
                                _mm_and_si128(_mm_cmpeq_epi8(chars, pad), padValue));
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
        : beforeSplit(_mm_set1_epi8(static_cast<char>(t.runsSplit - 1))),
          offsets(Load(t.runsOffsets.data()))
    {
        for (int i = 0; i + 1 < Runs; ++i) {
            beforeStart[i] = _mm_set1_epi8(static_cast<char>(t.runsStarts[i] - 1));
        }
    }

    __m128i operator()(__m128i values) const
    {
        // From the split on, the saturating subtract numbers the values 1, 2, ...; each run start
        // a value has reached adds one (a true compare is -1).
        __m128i index = _mm_subs_epu8(values, beforeSplit);
        for (int i = 0; i + 1 < Runs; ++i) {
            index = _mm_sub_epi8(index, _mm_cmpgt_epi8(values, beforeStart[i]));
        }
        return _mm_add_epi8(values, _mm_shuffle_epi8(offsets, index));
    }

    __m128i beforeSplit;
    __m128i offsets;
    __m128i beforeStart[Runs > 1 ? Runs - 1 : 1]{};
};

// Decodes optimistically while every byte of a block is a digit; returns true in front of the
// first block that holds any other byte, false when it ran out of room.
template <int OddBytes>
bool DecodeRuns(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                std::uint8_t*& out, const std::uint8_t* outEnd) noexcept
{
    const __m128i lowMasks = Load(t.runsLowMasks.data());
    const __m128i rowMasks = Load(t.runsRowMasks.data());
    const __m128i rowOffsets = Load(t.runsRowOffsets.data());
    __m128i oddBytes[OddBytes > 0 ? OddBytes : 1];
    __m128i oddFixes[OddBytes > 0 ? OddBytes : 1];
    for (int k = 0; k < OddBytes; ++k) {
        oddBytes[k] = _mm_set1_epi8(static_cast<char>(t.runsOddBytes[k]));
        oddFixes[k] = _mm_set1_epi8(static_cast<char>(t.runsOddFixes[k]));
    }
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    // Sets values and returns the lanes that hold no digit.
    const auto lookUp = [&](const std::uint8_t* at, __m128i& values) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i lows = _mm_and_si128(chars, lowNibble);
        const __m128i rows = _mm_and_si128(_mm_srli_epi16(chars, 4), lowNibble);
        const __m128i digit = _mm_and_si128(_mm_shuffle_epi8(lowMasks, lows),
                                               _mm_shuffle_epi8(rowMasks, rows));
        values = _mm_add_epi8(chars, _mm_shuffle_epi8(rowOffsets, rows));
        for (int k = 0; k < OddBytes; ++k) {
            values = _mm_add_epi8(
                values, _mm_and_si128(_mm_cmpeq_epi8(chars, oddBytes[k]), oddFixes[k]));
        }
        return _mm_cmpeq_epi8(digit, _mm_setzero_si128());
    };
    while (end - in >= 32 && outEnd - out >= 28) {
        __m128i a;
        __m128i b;
        const __m128i notDigitA = lookUp(in, a);
        const __m128i notDigitB = lookUp(in + 16, b);
        const bool allDigitsA = _mm_testz_si128(notDigitA, notDigitA);
        if (allDigitsA) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PackGroups(a));
            in += 16;
            out += 12;
        }
        if (!allDigitsA || !_mm_testz_si128(notDigitB, notDigitB)) {
            return true;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PackGroups(b));
        in += 16;
        out += 12;
    }
    while (end - in >= 16 && outEnd - out >= 16) {
        __m128i a;
        const __m128i notDigit = lookUp(in, a);
        if (!_mm_testz_si128(notDigit, notDigit)) {
            return true;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PackGroups(a));
        in += 16;
        out += 12;
    }
    return false;
}

constexpr std::array<DecodeBlocks, MaxOddBytes + 1> runsDecoders = {
    &DecodeRuns<0>, &DecodeRuns<1>, &DecodeRuns<2>};

// Encodes blocks with digitsOf, which turns six-bit values into digits. A block reads 16 bytes
// and uses 12 of them.
template <typename DigitsOf>
void EncodeWith(const DigitsOf& digitsOf, const std::uint8_t*& in, const std::uint8_t* end,
                char*& out) noexcept
{
    while (end - in >= 16) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), digitsOf(SixBitValues(source)));
        in += 12;
        out += 16;
    }
}

void EncodeTable(const KernelTables& t, const std::uint8_t*& in, const std::uint8_t* end,
                 char*& out) noexcept
{
    EncodeTables tables{};
    for (int r = 0; r < 4; ++r) {
        tables.rows[r] = Load(t.encodeRows.data() + r * 16);
    }
    EncodeWith([&](__m128i values) { return Digits(tables, values); }, in, end, out);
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
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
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

} // namespace Tivrel::detail::ssse3
