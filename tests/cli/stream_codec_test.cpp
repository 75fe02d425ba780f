// SPDX-License-Identifier: MIT
#include "stream_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "failure.h"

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

// The tool's two streams with the options a test chooses.
auto Encoding(std::uint64_t wrap = 0)
{
    return [wrap](const Codec& codec, const Tivrel::Cli::Reader& read,
                  const Tivrel::Cli::Writer& write, std::size_t block) {
        Tivrel::Cli::EncodeStream(codec, wrap, read, write, block);
    };
}

auto Decoding(Tivrel::Cli::DecodeOptions options = {})
{
    return [options](const Codec& codec, const Tivrel::Cli::Reader& read,
                     const Tivrel::Cli::Writer& write, std::size_t block) {
        Tivrel::Cli::DecodeStream(codec, options, read, write, block);
    };
}

// Runs a stream function over input cut as given and returns what it wrote. A Failure that ends
// the stream is kept in failure when the caller asks for it.
template <typename Stream>
std::string RunStream(Stream stream, const Codec& codec, const std::string& input, Cut cut,
                      std::optional<std::string>* failure = nullptr)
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
    if (failure == nullptr) {
        stream(codec, read, write, cut.block);
        EXPECT_EQ(at, input.size()) << "input left unread";
    } else {
        failure->reset();
        try {
            stream(codec, read, write, cut.block);
        } catch (const Tivrel::Cli::Failure& f) {
            *failure = f.what();
        }
    }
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

// The characters of a whole input that the reading keeps, literally, each with its place in the
// input: a byte-order mark at the start goes; under a key that holds LF or CR one final LF or
// CR LF goes (only the LF when the key holds CR, whose CR is a digit), under any other key every
// LF and CR; the rest is UTF-8 text read one character per byte, from which ignoreGarbage takes
// every character that is not in the key.
struct Kept {
    std::string text;
    std::vector<std::uint64_t> places;
};

Kept KeptText(const std::string& key, const Codec& codec, std::string input, bool ignoreGarbage = false)
{
    std::uint64_t place = 0;
    if (input.starts_with("\xEF\xBB\xBF")) {
        input.erase(0, 3);
        ++place;
    }
    const bool keyHoldsCr = key.find('\r') != std::string::npos;
    const bool keyHoldsBreak = keyHoldsCr || key.find('\n') != std::string::npos;
    if (keyHoldsBreak) {
        input = Oracle::WithoutFinalLineBreak(key, input);
    }
    Kept kept;
    for (const char c : Tivrel::EncodedTextFromUtf8(input, codec.ForeignByte())) {
        ++place;
        const bool skipped = ignoreGarbage ? key.find(c) == std::string::npos
                                           : !keyHoldsBreak && (c == '\n' || c == '\r');
        if (!skipped) {
            kept.text += c;
            kept.places.push_back(place);
        }
    }
    return kept;
}

std::string ExpectedDecoding(const std::string& key, const Codec& codec, const std::string& input,
                             bool ignoreGarbage = false)
{
    return Oracle::Decode(key, KeptText(key, codec, input, ignoreGarbage).text);
}

// What --strict must give, literally: the kept text beside the encoding of what it decodes to.
// At the first character where they differ (or where the kept text ends too soon, just after its
// last character) comes the failure; the output is then the bytes of the whole groups before
// that character and, of its own group, those that the characters before it hold.
struct StrictResult {
    std::string bytes;
    std::optional<std::uint64_t> invalidAt;
};

StrictResult ExpectedStrict(const std::string& key, const Codec& codec, const std::string& input)
{
    const Kept kept = KeptText(key, codec, input);
    const std::string bytes = Oracle::Decode(key, kept.text);
    const std::string encoding = Oracle::Encode(key, bytes);
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(kept.text.begin(), kept.text.end(), encoding.begin(), encoding.end()).first
        - kept.text.begin());
    if (common == kept.text.size() && common == encoding.size()) {
        return {bytes, std::nullopt};
    }
    const std::uint64_t at = common < kept.text.size() ? kept.places[common]
                                                        : (kept.places.empty() ? 0 : kept.places.back()) + 1;
    const std::size_t inGroup = common % 4;
    const std::size_t good = std::min(bytes.size(), common / 4 * 3 + (inGroup > 0 ? inGroup - 1 : 0));
    return {bytes.substr(0, good), at};
}

class StreamCodecTest : public testing::TestWithParam<TestKeys::Named> {
protected:
    const std::string& key() const { return GetParam().key; }
    Codec codec{key()};
};

INSTANTIATE_TEST_SUITE_P(Keys, StreamCodecTest, testing::ValuesIn(Keys()),
    [](const auto& named) { return named.param.name; });

TEST_P(StreamCodecTest, EncodesLikeTheWholeInputAtOnceForEveryCut)
{
    std::mt19937 rng(11);
    std::vector<std::string> sources;
    for (std::size_t size = 0; size <= 20; ++size) {
        sources.push_back(RandomBytes(rng, size));
    }
    sources.push_back(RandomBytes(rng, 5000));
    for (const auto& source : sources) {
        const std::string expected =
            source.empty() ? "" : Tivrel::Latin1ToUtf8(Oracle::Encode(key(), source)) + "\n";
        for (const Cut cut : cuts) {
            ASSERT_EQ(RunStream(Encoding(), codec, source, cut), expected)
                << source.size() << " bytes, blocks of " << cut.block << ", reads of " << cut.perRead;
        }
    }
}

TEST_P(StreamCodecTest, DecodesWhatItEncodedForEveryCut)
{
    std::mt19937 rng(12);
    for (const std::size_t size : {0, 1, 2, 3, 4, 5, 6, 7, 100, 3001}) {
        const std::string source = RandomBytes(rng, size);
        const std::string text = RunStream(Encoding(), codec, source, {4096, 4096});
        // The line break may be LF or CR LF, or missing, as editors save text.
        const std::string bare = text.substr(0, text.size() - (text.empty() ? 0 : 1));
        for (const std::string& input : {text, bare, bare + "\r\n"}) {
            for (const Cut cut : cuts) {
                ASSERT_EQ(RunStream(Decoding(), codec, input, cut), source)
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
            ASSERT_EQ(RunStream(Decoding(), codec, input, cut), expected)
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
            EXPECT_EQ(RunStream(Decoding(), codec, input, cut), expected)
                << testing::PrintToString(input) << ", blocks of " << cut.block;
        }
    }
}

} // namespace

namespace {

bool HoldsLineBreak(const std::string& key)
{
    return key.find_first_of("\r\n") != std::string::npos;
}

TEST_P(StreamCodecTest, WrapsLinesCountedFromTheStartForEveryCut)
{
    if (HoldsLineBreak(key())) {
        GTEST_SKIP() << "the tool refuses to wrap under a key that holds a line break";
    }
    std::mt19937 rng(14);
    for (const std::size_t size : {1, 2, 3, 56, 57, 58, 300}) {
        const std::string source = RandomBytes(rng, size);
        const std::string digits = Oracle::Encode(key(), source);
        for (const std::uint64_t wrap : {1, 3, 4, 5, 64, 76, 1000}) {
            std::string expected;
            for (std::size_t at = 0; at < digits.size(); at += wrap) {
                expected += Tivrel::Latin1ToUtf8(digits.substr(at, wrap)) + "\n";
            }
            for (const Cut cut : cuts) {
                ASSERT_EQ(RunStream(Encoding(wrap), codec, source, cut), expected)
                    << size << " bytes in lines of " << wrap << ", blocks of " << cut.block;
            }
            // And the wrapped text decodes back, wherever the blocks cut it.
            for (const Cut cut : cuts) {
                ASSERT_EQ(RunStream(Decoding(), codec, expected, cut), source)
                    << size << " bytes in lines of " << wrap << ", blocks of " << cut.block;
            }
        }
    }
}

TEST_P(StreamCodecTest, IgnoresGarbageForEveryCut)
{
    std::mt19937 rng(15);
    const auto pieces = TextPieces(key());
    for (int round = 0; round < 200; ++round) {
        std::string input = round % 3 == 0 ? "\xEF\xBB\xBF" : "";
        const std::size_t count = rng() % 24;
        for (std::size_t i = 0; i < count; ++i) {
            input += pieces[rng() % pieces.size()];
        }
        const std::string expected = ExpectedDecoding(key(), codec, input, true);
        for (const Cut cut : cuts) {
            ASSERT_EQ(RunStream(Decoding({.ignoreGarbage = true}), codec, input, cut), expected)
                << testing::PrintToString(input) << ", blocks of " << cut.block;
        }
    }
}

TEST_P(StreamCodecTest, StrictStopsAtTheFirstCharacterThatEncodingWouldNotWriteForEveryCut)
{
    std::mt19937 rng(16);
    const auto pieces = TextPieces(key());
    std::vector<std::string> inputs;
    // Real encodings, wrapped, cut short, concatenated, with one character changed.
    for (const std::size_t size : {0, 1, 2, 3, 4, 5, 30}) {
        const std::string text = RunStream(Encoding(), codec, RandomBytes(rng, size), {4096, 4096});
        inputs.push_back(text);
        inputs.push_back("\xEF\xBB\xBF" + text);
        inputs.push_back(text + text);
        for (std::size_t cut = 0; cut < text.size(); ++cut) {
            inputs.push_back(text.substr(0, cut));
            std::string changed = text;
            changed[cut] = pieces[rng() % pieces.size()][0];
            inputs.push_back(changed);
        }
    }
    for (int round = 0; round < 200; ++round) {
        std::string input;
        const std::size_t count = rng() % 16;
        for (std::size_t i = 0; i < count; ++i) {
            input += pieces[rng() % pieces.size()];
        }
        inputs.push_back(input);
    }
    for (const std::string& input : inputs) {
        const StrictResult expected = ExpectedStrict(key(), codec, input);
        for (const Cut cut : cuts) {
            std::optional<std::string> failure;
            const std::string output = RunStream(Decoding({.strict = true}), codec, input, cut, &failure);
            ASSERT_EQ(output, expected.bytes) << testing::PrintToString(input) << ", blocks of " << cut.block;
            const std::optional<std::string> expectedFailure =
                expected.invalidAt ? std::optional("invalid input at character " + std::to_string(*expected.invalidAt))
                                   : std::nullopt;
            ASSERT_EQ(failure, expectedFailure) << testing::PrintToString(input) << ", blocks of " << cut.block;
        }
    }
}

} // namespace
