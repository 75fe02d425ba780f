// SPDX-License-Identifier: MIT
// The vector kernels against the plain one and the oracle where their loops have edges: every
// alignment, every length around the block sizes, a pad at every position of a block, and keys
// whose bytes fill the 256-entry value table in every pattern of rows the kernels' chains cover.
#include <tivrel/codec.h>
#include <tivrel/kernels.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "first_difference.h"
#include "guarded_bytes.h"
#include "oracle.h"
#include "test_keys.h"

namespace {

using Tivrel::Codec;

// A key of 65 distinct bytes drawn only from the rows of 16 byte values that rows names (bit r
// for the bytes 16r to 16r + 15), with at least one byte from each of them.
std::string KeyOverRows(unsigned rows, std::mt19937& rng)
{
    std::vector<unsigned char> first;
    std::vector<unsigned char> rest;
    for (unsigned r = 0; r < 16; ++r) {
        if ((rows >> r & 1u) == 0) {
            continue;
        }
        std::vector<unsigned char> row(16);
        std::iota(row.begin(), row.end(), static_cast<unsigned char>(r * 16));
        std::shuffle(row.begin(), row.end(), rng);
        first.push_back(row[0]);
        rest.insert(rest.end(), row.begin() + 1, row.end());
    }
    std::shuffle(rest.begin(), rest.end(), rng);
    first.insert(first.end(), rest.begin(), rest.end());
    std::string key(first.begin(), first.begin() + Tivrel::KeySize);
    std::shuffle(key.begin(), key.end(), rng);
    return key;
}

// Runs of consecutive bytes, each from its first byte on, then the rest of the key as it stands.
std::string FromRuns(std::initializer_list<std::pair<int, int>> runs, const std::string& rest)
{
    std::string key;
    for (const auto& [first, count] : runs) {
        for (int i = 0; i < count; ++i) {
            key += static_cast<char>(first + i);
        }
    }
    return key + rest;
}

// A key of four runs, one of bytes >= 0x80, and two digits whose offsets differ from those of
// the other digits in their rows.
std::string FourRunsTwoOddBytes()
{
    return FromRuns({{0x41, 20}, {0x61, 20}, {0x30, 10}, {0xC0, 12}}, "X?~");
}

// Runs from NUL on, with a digit whose offset differs from that of its row: row 0 holds digits,
// so the odd digit cannot take row 0's offset.
std::string RowZeroAndOddByte()
{
    return FromRuns({{0x00, 16}, {0x41, 26}, {0x61, 20}}, "z0~");
}

// Three runs whose first one has an entry per value in the encoding table, as the built-in key's
// ten digits do, at the edges of that: the longest first run that fits (14 values, with the
// third run up to the last value), one value more, which the compares for the run starts take
// instead, and a second run of a single value.
std::vector<TestKeys::Named> ShortFirstRuns()
{
    return {
        {"FirstRunOf14", FromRuns({{0x30, 14}, {0x61, 24}, {0x41, 26}}, "#")},
        {"FirstRunOf15", FromRuns({{0x30, 15}, {0x61, 23}, {0x41, 26}}, "#")},
        {"SecondRunOf1", FromRuns({{0x30, 10}, {0x61, 1}, {0x80, 53}}, "#")},
    };
}

// The named keys plus keys of few runs (such as crypt's alphabet), keys over many patterns of
// rows: runs of 5 to 16 rows from several starts (some wrapping past the last row), rows spread
// out with gaps, and keys drawn from all 256 bytes.
std::vector<TestKeys::Named> Keys()
{
    std::vector<TestKeys::Named> keys = TestKeys::All();
    keys.push_back({"Crypt", "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-"});
    keys.push_back({"FourRunsTwoOddBytes", FourRunsTwoOddBytes()});
    keys.push_back({"RowZeroAndOddByte", RowZeroAndOddByte()});
    for (TestKeys::Named& named : ShortFirstRuns()) {
        keys.push_back(std::move(named));
    }
    // One run that wraps from 0xFF to NUL.
    keys.push_back({"RunPastFF", TestKeys::Run(0xD0)});
    std::mt19937 rng(4);
    for (unsigned count = 5; count <= 16; ++count) {
        for (const unsigned start : {0u, 3u, 9u, 13u}) {
            unsigned rows = 0;
            for (unsigned s = 0; s < count; ++s) {
                rows |= 1u << ((start + s) % 16);
            }
            keys.push_back({"Rows" + std::to_string(count) + "From" + std::to_string(start),
                            KeyOverRows(rows, rng)});
        }
    }
    for (const unsigned rows : {0x5555u, 0xAAAAu, 0x8421u | 0x1248u, 0x8001u | 0x0F00u,
                                0x0101u | 0x0808u | 0x4000u, (0x00FFu ^ 0x0010u) | 0x8000u}) {
        keys.push_back({"Spread" + std::to_string(rows), KeyOverRows(rows, rng)});
    }
    for (int i = 0; i < 3; ++i) {
        keys.push_back({"Random" + std::to_string(i), TestKeys::Random(rng)});
    }
    return keys;
}

class KernelTest : public testing::TestWithParam<std::tuple<TestKeys::Named, std::string_view>> {
protected:
    const std::string& key() const { return std::get<0>(GetParam()).key; }
    Codec codec{key(), std::get<1>(GetParam())};
    Codec plain{key(), "plain"};
    std::mt19937 rng{1234};

    static constexpr std::size_t Guard = 64;
    static constexpr char GuardByte = '\x5A';

    // Runs one conversion on a copy of input placed at inOffset in a buffer of its exact size and
    // writing at outOffset, and checks that not one byte was written past capacity.
    template <typename Convert>
    std::string Run(Convert convert, std::string_view input, std::size_t capacity,
                    std::size_t inOffset, std::size_t outOffset)
    {
        const auto inBuffer = std::make_unique<char[]>(inOffset + input.size());
        std::copy(input.begin(), input.end(), inBuffer.get() + inOffset);
        std::string outBuffer(outOffset + capacity + Guard, GuardByte);
        const std::size_t written =
            convert(std::string_view(inBuffer.get() + inOffset, input.size()),
                    outBuffer.data() + outOffset);
        EXPECT_LE(written, capacity);
        EXPECT_EQ(outBuffer.substr(outOffset + capacity), std::string(Guard, GuardByte))
            << "wrote past capacity for " << input.size() << " bytes";
        return outBuffer.substr(outOffset, written);
    }

    std::string Encode(std::string_view source, std::size_t inOffset = 0, std::size_t outOffset = 0)
    {
        return Run([&](std::string_view in, char* out) { return codec.EncodeInto(in, out); },
                   source, Codec::EncodedSize(source.size()), inOffset, outOffset);
    }

    std::string Decode(std::string_view text, std::size_t inOffset = 0, std::size_t outOffset = 0)
    {
        return Run([&](std::string_view in, char* out) { return codec.DecodeInto(in, out); }, text,
                   Codec::MaxDecodedSize(text.size()), inOffset, outOffset);
    }

    std::string RandomBytes(std::size_t length)
    {
        std::string s(length, '\0');
        for (auto& c : s) {
            c = static_cast<char>(rng());
        }
        return s;
    }

    // A text of key digits with, at the given rate, foreign bytes among them.
    std::string RandomText(std::size_t length, unsigned foreignPerMille = 0)
    {
        std::string s(length, '\0');
        for (auto& c : s) {
            c = rng() % 1000 < foreignPerMille ? codec.ForeignByte() : key()[rng() % 64];
        }
        return s;
    }
};

INSTANTIATE_TEST_SUITE_P(Keys, KernelTest,
                         testing::Combine(testing::ValuesIn(Keys()),
                                          testing::ValuesIn(Tivrel::SupportedKernels())),
                         [](const auto& testInfo) {
                             return std::get<0>(testInfo.param).name + "_"
                                    + std::string(std::get<1>(testInfo.param));
                         });

// Lengths 0 to 200 cross every block size of the kernels (12 and 24 source bytes, 16 and 32
// characters) and the plain step after a pad (64 characters) several times over.
constexpr std::size_t MaxLength = 200;

TEST_P(KernelTest, EncodesEveryLengthAtEveryOffsetLikeThePlainKernel)
{
    for (std::size_t length = 0; length <= MaxLength; ++length) {
        const std::string source = RandomBytes(length);
        const std::string expected = plain.Encode(source);
        ASSERT_EQ(Encode(source), Oracle::Encode(key(), source)) << length;
        for (std::size_t offset = 1; offset < 64; ++offset) {
            ASSERT_EQ(Encode(source, offset, (offset * 7) % 64), expected)
                << "length " << length << " offset " << offset;
        }
    }
}

TEST_P(KernelTest, DecodesEveryLengthAtEveryOffsetLikeThePlainKernel)
{
    for (std::size_t length = 0; length <= MaxLength; ++length) {
        for (const unsigned foreign : {0u, 20u}) {
            const std::string text = RandomText(length, foreign);
            const std::string expected = plain.Decode(text);
            ASSERT_EQ(Decode(text), Oracle::Decode(key(), text)) << length;
            for (std::size_t offset = 1; offset < 64; ++offset) {
                ASSERT_EQ(Decode(text, offset, (offset * 5) % 64), expected)
                    << "length " << length << " offset " << offset;
            }
        }
    }
}

// Encodings end in one or two pads two times in three, and the kernels take that last group too;
// a tail of digits after it, as in a concatenation cut short, must still go by the plain rules.
TEST_P(KernelTest, DecodesEveryEncodingAndWhatFollowsItLikeTheOracle)
{
    for (std::size_t length = 0; length <= MaxLength; ++length) {
        const std::string source = RandomBytes(length);
        const std::string encoded = plain.Encode(source);
        for (const std::size_t tail : {0u, 1u, 3u, 6u}) {
            const std::string text = encoded + RandomText(tail);
            const std::string expected = Oracle::Decode(key(), text);
            ASSERT_EQ(expected.substr(0, length), source);
            for (std::size_t offset = 0; offset < 64; offset += 9) {
                ASSERT_EQ(Decode(text, offset, (offset * 5) % 64), expected)
                    << "length " << length << " tail " << tail << " offset " << offset;
            }
        }
    }
}

// Every block that reads in front of where it starts, or past its last group, stays within the
// input: flush against an inaccessible page, a read outside faults. The lengths from 400 to 700
// cross the size from which a kernel moves to wider blocks; those from 4000 to 4200 take the
// loops for long sources in and out with every leftover and both parities of their blocks.
TEST_P(KernelTest, ReadsNothingInFrontOfItsInputOrPastIt)
{
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= MaxLength; ++length) {
        lengths.push_back(length);
    }
    for (const auto& [first, last] : {std::pair{400u, 700u}, std::pair{4000u, 4200u}}) {
        for (std::size_t length = first; length <= last; ++length) {
            lengths.push_back(length);
        }
    }
    lengths.push_back(65536 + 7);
    GuardedBytes memory(Codec::EncodedSize(lengths.back()));
    std::string out(memory.Capacity(), '\0');
    for (const std::size_t length : lengths) {
        const std::string source = RandomBytes(length);
        const std::string encoded = plain.Encode(source);
        for (const bool atEnd : {false, true}) {
            const std::string_view in = atEnd ? memory.AtEnd(source) : memory.AtStart(source);
            ASSERT_EQ(std::string_view(out.data(), codec.EncodeInto(in, out.data())), encoded)
                << "length " << length << (atEnd ? " at the end" : " at the start");
            const std::string_view text = atEnd ? memory.AtEnd(encoded) : memory.AtStart(encoded);
            ASSERT_EQ(std::string_view(out.data(), codec.DecodeInto(text, out.data())), source)
                << "length " << length << (atEnd ? " at the end" : " at the start");
        }
    }
}

TEST_P(KernelTest, RoundTripsLongSources)
{
    for (const std::size_t length : {1000u, 4096u, 65536u + 7}) {
        const std::string source = RandomBytes(length);
        const std::string encoded = Encode(source);
        ASSERT_EQ(encoded, plain.Encode(source));
        ASSERT_EQ(Decode(encoded), source);
    }
}

// A pad at each position of the first blocks and again past the plain step after a pad: the
// output shifts by the bytes the pad withholds, and the vector loop must resume in step. The text
// is long enough for the widest blocks, and the positions cover several turns of a loop that
// tests four of them at once.
TEST_P(KernelTest, DecodesAPadAtEveryPositionOfABlock)
{
    const std::string base = RandomText(1400);
    const char pad = key()[Tivrel::PadValue];
    for (std::size_t p = 0; p < 600; ++p) {
        std::string text = base;
        text[p] = pad;
        ASSERT_EQ(Decode(text), Oracle::Decode(key(), text)) << "pad at " << p;
        text[p + 100 + p % 7] = pad;
        ASSERT_EQ(Decode(text), Oracle::Decode(key(), text)) << "pads at " << p << " and later";
    }
    // A pad in the last characters the vector loop could still take, with narrow and with wide
    // blocks.
    for (const auto& [first, last] : {std::pair{30u, 110u}, std::pair{480u, 620u}}) {
        for (std::size_t length = first; length < last; ++length) {
            for (std::size_t back = 1; back <= 20 && back <= length; ++back) {
                std::string text = base.substr(0, length);
                text[length - back] = pad;
                ASSERT_EQ(Decode(text), Oracle::Decode(key(), text)) << length << " " << back;
            }
        }
    }
}

TEST_P(KernelTest, DecodesTextsDenseWithPads)
{
    const char pad = key()[Tivrel::PadValue];
    for (const std::size_t every : {1u, 2u, 3u, 4u, 5u, 16u, 17u, 31u, 64u}) {
        std::string text = RandomText(1500);
        for (std::size_t i = 0; i < text.size(); i += every) {
            text[i] = pad;
        }
        ASSERT_EQ(Decode(text), Oracle::Decode(key(), text)) << "a pad every " << every;
    }
    // Long stretches dense with pads between stretches without any, so that the decoder reads
    // ever longer stretches by the plain rules and still returns to the vector loop in step.
    std::string text;
    for (const std::size_t stretch : {20000u, 333u, 9000u, 5u, 40000u, 1000u}) {
        std::string dense = RandomText(stretch);
        for (std::size_t i = 2; i < dense.size(); i += 16) {
            dense[i] = pad;
        }
        text += dense + RandomText(777);
    }
    ASSERT_EQ(Decode(text), plain.Decode(text));
}

TEST_P(KernelTest, DecodesATextOfOnlyForeignBytes)
{
    std::string foreign;
    for (unsigned b = 0; b < 256; ++b) {
        if (key().find(static_cast<char>(b)) == std::string::npos) {
            foreign += static_cast<char>(b);
        }
    }
    std::string text;
    while (text.size() < 1000) {
        text += foreign;
    }
    EXPECT_EQ(Decode(text), std::string(Codec::MaxDecodedSize(text.size()), '\0'));

    // Long stretches with a foreign byte in every block between clean ones: a fast path that
    // trusts the digits gives such stretches to the general tables, for ever longer spans, and
    // must take over again in step.
    text.clear();
    for (const std::size_t stretch : {30000u, 100u, 7000u, 3u, 50000u}) {
        std::string mixed = RandomText(stretch);
        for (std::size_t i = 5; i < mixed.size(); i += 29) {
            mixed[i] = foreign[i % foreign.size()];
        }
        text += mixed + RandomText(999);
    }
    EXPECT_EQ(Decode(text), plain.Decode(text));
}

// Every byte value in every position of a block, so that bytes of every row, those >= 0x80 and
// NUL included, meet the lookup in every lane.
TEST_P(KernelTest, DecodesTextsOfAllByteValuesLikeTheOracle)
{
    for (const std::size_t length : {256u, 1000u, 3001u}) {
        for (int round = 0; round < 4; ++round) {
            const std::string text = RandomBytes(length);
            ASSERT_EQ(Decode(text), Oracle::Decode(key(), text)) << length;
        }
    }
    std::string everyByte(256 * 3, '\0');
    for (std::size_t i = 0; i < everyByte.size(); ++i) {
        everyByte[i] = static_cast<char>(i * 7 / 3);
    }
    EXPECT_EQ(Decode(everyByte), Oracle::Decode(key(), everyByte));
}

} // namespace

namespace {

// Sources of many megabytes take another store path, whose start depends on the output's
// alignment; every kernel must still write exactly the plain kernel's text.
TEST(KernelLargeInput, EncodesAtEveryOutputAlignmentLikeThePlainKernel)
{
    std::mt19937 rng(16);
    std::string source((std::size_t{17} << 20) + 2, '\0');
    for (auto& c : source) {
        c = static_cast<char>(rng());
    }
    const Codec plain(Tivrel::DefaultKey, "plain");
    const std::string expected = plain.Encode(source);
    for (const auto& kernel : Tivrel::SupportedKernels()) {
        const Codec codec(Tivrel::DefaultKey, kernel);
        std::string out(expected.size() + 64, '\0');
        for (const std::size_t offset : {0u, 1u, 4u, 12u, 28u, 32u}) {
            const std::size_t shift =
                (offset + 64 - reinterpret_cast<std::uintptr_t>(out.data()) % 32) % 32;
            ASSERT_EQ(codec.EncodeInto(source, out.data() + shift), expected.size());
            // Megabytes of text would take minutes to print: a failure names where they part.
            ASSERT_EQ(
                FirstDifference(std::string_view(out.data() + shift, expected.size()), expected),
                std::string_view::npos)
                << kernel << " writing at " << offset
                << " past a 32-byte boundary, first difference at that offset";
            const std::string decoded =
                codec.Decode(std::string_view(out.data() + shift, expected.size()));
            ASSERT_EQ(FirstDifference(decoded, source), std::string_view::npos)
                << kernel << " decoding, first difference at that offset";
        }
    }
}

// Texts of megabytes take another store path too, which first decodes as many groups as bring
// the output to an alignment of its own: at every output offset, and with a pad or a byte foreign
// to the key in those first groups or further on, every kernel must write the plain kernel's bytes.
TEST(KernelLargeInput, DecodesAtEveryOutputAlignmentLikeThePlainKernel)
{
    std::mt19937 rng(17);
    std::string source((std::size_t{3} << 19) + 1, '\0');
    for (auto& c : source) {
        c = static_cast<char>(rng());
    }
    for (const std::string& key :
         {std::string(Tivrel::DefaultKey), TestKeys::HighBytes(), TestKeys::Random(rng)}) {
        const Codec plain(key, "plain");
        const std::string encoded = plain.Encode(source);
        std::vector<std::string> texts = {encoded};
        for (const std::size_t at : {100u, 250u, 300001u}) {
            for (const char c : {key[Tivrel::PadValue], plain.ForeignByte(), '\x80', '\x7F'}) {
                std::string text = encoded;
                text[at] = c;
                texts.push_back(text);
            }
        }
        for (const auto& kernel : Tivrel::SupportedKernels()) {
            const Codec codec(key, kernel);
            std::string out(Codec::MaxDecodedSize(encoded.size()) + 64, '\0');
            for (std::size_t t = 0; t < texts.size(); ++t) {
                const std::string expected = plain.Decode(texts[t]);
                for (std::size_t offset = t == 0 ? 0 : 13 * t % 64; offset < 64;
                     offset += t == 0 ? 1 : 64) {
                    const std::size_t size = codec.DecodeInto(texts[t], out.data() + offset);
                    ASSERT_EQ(
                        FirstDifference(std::string_view(out.data() + offset, size), expected),
                        std::string_view::npos)
                        << kernel << " text " << t << " at offset " << offset
                        << ", first difference at that offset";
                }
            }
        }
    }
}

} // namespace
