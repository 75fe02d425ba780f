// SPDX-License-Identifier: MIT
// ReadCharacters, the first step of a reading that slices read on their own: the characters it
// keeps from each slice, joined and decoded as byte text, give what the literal oracle reads from
// the whole text, for every key, option and cut between two ASCII bytes.
#include <gtest/gtest.h>

#include <tivrel/tivrel.h>

#include <random>
#include <string>
#include <vector>

#include "oracle.h"
#include "test_keys.h"

namespace {

using Tivrel::Codec;
using Tivrel::ReadOptions;
using Tivrel::TextForm;

// A text of key characters (written in the form), line breaks, foreign characters and stray
// byte-order marks, with a byte-order mark in front now and then.
std::string RandomText(const std::string& key, bool utf8, std::mt19937& rng)
{
    static const std::vector<std::string> odd = {
        "\n", "\r\n", "\r", " ", "\xE2\x82\xAC", "\xFF", "\xC3", "\xEF\xBB\xBF", "\xC3\xA9"};
    std::string text = rng() % 4 == 0 ? "\xEF\xBB\xBF" : "";
    const std::size_t length = rng() % 200;
    for (std::size_t i = 0; i < length; ++i) {
        if (rng() % 6 == 0) {
            text += odd[rng() % odd.size()];
            continue;
        }
        const std::string c(1, key[rng() % (rng() % 8 == 0 ? 65 : 64)]);
        text += utf8 ? Tivrel::Latin1ToUtf8(c) : c;
    }
    return text;
}

TEST(ReadCharacters, SlicesJoinedReadAsTheWholeTextForEveryKeyOptionAndCut)
{
    std::mt19937 rng(23);
    for (const TestKeys::Named& named : TestKeys::All()) {
        const Codec codec(named.key);
        for (int round = 0; round < 400; ++round) {
            ReadOptions options;
            options.form = rng() % 2 == 0 ? TextForm::Utf8 : TextForm::Bytes;
            options.skipLineBreaks = rng() % 2 == 0;
            options.skipByteOrderMark = rng() % 2 == 0;
            options.ignoreForeign = rng() % 3 == 0;
            options.strict = rng() % 2 == 0;
            const bool utf8 = options.form == TextForm::Utf8;
            const std::string text = RandomText(named.key, utf8, rng);

            std::vector<std::size_t> cuts = {0};
            // A cut inside a leading byte-order mark would leave it to two slices.
            for (std::size_t at = 3; at < text.size(); ++at) {
                const bool between = !utf8
                                     || (static_cast<unsigned char>(text[at - 1]) < 0x80
                                         && static_cast<unsigned char>(text[at]) < 0x80);
                if (between && rng() % 16 == 0) {
                    cuts.push_back(at);
                }
            }
            cuts.push_back(text.size());
            std::string kept;
            std::uint64_t characters = 0;
            for (std::size_t s = 0; s + 1 < cuts.size(); ++s) {
                const std::string slice = text.substr(cuts[s], cuts[s + 1] - cuts[s]);
                ReadOptions sliceOptions = options;
                sliceOptions.skipByteOrderMark = options.skipByteOrderMark && s == 0;
                std::string out(slice.size() + 64, '\0');
                const Tivrel::CharactersRead read =
                    Tivrel::ReadCharacters(codec, slice, sliceOptions, out.data());
                kept.append(out.data(), read.kept);
                characters += read.characters;
            }
            const ReadOptions groups{.strict = options.strict};
            std::string bytes(Codec::MaxDecodedSize(kept.size()), '\0');
            const Tivrel::ReadResult result =
                codec.DecodeInto(kept, groups, std::span<char>(bytes));
            bytes.resize(result.written);

            const Oracle::TextReading expected =
                Oracle::Read(named.key, text,
                             {.utf8 = utf8,
                              .skipLineBreaks = options.skipLineBreaks,
                              .skipByteOrderMark = options.skipByteOrderMark,
                              .ignoreForeign = options.ignoreForeign,
                              .strict = options.strict});
            SCOPED_TRACE(
                named.name + " round " + std::to_string(round) + " utf8 " + std::to_string(utf8)
                + " breaks " + std::to_string(options.skipLineBreaks) + " mark "
                + std::to_string(options.skipByteOrderMark) + " foreign "
                + std::to_string(options.ignoreForeign) + " strict "
                + std::to_string(options.strict) + " slices " + std::to_string(cuts.size() - 1));
            EXPECT_EQ(bytes, expected.bytes);
            EXPECT_EQ(result.fault.has_value(), expected.cause != Oracle::Cause::None);
            const std::size_t all = utf8 ? Oracle::Utf8Characters(text).size() : text.size();
            EXPECT_EQ(characters, all);
        }
    }
}

} // namespace
