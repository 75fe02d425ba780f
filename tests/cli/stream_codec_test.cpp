#include "stream_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <tivrel/key_text.h>

#include "oracle.h"
#include "test_keys.h"

namespace {

using Tivrel::Codec;

// Keys whose foreign byte (the lowest byte outside the key) is LF or CR, so that a character
// with no byte of its own reads as a line break's byte.
std::string KeyWithout(char missing)
{
    std::string key;
    for (unsigned b = 0; key.size() < Tivrel::KeySize; ++b) {
        if (static_cast<char>(b) != missing) {
            key += static_cast<char>(b);
        }
    }
    return key;
}

std::vector<TestKeys::Named> Keys()
{
    auto keys = TestKeys::All();
    keys.push_back({"ForeignIsLf", KeyWithout('\n')});
    keys.push_back({"ForeignIsCr", KeyWithout('\r')});
    return keys;
}

// How the stream is cut: the size of the tool's blocks, and the most bytes one read returns,
// as a pipe returns less than was asked for.
struct Cut {
    std::size_t block;
    std::size_t perRead;
};

const std::vector<Cut> cuts = {
    {1, 1}, {2, 1}, {3, 3}, {4, 4}, {5, 2}, {6, 7}, {7, 3}, {8, 100}, {13, 5}, {64, 64}, {4096, 9},
};

// Runs a stream function over input cut as given and returns what it wrote.
template <typename Stream>
std::string RunStream(Stream stream, const Codec& codec, const std::string& input, Cut cut)
{
    std::size_t at = 0;
    const Tivrel::Cli::Reader read = [&](char* buffer, std::size_t size) {
        const std::size_t n = std::min({size, cut.perRead, input.size() - at});
        std::copy_n(input.data() + at, n, buffer);
        at += n;
        return n;
    };
    std::string output;
    const Tivrel::Cli::Writer write = [&](std::string_view bytes) {
        EXPECT_FALSE(bytes.empty()) << "empty writes cost a system call for nothing";
        output += bytes;
    };
    stream(codec, read, write, cut.block);
    EXPECT_EQ(at, input.size()) << "input left unread";
    return output;
}

std::string RandomBytes(std::mt19937& rng, std::size_t size)
{
    std::string bytes(size, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(rng());
    }
    return bytes;
}

// The pieces that malformed UTF-8 key text is made of: digits, the pad, line breaks where they
// are not the last, Latin-1 letters, code points beyond U+00FF, bytes that are not UTF-8 and
// sequences cut short.
std::vector<std::string> TextPieces(const std::string& key)
{
    std::vector<std::string> pieces;
    for (const std::size_t i : {0, 1, 17, 40, 63, 64}) {
        pieces.push_back(Tivrel::Latin1ToUtf8(key.substr(i, 1)));
    }
    for (const char* piece : {"\n", "\r", "\r\n", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                              "\xFF", "\x80", "\xC3", "\xE2\x82", "\xF0\x9F\x98"}) {
        pieces.emplace_back(piece);
    }
    return pieces;
}

// The reading of a whole input, literally: one final LF or CR LF goes (only the LF under a key
// that holds CR, whose CR is a digit), the rest is UTF-8 text read one character per byte, which
// the oracle decodes.
std::string ExpectedDecoding(const std::string& key, const Codec& codec, const std::string& input)
{
    const std::string text = Oracle::WithoutFinalLineBreak(key, input);
    return Oracle::Decode(key, Tivrel::EncodedTextFromUtf8(text, codec.ForeignByte()));
}

class StreamCodecTest : public testing::TestWithParam<TestKeys::Named> {
protected:
    const std::string& key() const { return GetParam().key; }
    Codec codec{key()};
};

INSTANTIATE_TEST_SUITE_P(Keys, StreamCodecTest, testing::ValuesIn(Keys()),
    [](const auto& info) { return info.param.name; });

TEST_P(StreamCodecTest, EncodesLikeTheWholeInputAtOnceForEveryCut)
{
    std::mt19937 rng(11);
    std::vector<std::string> sources;
    for (std::size_t size = 0; size <= 20; ++size) {
        sources.push_back(RandomBytes(rng, size));
    }
    sources.push_back(RandomBytes(rng, 5000));
    for (const auto& source : sources) {
        const std::string expected = Tivrel::Latin1ToUtf8(Oracle::Encode(key(), source)) + "\n";
        for (const Cut cut : cuts) {
            ASSERT_EQ(RunStream(Tivrel::Cli::EncodeStream, codec, source, cut), expected)
                << source.size() << " bytes, blocks of " << cut.block << ", reads of " << cut.perRead;
        }
    }
}

TEST_P(StreamCodecTest, DecodesWhatItEncodedForEveryCut)
{
    std::mt19937 rng(12);
    for (const std::size_t size : {0, 1, 2, 3, 4, 5, 6, 7, 100, 3001}) {
        const std::string source = RandomBytes(rng, size);
        const std::string text = RunStream(Tivrel::Cli::EncodeStream, codec, source, {4096, 4096});
        // The line break may be LF or CR LF, or missing, as editors save text.
        const std::string bare = text.substr(0, text.size() - 1);
        for (const std::string& input : {text, bare, bare + "\r\n"}) {
            for (const Cut cut : cuts) {
                ASSERT_EQ(RunStream(Tivrel::Cli::DecodeStream, codec, input, cut), source)
                    << size << " bytes, blocks of " << cut.block << ", reads of " << cut.perRead;
            }
        }
    }
}

TEST_P(StreamCodecTest, DecodesMalformedTextByTheReadingRulesForEveryCut)
{
    std::mt19937 rng(13);
    const auto pieces = TextPieces(key());
    for (int round = 0; round < 300; ++round) {
        std::string input;
        const std::size_t count = rng() % 24;
        for (std::size_t i = 0; i < count; ++i) {
            input += pieces[rng() % pieces.size()];
        }
        const std::string expected = ExpectedDecoding(key(), codec, input);
        for (const Cut cut : cuts) {
            ASSERT_EQ(RunStream(Tivrel::Cli::DecodeStream, codec, input, cut), expected)
                << testing::PrintToString(input) << ", blocks of " << cut.block << ", reads of "
                << cut.perRead;
        }
    }
}

// Only the input's own final line break goes; what stands for an unreadable character there
// stays a character, even when the stand-in byte is LF or CR.
TEST_P(StreamCodecTest, KeepsAForeignCharacterAtTheEnd)
{
    const std::string digits = Tivrel::Latin1ToUtf8(key().substr(24, 3));
    for (const char* last : {"\xE2\x82\xAC", "\xFF", "\xE2\x82\xAC\n", "\xFF\r\n"}) {
        const std::string input = digits + last;
        const std::string expected = ExpectedDecoding(key(), codec, input);
        ASSERT_EQ(expected.size(), 3u);
        for (const Cut cut : cuts) {
            EXPECT_EQ(RunStream(Tivrel::Cli::DecodeStream, codec, input, cut), expected)
                << testing::PrintToString(input) << ", blocks of " << cut.block;
        }
    }
}

} // namespace
