// SPDX-License-Identifier: MIT
#include <tivrel/recover.h>

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <tivrel/codec.h>
#include <tivrel/named_keys.h>
#include <tivrel/tivrel.h>

#include "recovery_corpus.h"
#include "test_keys.h"

namespace {

// A few paragraphs of prose and code of the project's own, for the pipeline's parts; the corpus
// test below measures on text that nobody here wrote.
const std::string Prose =
    "The encoder cuts its source into groups of three bytes and writes four characters for each.\n"
    "A short last group is completed with pad characters, so that every text has a length that is\n"
    "a multiple of four. The decoder reads the groups back and never fails: a character that is "
    "not\n"
    "in the key reads as the value zero, and a pad in the third or fourth slot ends its group.\n"
    "Because every group is coded on its own, a long text may be cut into pieces that threads "
    "code\n"
    "at the same time, and the pieces joined in order give the same result as the whole text.\n"
    "{\n    \"name\": \"example\",\n    \"values\": [1, 2, 3],\n    \"nested\": {\"flag\": "
    "true}\n}\n"
    "for (int i = 0; i < count; ++i) {\n    total += values[i] * weight;\n}\n";

std::string Wrapped(const std::string& text, std::size_t width, std::string_view lineBreak = "\n")
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += width) {
        out += text.substr(i, width);
        out += lineBreak;
    }
    return out;
}

std::string ReorderedKey(std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    return RecoveryCorpus::RandomKey(RecoveryCorpus::KeyKind::Reordered, random);
}

std::string RandomBytesKey(std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    return RecoveryCorpus::RandomKey(RecoveryCorpus::KeyKind::RandomBytes, random);
}

// Every digit that the text uses is right; the others are characters the text does not hold.
void ExpectKeyOf(const Tivrel::Recovery& found, const std::string& key, const std::string& text)
{
    ASSERT_TRUE(Tivrel::IsValidKey(found.key));
    std::size_t filled = 0;
    for (std::size_t v = 0; v < Tivrel::KeySize; ++v) {
        if (found.digits[v] == Tivrel::DigitState::Filled) {
            ++filled;
            EXPECT_EQ(text.find(found.key[v]), std::string::npos) << "digit " << v;
            EXPECT_NE(found.key[v], '\n');
            EXPECT_NE(found.key[v], '\r');
        } else {
            EXPECT_EQ(found.key[v], key[v]) << "digit " << v;
        }
    }
    EXPECT_EQ(found.filled, filled);
    EXPECT_EQ(found.known + found.filled + found.uncertainCount, Tivrel::KeySize);
}

struct PlainCase {
    const char* name;
    std::string key;
    std::string plain;
};

class KnownPlain : public testing::TestWithParam<PlainCase> {};

TEST_P(KnownPlain, TellsEveryDigitUsedAndFillsTheRest)
{
    const PlainCase& c = GetParam();
    const std::string text = Tivrel::Codec(c.key).Encode(c.plain);
    const Tivrel::Recovery found = Tivrel::RecoverKeyFromPlain(text, c.plain);
    EXPECT_EQ(found.method, Tivrel::RecoveryMethod::KnownPlain);
    EXPECT_EQ(found.confidence, 1.0);
    ExpectKeyOf(found, c.key, text);
    EXPECT_EQ(Tivrel::Codec(found.key).Decode(text), c.plain);
    // Pads occur exactly when the last group is short.
    EXPECT_EQ(found.digits[Tivrel::PadValue] == Tivrel::DigitState::Known, c.plain.size() % 3 != 0);
}

std::string AllBytes()
{
    std::string bytes;
    for (int i = 0; i < 3 * 256; ++i) {
        bytes += static_cast<char>(i * 7 % 256);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KnownPlain,
    testing::Values(PlainCase{"ProseUnderReordered", ReorderedKey(1), Prose},
                    PlainCase{"OneBytePlain", ReorderedKey(2), "a"},
                    PlainCase{"TwoBytes", TestKeys::HighBytes(), "ab"},
                    PlainCase{"EveryByteUnderRandomBytes", RandomBytesKey(3), AllBytes()},
                    PlainCase{"KeyWithLineBreaks", TestKeys::Run(0), Prose + "x"},
                    PlainCase{"BuiltIn", std::string(Tivrel::DefaultKey), Prose + "xy"}),
    [](const testing::TestParamInfo<PlainCase>& param) { return param.param.name; });

TEST(KnownPlain, SaysWhereThePairDisagrees)
{
    const std::string key = ReorderedKey(4);
    const std::string text = Tivrel::Codec(key).Encode(Prose);
    std::string other = Prose;
    other[30] = static_cast<char>(other[30] ^ 0x01); // the low bit of byte 30: slot 1 of group 10
    try {
        (void)Tivrel::RecoverKeyFromPlain(text, other);
        FAIL() << "no disagreement found";
    } catch (const Tivrel::TextMismatch& mismatch) {
        // The first character that no key can make agree is at or after the changed group.
        EXPECT_GE(mismatch.Position(), 41U);
        EXPECT_EQ(std::string(mismatch.what()),
                  "the plain text and the encoded text disagree at character "
                      + std::to_string(mismatch.Position()));
    }
    // A text shorter or longer than the plain text's encoding disagrees where it ends.
    try {
        (void)Tivrel::RecoverKeyFromPlain(text.substr(0, 40), Prose);
        FAIL() << "a short text agreed";
    } catch (const Tivrel::TextMismatch& mismatch) {
        EXPECT_EQ(mismatch.Position(), 41U);
    }
    try {
        (void)Tivrel::RecoverKeyFromPlain(text, Prose.substr(0, 30));
        FAIL() << "a long text agreed";
    } catch (const Tivrel::TextMismatch& mismatch) {
        EXPECT_EQ(mismatch.Position(), 41U);
    }
    // Two characters for one value, at character 5 (the first byte repeats with another value).
    EXPECT_THROW((void)Tivrel::RecoverKeyFromPlain("ABCDEFGH", "aaaaaa"), Tivrel::TextMismatch);
    EXPECT_THROW((void)Tivrel::RecoverKeyFromPlain("", ""), Tivrel::RecoveryError);
}

TEST(KnownPlain, CountsPositionsWithTheLineBreaksOfWrappedText)
{
    const std::string key = ReorderedKey(5);
    const std::string text = Wrapped(Tivrel::Codec(key).Encode(Prose), 76, "\r\n");
    const Tivrel::Recovery found = Tivrel::RecoverKeyFromPlain(text, Prose);
    EXPECT_TRUE(found.lineBreaksSkipped);
    EXPECT_EQ(found.key.find('\n'), std::string::npos);
    std::string other = Prose;
    other[60] =
        static_cast<char>(other[60] ^ 0x01); // group 20, slot 1: character 82, after one line break
    try {
        (void)Tivrel::RecoverKeyFromPlain(text, other);
        FAIL() << "no disagreement found";
    } catch (const Tivrel::TextMismatch& mismatch) {
        EXPECT_GE(mismatch.Position(), 84U);
        EXPECT_NE(text[mismatch.Position() - 1], '\n');
        EXPECT_NE(text[mismatch.Position() - 1], '\r');
    }
}

TEST(RecoverKey, FindsNamedKeys)
{
    for (const Tivrel::NamedKey& named : Tivrel::NamedKeys) {
        // Bytes that use the two digits where the named keys differ.
        const std::string plain = Prose + "\xfb\xff\xfe";
        const std::string text = Tivrel::Codec(named.key).Encode(plain);
        const Tivrel::Recovery found = Tivrel::RecoverKey(text);
        EXPECT_EQ(found.method, Tivrel::RecoveryMethod::NamedKey) << named.name;
        EXPECT_EQ(found.keyName, named.name);
        EXPECT_EQ(found.key, named.key);
        EXPECT_GE(found.confidence, Tivrel::ConfidenceLine);
    }
    const Tivrel::Recovery builtIn =
        Tivrel::RecoverKey(Tivrel::Codec(Tivrel::DefaultKey).Encode(Prose));
    EXPECT_EQ(builtIn.method, Tivrel::RecoveryMethod::NamedKey);
    EXPECT_EQ(builtIn.keyName, "");
    // Binary data in base64 is still base64, though it reads as no text.
    std::string binary;
    std::mt19937_64 random(6);
    for (int i = 0; i < 3000; ++i) {
        binary += static_cast<char>(random());
    }
    const Tivrel::Recovery data =
        Tivrel::RecoverKey(Wrapped(Tivrel::Codec(TestKeys::Rfc4648).Encode(binary), 76));
    EXPECT_EQ(data.method, Tivrel::RecoveryMethod::NamedKey);
    EXPECT_EQ(data.keyName, "base64");
    EXPECT_LT(data.confidence, Tivrel::ConfidenceLine);
}

TEST(RecoverKey, SolvesAndFindsThePad)
{
    // Plain texts of each length modulo 3: two pads, one, none.
    for (std::size_t extra = 0; extra < 3; ++extra) {
        const std::string plain = Prose + Prose.substr(0, 1 + extra);
        const std::string key = ReorderedKey(10 + extra);
        const std::string text = Tivrel::Codec(key).Encode(plain);
        const Tivrel::Recovery found = Tivrel::RecoverKey(text);
        EXPECT_EQ(found.method, Tivrel::RecoveryMethod::Solved);
        const bool padded = plain.size() % 3 != 0;
        EXPECT_EQ(found.digits[Tivrel::PadValue] != Tivrel::DigitState::Filled, padded) << extra;
        if (padded) {
            EXPECT_EQ(found.key[Tivrel::PadValue], key[Tivrel::PadValue]);
        }
        EXPECT_EQ(Tivrel::Codec(found.key).Decode(text), plain) << extra;
    }
}

TEST(RecoverKey, FindsAPadThatIsALineBreak)
{
    // One pad and two, each LF and CR: the text seems to end in a line break. With the other
    // line break for a digit that the text uses, as well.
    for (const char pad : {'\n', '\r'}) {
        for (const bool otherBreak : {false, true}) {
            for (std::size_t extra = 1; extra < 3; ++extra) {
                std::string plain = Prose + Prose;
                plain.resize(plain.size() / 3 * 3 - 3 + extra);
                std::string key = ReorderedKey(60 + extra);
                if (otherBreak) {
                    key[key.find(Tivrel::Codec(key).Encode(plain)[100])] =
                        pad == '\n' ? '\r' : '\n';
                }
                key[Tivrel::PadValue] = pad;
                const std::string text = Tivrel::Codec(key).Encode(plain);
                const Tivrel::Recovery found = Tivrel::RecoverKey(text);
                EXPECT_EQ(found.key[Tivrel::PadValue], pad) << extra << otherBreak;
                EXPECT_EQ(Tivrel::Codec(found.key).Decode(text), plain) << extra << otherBreak;
                const Tivrel::Recovery fromPlain = Tivrel::RecoverKeyFromPlain(text, plain);
                EXPECT_EQ(fromPlain.key[Tivrel::PadValue], pad) << extra << otherBreak;
            }
        }
    }
}

TEST(RecoverKey, SolvesWrappedTextUnderRandomBytes)
{
    // A key without line breaks, so that the tool would wrap its text.
    std::string key = RandomBytesKey(20);
    for (std::uint64_t seed = 21; key.find_first_of("\r\n") != std::string::npos; ++seed) {
        key = RandomBytesKey(seed);
    }
    const std::string plain = Prose + Prose;
    const Tivrel::Recovery found =
        Tivrel::RecoverKey(Wrapped(Tivrel::Codec(key).Encode(plain), 76));
    EXPECT_TRUE(found.lineBreaksSkipped);
    ExpectKeyOf(found, key, Tivrel::Codec(key).Encode(plain));
    EXPECT_EQ(Tivrel::Codec(found.key).Decode(Tivrel::Codec(key).Encode(plain)), plain);
}

TEST(RecoverKey, ReadsALastCharacterUsedOnceAsADigitWhereNoPadCanStand)
{
    // The text ends in a character that it holds nowhere else, as a pad would, but the digit
    // before it has low bits that a pad would have left zero: a byte '~' (its low six bits
    // stand in no other slot of this text) after a length that leaves no pad.
    std::string plain = Prose.substr(0, 299) + "~";
    ASSERT_EQ(plain.size() % 3, 0U);
    ASSERT_EQ(plain.find_first_of("~>"), plain.size() - 1);
    const std::string text = Tivrel::Codec(ReorderedKey(40)).Encode(plain);
    ASSERT_EQ(std::count(text.begin(), text.end(), text.back()), 1);
    const Tivrel::Recovery found = Tivrel::RecoverKey(text);
    EXPECT_EQ(found.digits[Tivrel::PadValue], Tivrel::DigitState::Filled);
    EXPECT_EQ(found.decodedBytes, plain.size());
    EXPECT_EQ(Tivrel::Codec(found.key).Decode(text).size(), plain.size());
    const auto last = std::find_if(
        found.uncertain.begin(), found.uncertain.end(),
        [&](const Tivrel::UncertainCharacter& u) { return u.character == text.back(); });
    EXPECT_NE(last, found.uncertain.end()) << "a digit taken for a pad at first stays in doubt";
    EXPECT_LT(found.confidence, Tivrel::ConfidenceLine);
}

TEST(RecoverKey, TakesALineBreakThatALongTextUsesOnceForADigit)
{
    // A key that holds LF, for a digit that the text uses once: its two "lines" are no wrapping.
    const std::string plain = Prose + Prose;
    std::string key = ReorderedKey(50);
    const std::string plainText = Tivrel::Codec(key).Encode(plain);
    std::size_t once = Tivrel::KeySize;
    for (std::size_t v = 0; v + 1 < Tivrel::KeySize && once == Tivrel::KeySize; ++v) {
        const auto at = plainText.find(key[v]);
        if (std::count(plainText.begin(), plainText.end(), key[v]) == 1 && at > 200
            && at + 200 < plainText.size()) {
            once = v;
        }
    }
    ASSERT_LT(once, Tivrel::KeySize) << "no digit that the text uses once, away from its ends";
    key[once] = '\n';
    const std::string text = Tivrel::Codec(key).Encode(plain);
    const Tivrel::Recovery found = Tivrel::RecoverKey(text);
    EXPECT_FALSE(found.lineBreaksSkipped);
    EXPECT_EQ(Tivrel::Codec(found.key).Decode(text).size(), plain.size());
}

TEST(RecoverKey, RefusesTextsThatTellNothing)
{
    EXPECT_THROW((void)Tivrel::RecoverKey(""), Tivrel::RecoveryError);
    EXPECT_THROW((void)Tivrel::RecoverKey("abcd"), Tivrel::RecoveryError);
    EXPECT_THROW((void)Tivrel::RecoverKey("abcd\n"), Tivrel::RecoveryError);
    std::string many;
    for (int c = 0; c < 70; ++c) {
        many += static_cast<char>(0x30 + c);
    }
    EXPECT_THROW((void)Tivrel::RecoverKey(many), Tivrel::RecoveryError);
}

TEST(RecoverKey, ReportsUncertainCharactersWithTheirAlternatives)
{
    // A short text leaves rare characters in doubt; every doubt comes with what it would change.
    const std::string plain = Prose.substr(0, 300);
    const std::string text = Tivrel::Codec(ReorderedKey(30)).Encode(plain);
    const Tivrel::Recovery found = Tivrel::RecoverKey(text);
    EXPECT_EQ(found.uncertain.size(), found.uncertainCount);
    for (const Tivrel::UncertainCharacter& uncertain : found.uncertain) {
        EXPECT_EQ(found.key[uncertain.value], uncertain.character);
        EXPECT_EQ(found.digits[uncertain.value], Tivrel::DigitState::Uncertain);
        ASSERT_GE(uncertain.alternatives.size(), 1U);
        ASSERT_LE(uncertain.alternatives.size(), 3U);
        for (const Tivrel::RecoveryAlternative& alternative : uncertain.alternatives) {
            EXPECT_NE(alternative.value, uncertain.value);
            EXPECT_GE(alternative.scoreLoss, 0.0);
            EXPECT_NE(alternative.readsNow, alternative.readsThen);
        }
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t CorpusSamples = 2;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr std::size_t CorpusSamples = 2;
#else
constexpr std::size_t CorpusSamples = 4;
#endif
#else
constexpr std::size_t CorpusSamples = 4;
#endif

// Text that nobody here wrote, under random keys: most samples decode exactly, and none that is
// reported at or above the confidence line is wrong.
TEST(RecoverKey, CorpusWithAFixedSeed)
{
    const RecoveryCorpus::Corpus corpus;
    std::mt19937_64 random(2025);
    std::size_t samples = 0, exact = 0;
    for (const auto kind :
         {RecoveryCorpus::Kind::Prose, RecoveryCorpus::Kind::Code, RecoveryCorpus::Kind::Json}) {
        if (!corpus.Has(kind)) {
            continue;
        }
        for (const auto keyKind :
             {RecoveryCorpus::KeyKind::Reordered, RecoveryCorpus::KeyKind::RandomBytes}) {
            for (std::size_t i = 0; i < CorpusSamples; ++i) {
                const RecoveryCorpus::Sample sample = corpus.Draw(kind, keyKind, 4096, random);
                const Tivrel::Recovery found = Tivrel::RecoverKey(sample.encoded);
                const bool right = Tivrel::Codec(found.key).Decode(sample.encoded) == sample.plain;
                ++samples;
                exact += right ? 1 : 0;
                if (found.confidence >= Tivrel::ConfidenceLine) {
                    EXPECT_TRUE(right)
                        << sample.source << " under " << RecoveryCorpus::KeyKindName(keyKind);
                }
            }
        }
    }
    if (samples == 0) {
        GTEST_SKIP() << "this machine holds none of the corpus";
    }
    EXPECT_GE(exact * 10, samples * 8) << exact << " of " << samples;
}

} // namespace
