// SPDX-License-Identifier: MIT
// The streaming coders against whole-text Encode and Decode and the oracle: every way of cutting
// short texts in one or two places, random cuts of long ones, over every named key and kernel.
#include <tivrel/kernels.h>
#include <tivrel/stream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "first_difference.h"
#include "oracle.h"
#include "test_keys.h"

namespace {

using Tivrel::Codec;
using Tivrel::Decoder;
using Tivrel::Encoder;

// Cut positions, ascending, each at most the text's size; the pieces run between them.
using Cuts = std::vector<std::size_t>;

// Hands whole to coder in the pieces that cuts make, each into a buffer of exactly the room that
// MaxUpdateSize promises (so that AddressSanitizer sees any write past it), then finishes.
template <typename Coder>
std::string InPieces(Coder& coder, std::string_view whole, const Cuts& cuts)
{
    std::string result;
    std::size_t start = 0;
    auto feed = [&](std::size_t end) {
        const std::string_view piece = whole.substr(start, end - start);
        std::vector<char> out(Coder::MaxUpdateSize(piece.size()));
        const std::size_t written = coder.Update(piece, out.data());
        EXPECT_LE(written, out.size());
        result.append(out.data(), written);
        start = end;
    };
    for (const std::size_t cut : cuts) {
        feed(cut);
    }
    feed(whole.size());
    std::vector<char> last(Coder::MaxFinishSize);
    const std::size_t written = coder.Finish(last.data());
    EXPECT_LE(written, last.size());
    result.append(last.data(), written);
    return result;
}

// Every way of cutting a text of size characters in one place, and in two.
std::vector<Cuts> EveryOneAndTwoCuts(std::size_t size)
{
    std::vector<Cuts> all;
    for (std::size_t i = 0; i <= size; ++i) {
        all.push_back({i});
        for (std::size_t j = i; j <= size; ++j) {
            all.push_back({i, j});
        }
    }
    return all;
}

// Random cuts of a text of size characters: many small pieces, empty ones among them, and a few
// long ones that the kernels' loops take.
Cuts RandomCuts(std::size_t size, std::mt19937& rng)
{
    Cuts cuts;
    std::size_t at = 0;
    while (true) {
        const unsigned kind = rng() % 8;
        const std::size_t step = kind == 0 ? 0 : kind < 6 ? rng() % 9 : rng() % 3000;
        at += step;
        if (at > size) {
            return cuts;
        }
        cuts.push_back(at);
    }
}

class StreamTest : public testing::TestWithParam<std::tuple<TestKeys::Named, std::string_view>> {
protected:
    const std::string& key() const { return std::get<0>(GetParam()).key; }
    Codec codec{key(), std::get<1>(GetParam())};

    std::string RandomBytes(std::size_t size, std::mt19937& rng) const
    {
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(rng());
        }
        return bytes;
    }

    // A text that meets every reading rule: mostly digits, with pads in any slot and characters
    // that are not in the key.
    std::string RandomText(std::size_t size, std::mt19937& rng) const
    {
        std::string text(size, '\0');
        for (char& c : text) {
            const unsigned roll = rng() % 16;
            c = roll == 0  ? codec.ForeignByte()
                : roll < 4 ? codec.DigitOf(Tivrel::PadValue)
                           : codec.DigitOf(rng() % 64);
        }
        return text;
    }
};

INSTANTIATE_TEST_SUITE_P(Keys, StreamTest,
                         testing::Combine(testing::ValuesIn(TestKeys::All()),
                                          testing::ValuesIn(Tivrel::SupportedKernels())),
                         [](const auto& testInfo) {
                             return std::get<0>(testInfo.param).name + "_"
                                    + std::string(std::get<1>(testInfo.param));
                         });

TEST_P(StreamTest, EncodesEveryCutOfShortSourcesAsTheWhole)
{
    std::mt19937 rng(1);
    Encoder encoder(codec);
    for (std::size_t size = 0; size <= 13; ++size) {
        const std::string source = RandomBytes(size, rng);
        const std::string expected = Oracle::Encode(key(), source);
        ASSERT_EQ(codec.Encode(source), expected);
        for (const Cuts& cuts : EveryOneAndTwoCuts(size)) {
            ASSERT_EQ(InPieces(encoder, source, cuts), expected)
                << "size " << size << ", cuts " << testing::PrintToString(cuts);
        }
    }
}

TEST_P(StreamTest, DecodesEveryCutOfShortTextsAsTheWhole)
{
    std::mt19937 rng(2);
    Decoder decoder(codec);
    for (std::size_t size = 0; size <= 13; ++size) {
        for (int sample = 0; sample < 12; ++sample) {
            const std::string text = RandomText(size, rng);
            const std::string expected = Oracle::Decode(key(), text);
            ASSERT_EQ(codec.Decode(text), expected);
            for (const Cuts& cuts : EveryOneAndTwoCuts(size)) {
                ASSERT_EQ(InPieces(decoder, text, cuts), expected)
                    << "text " << testing::PrintToString(text) << ", cuts "
                    << testing::PrintToString(cuts);
            }
        }
    }
}

// The cases that a coder keeping groups apart could get wrong one by one: a pad in each slot of
// a group that a cut splits, and tails of one, two and three characters after whole groups.
TEST_P(StreamTest, DecodesPadsAndTailsThatCutsSplitAsTheWhole)
{
    Decoder decoder(codec);
    const std::string digits = {codec.DigitOf(12), codec.DigitOf(34), codec.DigitOf(56),
                                codec.DigitOf(7)};
    const char pad = codec.DigitOf(Tivrel::PadValue);
    for (std::size_t tail = 0; tail < 4; ++tail) {
        for (std::size_t slot = 0; slot < 8; ++slot) {
            std::string text = digits + digits + digits.substr(0, tail);
            text[slot] = pad;
            const std::string expected = Oracle::Decode(key(), text);
            for (const Cuts& cuts : EveryOneAndTwoCuts(text.size())) {
                ASSERT_EQ(InPieces(decoder, text, cuts), expected)
                    << "text " << testing::PrintToString(text) << ", cuts "
                    << testing::PrintToString(cuts);
            }
        }
    }
}

TEST_P(StreamTest, CodesRandomCutsOfLongTextsAsTheWhole)
{
    std::mt19937 rng(3);
    Encoder encoder(codec);
    Decoder decoder(codec);
    for (const std::size_t size : {std::size_t{4099}, std::size_t{70001}}) {
        const std::string source = RandomBytes(size, rng);
        const std::string encoded = codec.Encode(source);
        const std::string text = RandomText(size, rng);
        const std::string decoded = codec.Decode(text);
        ASSERT_EQ(FirstDifference(decoded, Oracle::Decode(key(), text)), std::string_view::npos);
        for (int sample = 0; sample < 8; ++sample) {
            ASSERT_EQ(
                FirstDifference(InPieces(encoder, source, RandomCuts(source.size(), rng)), encoded),
                std::string_view::npos)
                << "encoding " << size << " bytes";
            ASSERT_EQ(FirstDifference(InPieces(decoder, encoded, RandomCuts(encoded.size(), rng)),
                                      source),
                      std::string_view::npos)
                << "decoding the encoding of " << size << " bytes";
            ASSERT_EQ(
                FirstDifference(InPieces(decoder, text, RandomCuts(text.size(), rng)), decoded),
                std::string_view::npos)
                << "decoding " << size << " characters";
        }
    }
}

// A coder shares its codec's tables, so it keeps working when that Codec is gone.
TEST(Stream, CodersOutliveTheirCodec)
{
    auto codec = std::make_unique<Codec>(TestKeys::Rfc4648);
    Encoder encoder(*codec);
    Decoder decoder(*codec);
    codec.reset();
    EXPECT_EQ(InPieces(encoder, "foobar", {1, 5}), "Zm9vYmFy");
    EXPECT_EQ(InPieces(decoder, "Zm9vYg==", {3}), "foob");
}

// The room a piece needs depends on what the coder holds; these are the largest cases, which the
// promised sizes must cover exactly.
TEST(Stream, MaxSizesCoverTheFullestCases)
{
    const Codec codec(TestKeys::Rfc4648);
    Encoder encoder(codec);
    char out[8];
    ASSERT_EQ(encoder.Update("ab", out), 0u);
    EXPECT_EQ(encoder.Update("c", out), Encoder::MaxUpdateSize(1));
    ASSERT_EQ(encoder.Update("ab", out), 0u);
    EXPECT_EQ(encoder.Update("cdef", out), Encoder::MaxUpdateSize(4));
    EXPECT_EQ(encoder.Update("x", out), 0u);
    EXPECT_EQ(encoder.Finish(out), Encoder::MaxFinishSize);

    Decoder decoder(codec);
    ASSERT_EQ(decoder.Update("Zm9", out), 0u);
    EXPECT_EQ(decoder.Update("v", out), Decoder::MaxUpdateSize(1));
    ASSERT_EQ(decoder.Update("Zm9", out), 0u);
    EXPECT_EQ(decoder.Update("vYmFy", out), Decoder::MaxUpdateSize(5));
    EXPECT_EQ(decoder.Update("Zm9", out), 0u);
    EXPECT_EQ(decoder.Finish(out), Decoder::MaxFinishSize);
}

} // namespace
