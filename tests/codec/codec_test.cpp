// SPDX-License-Identifier: MIT
#include <tivrel/codec.h>
#include <tivrel/kernels.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "oracle.h"
#include "test_keys.h"

namespace {

using Tivrel::Codec;

// Each test runs once for every pair of a named key and a supported kernel. Expected texts are
// built from the key under test through FromRfc and FromValues, so one table of cases serves every
// key; exhaustive and random inputs go against Oracle instead.
class CodecTest : public testing::TestWithParam<std::tuple<TestKeys::Named, std::string_view>> {
protected:
    const std::string& key() const { return std::get<0>(GetParam()).key; }
    // The initialiser calls key(), which reads GetParam(); googletest sets the parameter before it
    // constructs the fixture, so each test gets a codec of its own.
    Codec codec{key(), std::get<1>(GetParam())};

    // Rewrites text written in the RFC 4648 alphabet into the same values under this key.
    std::string FromRfc(std::string_view rfcText) const
    {
        std::string text;
        for (const char c : rfcText) {
            // The position in the RFC alphabet is the six-bit value, with '=' at 64, and picks the
            // key's byte of that value: "Zg==" becomes the key's bytes 25, 32, 64 and 64. A
            // character outside that alphabet would give npos as the index, so callers pass only
            // RFC text.
            text += key()[TestKeys::Rfc4648.find(c)];
        }
        return text;
    }

    // Writes a text from six-bit values; Foreign stands for a byte that is not in the key.
    static constexpr int Foreign = -1;
    std::string FromValues(const std::vector<int>& values) const
    {
        std::string text;
        for (const int v : values) {
            // Foreign must be sorted out before the cast, which would turn -1 into a huge index.
            // Other values have to lie in 0 to 64, where 64 is the pad.
            text += v == Foreign ? codec.ForeignByte() : key()[static_cast<std::size_t>(v)];
        }
        return text;
    }
};

INSTANTIATE_TEST_SUITE_P(Keys, CodecTest,
                         testing::Combine(testing::ValuesIn(TestKeys::All()),
                                          testing::ValuesIn(Tivrel::SupportedKernels())),
                         [](const auto& testInfo) {
                             // googletest wants unique names of letters, digits and underscores,
                             // so key names and kernel names must keep to those characters.
                             return std::get<0>(testInfo.param).name + "_"
                                    + std::string(std::get<1>(testInfo.param));
                         });

struct Pair {
    std::string decoded;
    std::string rfcEncoded;
};

// Sources with NUL bytes use the count constructor, because a string made from a bare literal ends
// at its first NUL.
const std::vector<Pair> pairs = {
    // RFC 4648, section 10.
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    // The extremes of a one-byte group, and bytes above 127.
    {std::string(1, '\0'), "AA=="},
    {"\xFF", "/w=="},
    {"\xFF\xFF\xFF", "////"},
    {std::string(3, '\0'), "AAAA"},
    {"\x80\x81\xFE", "gIH+"},
};

TEST_P(CodecTest, EncodesAndDecodesPairs)
{
    for (const auto& [decoded, rfcEncoded] : pairs) {
        const std::string encoded = FromRfc(rfcEncoded);
        EXPECT_EQ(codec.Encode(decoded), encoded) << "source " << testing::PrintToString(decoded);
        EXPECT_EQ(codec.Decode(encoded), decoded) << "text " << testing::PrintToString(encoded);
    }
}

// Values 0 to 63 are digits, 64 is the pad and -1 a foreign byte; what labels the case in a
// failure message.
struct ValueCase {
    const char* what;
    std::vector<int> values;
    std::string bytes;
};

// A pad ends a group only in its third or fourth slot; in the first two it counts as zero bits. So
// {64, 16, 9, 35} reads as 000000 010000 001001 100011, the bytes 01 02 63. A foreign byte is also
// zero but keeps its slot: {-1, 24, 22, 9, 35} gives 01 85 89 from the first four, and the 35 left
// over is a tail of one, which yields nothing.
const std::vector<ValueCase> valueCases = {
    {"abc", {24, 22, 9, 35}, "abc"},
    {"one byte", {24, 16, 64, 64}, "a"},
    {"pad in the third slot ends the group", {24, 16, 64, 5}, "a"},
    {"pads in the first two slots are zero bits", {64, 16, 9, 35}, "\x01\x02\x63"},
    {"both first slots padded", {64, 64, 9, 35}, std::string("\x00\x02\x63", 3)},
    {"pad in the fourth slot", {24, 22, 8, 64}, "ab"},
    {"a pad group goes on with the next group", {24, 16, 64, 64, 24, 22, 9, 35}, "aabc"},
    {"foreign characters are zero", {-1, -1, -1, -1}, std::string(3, '\0')},
    {"a foreign character takes a slot", {-1, 24, 22, 9, 35}, "\x01\x85\x89"},
    {"tail of three", {24, 22, 9, 35, 24, 22, 8}, "abcab"},
    {"tail of two", {24, 22, 9, 35, 24, 16}, "abca"},
    {"tail of one is ignored", {24, 22, 9, 35, 24}, "abc"},
    {"one character", {24}, ""},
    {"a lone pad", {64}, ""},
    {"two pads", {64, 64}, std::string(1, '\0')},
    {"tail with its third slot a pad", {24, 16, 64}, "a"},
    {"unused bits of a last digit are dropped", {24, 17, 64, 64}, "a"},
};

TEST_P(CodecTest, DecodesByTheReadingRules)
{
    for (const auto& c : valueCases) {
        EXPECT_EQ(codec.Decode(FromValues(c.values)), c.bytes) << c.what;
    }
}

TEST_P(CodecTest, LookupsFollowTheKey)
{
    // The bound is inclusive, so that the pad is looked up in both directions like the digits.
    for (unsigned v = 0; v <= Tivrel::PadValue; ++v) {
        EXPECT_EQ(codec.DigitOf(v), key()[v]);
        EXPECT_EQ(codec.ValueOf(key()[v]), v);
    }
    EXPECT_EQ(codec.ValueOf(codec.ForeignByte()), 0);
    // ValueOf gives 0 for the key's first digit as well as for a foreign byte, so only this search
    // shows that the byte is not in the key.
    EXPECT_EQ(key().find(codec.ForeignByte()), std::string::npos);
    EXPECT_EQ(codec.Key(), key());
}

// Every text of up to four characters over a set that holds digits, the pad and foreign bytes,
// against the literal reading.
TEST_P(CodecTest, DecodesEveryShortTextLikeTheOracle)
{
    // Digits of values 0, 1, 17 and 63, then the pad. The loop below adds bytes missing from the
    // key, in steps of 37, until there are eight symbols.
    std::string symbols = {key()[0], key()[1], key()[17], key()[63], key()[64]};
    for (unsigned b = 0; b < 256 && symbols.size() < 8; b += 37) {
        if (key().find(static_cast<char>(b)) == std::string::npos) {
            symbols += static_cast<char>(b);
        }
    }
    std::vector<std::string> texts = {""};
    for (int length = 1; length <= 4; ++length) {
        // New texts are gathered apart, since growing texts inside the loop over it would
        // invalidate the loop's iterators.
        std::vector<std::string> longer;
        for (const auto& t : texts) {
            // texts holds every shorter length too; extending only the longest ones keeps each
            // text from being made twice.
            if (t.size() + 1 == static_cast<std::size_t>(length)) {
                for (const char s : symbols) {
                    longer.push_back(t + s);
                }
            }
        }
        texts.insert(texts.end(), longer.begin(), longer.end());
    }
    // The sum of the powers of 8 from 0 to 4, which holds only if the search for foreign bytes did
    // fill symbols up to eight.
    ASSERT_EQ(texts.size(), 1 + 8 + 64 + 512 + 4096);
    for (const auto& t : texts) {
        ASSERT_EQ(codec.Decode(t), Oracle::Decode(key(), t)) << testing::PrintToString(t);
    }
}

TEST_P(CodecTest, EncodesEverySourceOfUpToTwoBytesLikeTheOracle)
{
    std::string source;
    for (unsigned x = 0; x < 256; ++x) {
        source.assign(1, static_cast<char>(x));
        ASSERT_EQ(codec.Encode(source), Oracle::Encode(key(), source));
        for (unsigned y = 0; y < 256; ++y) {
            // Cuts the source back to x alone before the next y is appended.
            source.resize(1);
            source += static_cast<char>(y);
            const std::string encoded = codec.Encode(source);
            ASSERT_EQ(encoded, Oracle::Encode(key(), source));
            ASSERT_EQ(codec.Decode(encoded), source);
        }
    }
}

TEST_P(CodecTest, ConcatenatedEncodingsDecodeToConcatenatedSources)
{
    // The lengths cover each remainder by three. When the first source is "a" or "bc", its
    // encoding puts pads in the middle of the joined text, and decoding must go on with the group
    // after them.
    const std::vector<std::string> sources = {"", "a", "bc", "def", "ghij", std::string(5, '\0')};
    for (const auto& a : sources) {
        for (const auto& b : sources) {
            EXPECT_EQ(codec.Decode(codec.Encode(a) + codec.Encode(b)), a + b);
        }
    }
}

TEST_P(CodecTest, WritesNoMoreThanTheSizesPromise)
{
    std::mt19937 rng(7);
    constexpr char Guard = '\x5A';
    for (std::size_t length = 0; length < 200; ++length) {
        std::string in(length, '\0');
        for (auto& c : in) {
            c = static_cast<char>(rng());
        }
        // The eight guard bytes behind the promised size must come through unchanged, which shows
        // that the pointer form writes nothing there.
        std::string out(Codec::EncodedSize(length) + 8, Guard);
        ASSERT_EQ(codec.EncodeInto(in, out.data()), Codec::EncodedSize(length));
        EXPECT_EQ(out.substr(Codec::EncodedSize(length)), std::string(8, Guard));

        out.assign(Codec::MaxDecodedSize(length) + 8, Guard);
        // The same random bytes now serve as a text. Any pads among them can make the result
        // shorter than the maximum, hence the comparison by at most rather than by equality.
        const std::size_t written = codec.DecodeInto(in, out.data());
        EXPECT_LE(written, Codec::MaxDecodedSize(length));
        EXPECT_EQ(out.substr(Codec::MaxDecodedSize(length)), std::string(8, Guard));
    }
}

// Long texts at random: sources against the oracle's encoder, and texts that mix key bytes with
// foreign ones against its decoder.
TEST_P(CodecTest, AgreesWithTheOracleOnRandomLongInput)
{
    // A fixed seed gives the same inputs in each run, so a failure can be repeated.
    std::mt19937 rng(20261222);
    for (int round = 0; round < 200; ++round) {
        const std::size_t length = rng() % 700;
        std::string source(length, '\0');
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            source[i] = static_cast<char>(rng());
            // Seven characters in eight come from all 65 key bytes, so pads turn up at about one
            // in seventy and land in any slot. The rest may be any byte, foreign or not.
            text[i] = rng() % 8 == 0 ? static_cast<char>(rng()) : key()[rng() % 65];
        }
        const std::string encoded = codec.Encode(source);
        ASSERT_EQ(encoded, Oracle::Encode(key(), source));
        ASSERT_EQ(codec.Decode(encoded), source);
        ASSERT_EQ(codec.Decode(text), Oracle::Decode(key(), text));
    }
}

// Only the kernel is a parameter here; the keys are drawn inside the test, a new one each round.
class CodecRandomKeys : public testing::TestWithParam<std::string_view> {};

INSTANTIATE_TEST_SUITE_P(Kernels, CodecRandomKeys, testing::ValuesIn(Tivrel::SupportedKernels()),
                         [](const auto& testInfo) { return std::string(testInfo.param); });

TEST_P(CodecRandomKeys, AgreeWithTheOracle)
{
    std::mt19937 rng(65);
    for (int round = 0; round < 300; ++round) {
        const std::string key = TestKeys::Random(rng);
        const Codec codec(key, GetParam());
        const std::size_t length = rng() % 200;
        std::string source(length, '\0');
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            source[i] = static_cast<char>(rng());
            // Arbitrary bytes are twice as frequent here as in the long random texts, so even
            // these short ones mix in many foreign bytes.
            text[i] = rng() % 4 == 0 ? static_cast<char>(rng()) : key[rng() % 65];
        }
        ASSERT_EQ(codec.Encode(source), Oracle::Encode(key, source));
        ASSERT_EQ(codec.Decode(codec.Encode(source)), source);
        ASSERT_EQ(codec.Decode(text), Oracle::Decode(key, text));
    }
}

TEST(CodecSizes, FollowTheFormat)
{
    struct Size {
        std::size_t source, encoded;
    };
    // Each started group of three bytes takes four characters: 7 bytes make three groups, so 12.
    for (const auto [source, encoded] :
         std::vector<Size>{{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {6, 8}, {7, 12}, {3000, 4000}}) {
        EXPECT_EQ(Codec::EncodedSize(source), encoded) << source;
    }
    struct Decoded {
        std::size_t text, most;
    };
    // A full group gives three bytes, and a tail of one, two or three characters gives none, one
    // or two: 5 characters allow 3 bytes, 7 allow 5.
    for (const auto [text, most] : std::vector<Decoded>{
             {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 5}, {8, 6}}) {
        EXPECT_EQ(Codec::MaxDecodedSize(text), most) << text;
    }
    // The longest source leaves no room in a std::size_t for one more group of four.
    EXPECT_EQ(Codec::EncodedSize(Codec::MaxEncodableSize), SIZE_MAX / 4 * 4);
    // SIZE_MAX is three above a multiple of four, so the difference is exactly 3.
    EXPECT_LT(SIZE_MAX - Codec::EncodedSize(Codec::MaxEncodableSize), 4u);
}

// The checked forms take exactly the room the unchecked ones need, and refuse one byte less
// before writing anything.
TEST(CodecSpans, CheckTheRoomAndThrowWhenItIsShort)
{
    const Codec rfc(TestKeys::Rfc4648);
    std::string out(8, '#');
    EXPECT_EQ(rfc.EncodeInto("foobar", std::span<char>(out)), 8u);
    EXPECT_EQ(out, "Zm9vYmFy");
    // Five bytes need the same eight characters as six, since the pad fills the last group.
    EXPECT_EQ(rfc.EncodeInto("fooba", std::span<char>(out)), 8u);
    EXPECT_EQ(out, "Zm9vYmE=");
    std::string shortOut(7, '#');
    EXPECT_THROW(rfc.EncodeInto("fooba", std::span<char>(shortOut)), std::length_error);
    EXPECT_EQ(shortOut, "#######");
    // An empty source needs no room, so even a span without storage is accepted.
    EXPECT_EQ(rfc.EncodeInto("", std::span<char>()), 0u);

    std::string bytes(6, '#');
    EXPECT_EQ(rfc.DecodeInto("Zm9vYmFy", std::span<char>(bytes)), 6u);
    EXPECT_EQ(bytes, "foobar");
    // Pads leave four bytes here, but the room that counts is MaxDecodedSize, the text's most.
    std::string fewer(5, '#');
    EXPECT_THROW(rfc.DecodeInto("Zm9vYg==", std::span<char>(fewer)), std::length_error);
    EXPECT_EQ(fewer, "#####");
    // Seven characters without a pad are one group and a tail of three, so 3 + 2 = 5 bytes, and
    // the result fills the room exactly.
    std::string room(Codec::MaxDecodedSize(7), '#');
    EXPECT_EQ(rfc.DecodeInto("Zm9vYmE", std::span<char>(room)), 5u);
    EXPECT_EQ(room, "fooba");
}

TEST(CodecKernels, ArePickedByName)
{
    const auto names = Tivrel::KernelNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "plain"), names.end());
    EXPECT_TRUE(Tivrel::KernelSupported("plain"));
    EXPECT_TRUE(Tivrel::KernelSupported(Tivrel::BestKernel()));
    EXPECT_FALSE(Tivrel::KernelSupported("no such kernel"));
    EXPECT_EQ(Codec(TestKeys::Rfc4648, "plain").KernelName(), "plain");
    // Without a name the constructor takes the kernel that BestKernel names; an unknown name
    // throws rather than falling back to it.
    EXPECT_EQ(Codec(TestKeys::Rfc4648).KernelName(), Tivrel::BestKernel());
    EXPECT_THROW(Codec(TestKeys::Rfc4648, "no such kernel"), std::invalid_argument);
}

TEST(CodecKeyRule, RefusesAnInvalidKey)
{
    EXPECT_THROW(Codec(""), std::invalid_argument);
    // Dropping the first character leaves 64 distinct ones, which breaks only the rule on length.
    // The next key has the right length but holds 'A' twice, so that byte would stand for two
    // values.
    EXPECT_THROW(Codec(TestKeys::Rfc4648.substr(1)), std::invalid_argument);
    EXPECT_THROW(Codec(TestKeys::Rfc4648.substr(0, 64) + "A"), std::invalid_argument);
}

} // namespace
