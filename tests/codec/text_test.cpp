// SPDX-License-Identifier: MIT
// Reading and writing text with options against the oracle's literal reading: named cases for
// every option and strict cause, every short text over characters chosen to meet every rule, long
// random texts over many keys, every kernel, and the Decoder and Encoder at every cut.
#include <tivrel/kernels.h>
#include <tivrel/stream.h>
#include <tivrel/text.h>
#include <tivrel/tivrel.h>
#include <tivrel/utf8.h>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "first_difference.h"
#include "oracle.h"
#include "test_keys.h"

namespace {

using Tivrel::Codec;
using Tivrel::Decoder;
using Tivrel::Encoder;
using Tivrel::ReadOptions;
using Tivrel::StrictCause;
using Tivrel::StrictFault;
using Tivrel::TextForm;
using Tivrel::WriteOptions;

// The bytes 0x00-0x09 as the first ten digits and neither LF nor CR: the key under which a
// stand-in byte for a foreign character was once taken for a line break.
const std::string LowTen =
    TestKeys::Run(0x00).substr(0, 10) + "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/=";

// The RFC key with U+00E9 in place of 'F', which UTF-8 text writes in two bytes.
const std::string EAcute = [] {
    std::string key = TestKeys::Rfc4648;
    // Index 5 is the digit of value 5, so this key reads and writes 0xE9 where the RFC key has
    // 'F'; as a character it is the two bytes C3 A9 in UTF-8.
    key[5] = '\xE9';
    return key;
}();

// The keys of these tests: the named ones (one holds LF and CR, one NUL as its pad, one only
// bytes from 0x80 on), and the two above.
std::vector<TestKeys::Named> TextKeys()
{
    std::vector<TestKeys::Named> keys = TestKeys::All();
    // The names end up as suffixes of the test names through the INSTANTIATE_TEST_SUITE_P for
    // TextKeysTest, so they have to be unique and free of spaces and punctuation.
    keys.push_back({"LowTen", LowTen});
    keys.push_back({"EAcute", EAcute});
    // Random keys, which the kernels read through their general lookups.
    std::mt19937 rng(2024);
    keys.push_back({"Random1", TestKeys::Random(rng)});
    keys.push_back({"Random2", TestKeys::Random(rng)});
    return keys;
}

// The fields are passed by position, so their order must follow the members of
// Oracle::TextOptions. They are all flags, and two swapped ones would still compile while the
// oracle answered a different question.
Oracle::TextOptions ToOracle(const ReadOptions& o)
{
    return {o.form == TextForm::Utf8, o.skipLineBreaks, o.skipByteOrderMark, o.ignoreForeign,
            o.strict};
}

// Turns the oracle's answer into the library's fault type so that one comparison covers both; a
// cause of None becomes an empty optional, which is also how the library reports a clean read.
std::optional<StrictFault> ToFault(const Oracle::TextReading& r)
{
    // Indexed by the numeric value of Oracle::Cause, so the six entries must stay in step with
    // that enum. None returns before the lookup, and a cause added to the enum needs its entry
    // here or the index runs past the end.
    static const StrictCause causes[] = {
        StrictCause::ForeignCharacter, StrictCause::ForeignCharacter, StrictCause::PadInMiddle,
        StrictCause::MissingPad,       StrictCause::NonZeroBits,      StrictCause::LoneCharacter};
    if (r.cause == Oracle::Cause::None) {
        return std::nullopt;
    }
    return StrictFault{r.position, causes[static_cast<int>(r.cause)]};
}

// Every combination of the options, 32 in all.
std::vector<ReadOptions> EveryReadOptions()
{
    std::vector<ReadOptions> all;
    // One bit for each of the five options, hence 2^5 = 32 rounds. For example bits = 18 is binary
    // 10010, which sets skipLineBreaks (2) and strict (16) and leaves the form at Bytes. An option
    // added to ReadOptions needs another bit and a doubled bound.
    for (unsigned bits = 0; bits < 32; ++bits) {
        ReadOptions o;
        o.form = (bits & 1) != 0 ? TextForm::Utf8 : TextForm::Bytes;
        o.skipLineBreaks = (bits & 2) != 0;
        o.skipByteOrderMark = (bits & 4) != 0;
        o.ignoreForeign = (bits & 8) != 0;
        o.strict = (bits & 16) != 0;
        all.push_back(o);
    }
    return all;
}

// Names the form and then just the options that are on, so a failure message can be turned back
// into a ReadOptions by hand; bits = 18 above prints as "bytes skipLineBreaks strict".
std::string Describe(const ReadOptions& o)
{
    std::string s = o.form == TextForm::Utf8 ? "utf8" : "bytes";
    s += o.skipLineBreaks ? " skipLineBreaks" : "";
    s += o.skipByteOrderMark ? " skipByteOrderMark" : "";
    s += o.ignoreForeign ? " ignoreForeign" : "";
    s += o.strict ? " strict" : "";
    return s;
}

std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (const char c : bytes) {
        // The cast matters where char is signed: '\xE9' would be negative and its shift a negative
        // index. As an unsigned char it gives 0xE9 >> 4 = 14 and 0xE9 & 15 = 9, printed as "e9".
        s += digits[static_cast<unsigned char>(c) >> 4];
        s += digits[static_cast<unsigned char>(c) & 15];
    }
    return s;
}

// The full outcome of one reading. Bytes and fault are compared together by the defaulted
// equality, so a test that expects a fault also checks what was decoded before it.
struct Read {
    std::string bytes;
    std::optional<StrictFault> fault;
    friend bool operator==(const Read&, const Read&) = default;
};

// GoogleTest finds this by argument-dependent lookup when an assertion on a Read fails or
// PrintToString is called. The bytes "fo" with a pad fault at place 3 print as "666f fault at 3:
// pad in the middle".
void PrintTo(const Read& r, std::ostream* os)
{
    *os << Hex(r.bytes);
    if (r.fault) {
        *os << " fault at " << r.fault->position << ": " << Tivrel::CauseText(r.fault->cause);
    }
}

// Reads the text in one call of DecodeInto, which hands a strict fault back beside the bytes,
// whereas the string form Decode throws it. That is why the tests that need both halves of the
// outcome go through here.
Read Whole(const Codec& codec, std::string_view text, const ReadOptions& options)
{
    // MaxDecodedSize is an upper bound taken from the text's length alone; skipped characters,
    // pads or a fault can leave less, so the string is cut to result.written afterwards.
    std::string out(Codec::MaxDecodedSize(text.size()), '\0');
    const Tivrel::ReadResult result = codec.DecodeInto(text, options, std::span<char>(out));
    out.resize(result.written);
    return {out, result.fault};
}

// The Decoder's reading of text cut at cuts (ascending), each piece into exactly the room that
// UpdateRoom promises.
Read InPieces(const Codec& codec, std::string_view text, const ReadOptions& options,
              const std::vector<std::size_t>& cuts)
{
    // A new decoder for each call, so nothing held back from an earlier text can leak into this
    // one.
    Decoder decoder(codec, options);
    std::string bytes;
    std::size_t start = 0;
    // Reads from start up to end and then moves start there, so successive calls cover the text
    // without gap or overlap. Two equal cuts make an empty piece, which the decoder has to take
    // without harm to what it holds.
    auto feed = [&](std::size_t end) {
        const std::string_view piece = text.substr(start, end - start);
        // The room is asked of this decoder before each piece and not worked out once, since what
        // it holds from earlier pieces can change how much the next one yields.
        std::vector<char> out(decoder.UpdateRoom(piece.size()));
        // Both arguments are evaluated before append runs, so the buffer is filled by the time it
        // is read; out is not resized in between, which keeps the pointer from data() valid in
        // either order.
        bytes.append(out.data(), decoder.Update(piece, std::span<char>(out)));
        start = end;
    };
    // The cuts must ascend and stay within the text: a cut below start would make end - start wrap
    // round to a huge length, and a start beyond the size would make substr throw.
    for (const std::size_t cut : cuts) {
        feed(cut);
    }
    feed(text.size());
    // Asked after the last Update, because Finish writes what the decoder still holds at that
    // point.
    std::vector<char> last(decoder.FinishRoom());
    bytes.append(last.data(), decoder.Finish(std::span<char>(last)));
    // The fault is read after Finish, since a missing pad or a lone character shows only once it
    // is known that no more text follows.
    return {bytes, decoder.Fault()};
}

// Starts from the key and not from a Codec, so the expected answer owes nothing to the tables or
// kernels under test.
Read Expected(std::string_view key, std::string_view text, const ReadOptions& options)
{
    const Oracle::TextReading r = Oracle::Read(key, text, ToOracle(options));
    return {r.bytes, ToFault(r)};
}

// Named cases under the RFC key, their answers worked out by hand from the rules.
struct Case {
    const char* what;
    std::string text;
    ReadOptions options;
    // For a case with a fault, the bytes of the groups before it, not an empty string: reading
    // stops at the fault but keeps what it already has.
    std::string bytes;
    std::optional<StrictFault> fault;
};

// Only the form and strictness are set, so line breaks, a byte-order mark and foreign characters
// all count as faults unless a case builds its own options.
ReadOptions Strict(TextForm form = TextForm::Bytes)
{
    ReadOptions o;
    o.form = form;
    o.strict = true;
    return o;
}

// RfcCases copies these constants while it is initialised, and objects in one translation unit are
// initialised in order of definition, so they have to stay above it.
const ReadOptions Plain{};
const ReadOptions Breaks{.skipLineBreaks = true};
const ReadOptions StrictBreaks{.skipLineBreaks = true, .strict = true};
const ReadOptions Mark{.skipByteOrderMark = true};
const ReadOptions MarkUtf8{.form = TextForm::Utf8, .skipByteOrderMark = true};
const ReadOptions Foreign{.ignoreForeign = true};
const ReadOptions Utf8{.form = TextForm::Utf8};

// Places count characters from 0. In the first case the LF takes a slot of value 0, so the second
// group is LF, Y, m, F = 0, 24, 38, 5, which packs to 01 89 85, and the last 'y' is alone and
// yields nothing. A Euro sign in UTF-8 takes one slot, not three: 0, Q, U, J = 0, 16, 20, 9 gives
// 01 05 09.
const std::vector<Case> RfcCases = {
    // The format's own reading stays as it was.
    {"no options: a line break takes a slot",
     "Zm9v\nYmFy",
     Plain,
     std::string("foo\x01\x89\x85", 6),
     {}},
    {"line breaks skipped", "Zm9v\nYmFy\r\n", Breaks, "foobar", {}},
    {"wrapped inside a group", "Zm\n9v\r\nYm\rFy", Breaks, "foobar", {}},
    {"concatenated encodings decode to the concatenation", "Zm8=\nYmFy", Breaks, "fobar", {}},
    {"a byte-order mark skipped in byte text", "\xEF\xBB\xBFZm9v", Mark, "foo", {}},
    {"a byte-order mark skipped in UTF-8 text", "\xEF\xBB\xBFZm9v", MarkUtf8, "foo", {}},
    {"a byte-order mark further on is foreign", "Zm9v\xEF\xBB\xBF", MarkUtf8, "foo", {}},
    {"a cut byte-order mark is one foreign character", "\xEF\xBBQQ", MarkUtf8, "\x01\x04", {}},
    {"foreign characters skipped", "Z m9\tv!", Foreign, "foo", {}},
    {"a foreign UTF-8 character is one character of value 0",
     "QUJD\xE2\x82\xAC"
     "QUJ",
     Utf8,
     std::string("ABC\x01\x05\x09", 6),
     {}},
    {"an ill-formed sequence is one character",
     "QUJD\xE2\x82QUJ",
     Utf8,
     std::string("ABC\x01\x05\x09", 6),
     {}},
    {"a Latin-1 character in UTF-8 is its byte, foreign to this key",
     "\xC3\xA9QUJ",
     Utf8,
     std::string("\x01\x05\x09", 3),
     {}},
    // Strict reading: what encoding writes passes.
    {"strict: canonical text", "Zm9vYmFy", Strict(), "foobar", {}},
    {"strict: one pad", "Zm8=", Strict(), "fo", {}},
    {"strict: two pads", "Zg==", Strict(), "f", {}},
    {"strict: empty", "", Strict(), "", {}},
    {"strict with line breaks: wrapped text", "Zm9v\nYmE=\n", StrictBreaks, "fooba", {}},
    // Strict reading: every cause, with the bytes of the groups before the fault.
    {"strict: a character not in the key", "Zm9v Zm9v", Strict(), "foo",
     StrictFault{4, StrictCause::ForeignCharacter}},
    {"strict: a line break is not in the key", "Zm9v\nZm9v", Strict(), "foo",
     StrictFault{4, StrictCause::ForeignCharacter}},
    {"strict: a pad in the first slot", "Zm9v=m9v", Strict(), "foo",
     StrictFault{4, StrictCause::PadInMiddle}},
    {"strict: a pad in the second slot", "Z=9v", Strict(), "",
     StrictFault{1, StrictCause::PadInMiddle}},
    {"strict: a pad in the third slot before a digit", "Zg=v", Strict(), "",
     StrictFault{2, StrictCause::PadInMiddle}},
    {"strict: concatenated encodings fail at the inner pad after its group", "Zm8=YmFy", Strict(),
     "fo", StrictFault{3, StrictCause::PadInMiddle}},
    {"strict: two pads then more", "Zg==YmFy", Strict(), "f",
     StrictFault{2, StrictCause::PadInMiddle}},
    {"strict: a third pad", "Zg===", Strict(), "f", StrictFault{2, StrictCause::PadInMiddle}},
    {"strict: a concatenation across a line break", "Zm8=\nYmFy", StrictBreaks, "fo",
     StrictFault{3, StrictCause::PadInMiddle}},
    {"strict: a missing pad", "Zm9vYmE", Strict(), "foo", StrictFault{7, StrictCause::MissingPad}},
    {"strict: two missing pads", "Zm9vZg", Strict(), "foo",
     StrictFault{6, StrictCause::MissingPad}},
    {"strict: one of two pads missing", "Zm9vZg=", Strict(), "foo",
     StrictFault{7, StrictCause::MissingPad}},
    {"strict: a missing pad before a final line break", "Zm9vYmE\n", StrictBreaks, "foo",
     StrictFault{7, StrictCause::MissingPad}},
    {"strict: an 18-character token", "Zm9vYmFyZm9vYmFyZg", Strict(), "foobarfoobar",
     StrictFault{18, StrictCause::MissingPad}},
    {"strict: bits left in the third digit", "Zm9=", Strict(), "",
     StrictFault{2, StrictCause::NonZeroBits}},
    {"strict: bits left in the second digit", "Zh==", Strict(), "",
     StrictFault{1, StrictCause::NonZeroBits}},
    {"strict: bits left in an unpadded tail", "Zm9vZh", Strict(), "foo",
     StrictFault{5, StrictCause::NonZeroBits}},
    {"strict: a lone character", "Zm9vZ", Strict(), "foo",
     StrictFault{4, StrictCause::LoneCharacter}},
    {"strict: a lone pad", "Zm9v=", Strict(), "foo", StrictFault{4, StrictCause::PadInMiddle}},
    {"strict: places count skipped characters", "Zm\r\n9v\r\n!", StrictBreaks, "foo",
     StrictFault{8, StrictCause::ForeignCharacter}},
    {"strict: places count a byte-order mark as three bytes",
     "\xEF\xBB\xBFZm9=", ReadOptions{.skipByteOrderMark = true, .strict = true}, "",
     StrictFault{5, StrictCause::NonZeroBits}},
    {"strict: places count a UTF-8 character as one", "\xEF\xBB\xBFZm9=",
     ReadOptions{.form = TextForm::Utf8, .skipByteOrderMark = true, .strict = true}, "",
     StrictFault{3, StrictCause::NonZeroBits}},
    {"strict: a character beyond U+00FF", "Zm9v\xE2\x82\xAC", Strict(TextForm::Utf8), "foo",
     StrictFault{4, StrictCause::ForeignCharacter}},
    {"strict: skipped foreign characters are no fault",
     "Zm 9v",
     ReadOptions{.ignoreForeign = true, .strict = true},
     "foo",
     {}},
};

// Two strict answers traced: in "Zm9=" the digit '9' is 61 = 111101, and its last two bits belong
// to no byte, so the fault is at place 2. In "Zh==" the digit 'h' is 33 = 100001 with four such
// bits, so the fault is at place 1.
TEST(TextReading, ReadsTheNamedCases)
{
    const Codec codec(TestKeys::Rfc4648);
    for (const Case& c : RfcCases) {
        const Read expected{c.bytes, c.fault};
        // EXPECT and not ASSERT, so that one wrong case does not hide those after it; c.what tells
        // which one failed.
        EXPECT_EQ(Whole(codec, c.text, c.options), expected) << c.what;
        // The oracle reads them so too, so that the random cases below test against a reading
        // that agrees with these answers.
        EXPECT_EQ(Expected(codec.Key(), c.text, c.options), expected) << c.what << " (oracle)";
    }
}

TEST(TextReading, StringFormThrowsTheFault)
{
    const Codec codec(TestKeys::Rfc4648);
    EXPECT_EQ(codec.Decode("Zm9vYmE=", Strict()), "fooba");
    try {
        (void)codec.Decode("Zm8=YmFy", Strict());
        // Reached only if Decode returns, which would otherwise let the test pass without looking
        // at the exception.
        FAIL() << "no StrictError";
    } catch (const Tivrel::StrictError& e) {
        // The extra parentheses keep the macro from taking the comma inside the braces as the end
        // of its argument.
        EXPECT_EQ(e.Fault(), (StrictFault{3, StrictCause::PadInMiddle}));
        // The message counts characters from 1 while the fault's position counts from 0, so place
        // 3 is worded as character 4.
        EXPECT_STREQ(e.what(), "Tivrel: invalid input at character 4: pad in the middle");
    }
}

// These phrases are part of what StrictError::what() says after the colon, so a change of wording
// here is a change in the messages that callers see.
TEST(TextReading, WordsEveryCause)
{
    EXPECT_EQ(Tivrel::CauseText(StrictCause::ForeignCharacter), "character not in the key");
    EXPECT_EQ(Tivrel::CauseText(StrictCause::PadInMiddle), "pad in the middle");
    EXPECT_EQ(Tivrel::CauseText(StrictCause::MissingPad), "missing pad at the end");
    EXPECT_EQ(Tivrel::CauseText(StrictCause::NonZeroBits), "non-zero bits in the last digit");
    EXPECT_EQ(Tivrel::CauseText(StrictCause::LoneCharacter), "lone character at the end");
}

// The faults that a stand-in byte once hid under a key that holds 0x00-0x09.
TEST(TextReading, AForeignCharacterIsNoLineBreakUnderAnyKey)
{
    const Codec codec(LowTen);
    const ReadOptions breaks{.form = TextForm::Utf8, .skipLineBreaks = true};
    // 'A' is digit 10 in this key, so AAAA is 28 a2 8a. The Euro sign must fill the first slot of
    // the next group with 0, and 0, 10, 10, 10 is 00 a2 8a. Skipped as a line break, it would
    // leave AAA as a mere tail and one byte fewer.
    EXPECT_EQ(Hex(codec.Decode("AAAA\xE2\x82\xAC"
                               "AAA",
                               breaks)),
              "28a28a00a28a");
    const ReadOptions strict{.form = TextForm::Utf8, .skipLineBreaks = true, .strict = true};
    // The literal is split because a hex escape runs on over every hex digit that follows, and 'A'
    // is one. 0xFF can begin no UTF-8 character, so it counts as one foreign character at place 4.
    EXPECT_EQ(Whole(codec,
                    "AAAA\xFF"
                    "AAAA",
                    strict),
              (Read{"\x28\xA2\x8A", StrictFault{4, StrictCause::ForeignCharacter}}));
    // 0x0A is the lowest byte that this key leaves free, so simply taking the first free byte as
    // the foreign one would give LF here, which skipLineBreaks then drops.
    EXPECT_NE(codec.ForeignByte(), '\n');
    EXPECT_NE(codec.ForeignByte(), '\r');
}

TEST(TextReading, ContainsTellsAKeyByteFromAForeignOne)
{
    const Codec codec(TestKeys::Rfc4648);
    EXPECT_TRUE(codec.Contains('A'));
    EXPECT_TRUE(codec.Contains('='));
    EXPECT_FALSE(codec.Contains('!'));
    // A foreign byte has the value 0, the same as the digit 'A', so the value alone cannot tell
    // them apart; that takes Contains.
    EXPECT_EQ(codec.ValueOf('A'), codec.ValueOf('!'));
}

// Characters that meet every rule under key: digits with and without low bits, the pad, both line
// breaks, a foreign byte, the bytes of a byte-order mark, a UTF-8 lead byte, a continuation byte.
std::string Alphabet(std::string_view key)
{
    // The three digits matter for strict reading before pads: key[0] and key[16] (010000) have
    // their last four bits zero and can stand before two pads, while key[1] (000001) leaves a bit
    // over. key[64] is the pad.
    std::string chars = {key[0], key[1], key[16], key[64], '\n',  '\r',
                         '\xEF', '\xBB', '\xBF',  '\xC3',  '\xA9'};
    // Appends the lowest byte that is neither in the key nor a line break. One is found for any
    // key, as 65 key bytes and two breaks cannot use up 256. It must stay last, because other
    // tests take it with back(), and it is below 0x80, so it is a single byte in UTF-8 too.
    for (unsigned b = 0; b < 256; ++b) {
        if (key.find(static_cast<char>(b)) == std::string_view::npos && b != '\n' && b != '\r') {
            chars += static_cast<char>(b);
            break;
        }
    }
    return chars;
}

// The fixture holds no state; each test builds its own codec and generator from the key in
// GetParam(), so the tests do not depend on the order they run in.
class TextKeysTest : public ::testing::TestWithParam<TestKeys::Named> {};

// Every text of up to four characters of the alphabet, under every option, whole and at every
// cut, against the oracle.
TEST_P(TextKeysTest, ReadsEveryShortTextLikeTheOracle)
{
    const std::string& key = GetParam().key;
    const Codec codec(key);
    const std::string alphabet = Alphabet(key);
    const std::vector<ReadOptions> options = EveryReadOptions();
    std::vector<std::string> texts = {""};
    for (std::size_t length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& t : texts) {
            // texts holds every length so far, and only those of the length just before are
            // extended, or shorter texts would be made again. With 12 characters this gives 1 + 12
            // + 144 + 1728 + 20736 = 22621 texts, each read under 32 option sets.
            if (t.size() + 1 == length) {
                for (const char c : alphabet) {
                    longer.push_back(t + c);
                }
            }
        }
        // Added only after the loop over texts has ended, since growing the vector inside it would
        // invalidate the loop's iterators.
        texts.insert(texts.end(), longer.begin(), longer.end());
    }
    std::size_t failures = 0;
    for (const std::string& text : texts) {
        for (const ReadOptions& o : options) {
            const Read expected = Expected(key, text, o);
            const Read whole = Whole(codec, text, o);
            // The count goes up only on a mismatch, because && stops before failures++ otherwise.
            // Ten mismatches are printed in full and the rest just counted, so a broken rule does
            // not flood the log.
            if (whole != expected && failures++ < 10) {
                ADD_FAILURE() << Hex(text) << " " << Describe(o) << ": got "
                              << ::testing::PrintToString(whole) << " expected "
                              << ::testing::PrintToString(expected);
            }
            // Cuts at 0 and at the size are included, so an empty first piece and an empty last
            // one are tried as well.
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                const Read cutRead = InPieces(codec, text, o, {cut});
                if (cutRead != expected && failures++ < 10) {
                    ADD_FAILURE() << Hex(text) << " cut at " << cut << " " << Describe(o)
                                  << ": got " << ::testing::PrintToString(cutRead) << " expected "
                                  << ::testing::PrintToString(expected);
                }
            }
        }
    }
    // Gives the total, including the mismatches past the tenth that were not printed.
    EXPECT_EQ(failures, 0u);
}

// A text made of what the faces meet: encodings in both forms, wrapped and not, with CR LF,
// concatenated, with a byte-order mark, stray foreign and ill-formed characters, and faults.
std::string RandomText(std::string_view key, std::mt19937& rng, std::size_t parts)
{
    std::string text;
    if (rng() % 4 == 0) {
        text += "\xEF\xBB\xBF";
    }
    // The parts are joined with nothing between them, so the pads that end one encoding land in
    // the middle of the text when another follows; for strict reading that is a fault, otherwise a
    // concatenation.
    for (std::size_t p = 0; p < parts; ++p) {
        std::string source(rng() % 300, '\0');
        for (char& c : source) {
            c = static_cast<char>(rng());
        }
        const bool utf8 = rng() % 2 == 0;
        // A third of the parts get width 0, which writes no breaks between lines; the others get 1
        // to 80, so many widths are no multiple of four and break inside a group.
        const std::size_t width = rng() % 3 == 0 ? 0 : 1 + rng() % 80;
        std::string encoded = Oracle::Write(key, source, utf8, width, rng() % 2 == 0);
        if (rng() % 3 == 0) {
            std::string crlf;
            // Under a key that has LF as a digit this also puts a CR before such digits. That does
            // no harm, as the callers work out the expected answer from the finished text and not
            // from the source.
            for (const char c : encoded) {
                crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            }
            encoded = crlf;
        }
        // Three of the eight draws damage the part and five leave it as written, so faults are
        // common but long undamaged stretches are too.
        switch (rng() % 8) {
        case 0: // a foreign or ill-formed character somewhere
            // An insert at half the size is valid for an empty part as well, so this case needs no
            // check. In UTF-8 text it may fall between the two bytes of one character and make
            // both halves ill-formed.
            encoded.insert(encoded.size() / 2, rng() % 2 == 0 ? "\xE2\x82\xAC" : "\xFF");
            break;
        case 1: // a character dropped
            // An empty source can give an empty part, and the remainder by its size of zero would
            // be undefined.
            if (!encoded.empty()) {
                encoded.erase(rng() % encoded.size(), 1);
            }
            break;
        case 2: // a character changed to some key character
            if (!encoded.empty()) {
                // The draw over 65 takes in the pad. In UTF-8 text a key byte from 0x80 on, put in
                // alone like this, is most often an ill-formed sequence.
                encoded[rng() % encoded.size()] = key[rng() % 65];
            }
            break;
        default:
            break;
        }
        text += encoded;
    }
    return text;
}

std::vector<std::size_t> RandomCuts(std::size_t size, std::mt19937& rng)
{
    std::vector<std::size_t> cuts;
    const std::size_t count = rng() % 12;
    for (std::size_t i = 0; i < count; ++i) {
        cuts.push_back(size == 0 ? 0 : rng() % (size + 1));
    }
    // InPieces needs ascending cuts. Repeated ones are left in on purpose of the test's coverage:
    // they become empty pieces.
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

TEST_P(TextKeysTest, ReadsRandomLongTextsLikeTheOracleOnEveryKernelAndCut)
{
    const std::string& key = GetParam().key;
    std::mt19937 rng(12345);
    const std::vector<ReadOptions> options = EveryReadOptions();
    for (const std::string_view kernel : Tivrel::SupportedKernels()) {
        // Naming the kernel makes the codec use that one, where the constructor without a name
        // leaves the choice to the library.
        const Codec codec(key, kernel);
        for (int round = 0; round < 60; ++round) {
            const std::string text = RandomText(key, rng, 1 + rng() % 4);
            const ReadOptions& o = options[rng() % options.size()];
            const Read expected = Expected(key, text, o);
            const Read whole = Whole(codec, text, o);
            // The fault is compared first and the bytes through FirstDifference, which yields npos
            // when the two agree, so a failure names a place instead of printing both outputs. The
            // hex of the text in the message is enough to repeat the case.
            ASSERT_EQ(whole.fault, expected.fault)
                << kernel << " " << Describe(o) << " " << Hex(text);
            ASSERT_EQ(FirstDifference(whole.bytes, expected.bytes), std::string_view::npos)
                << kernel << " " << Describe(o) << " " << Hex(text);
            const std::vector<std::size_t> cuts = RandomCuts(text.size(), rng);
            ASSERT_EQ(InPieces(codec, text, o, cuts), expected)
                << kernel << " " << Describe(o) << " " << Hex(text);
        }
    }
}

// Long texts, a megabyte and more, so that every stretch the reading takes at a time ends
// somewhere inside them.
TEST_P(TextKeysTest, ReadsLongWrappedTextsWholeAndInPieces)
{
    const std::string& key = GetParam().key;
    std::mt19937 rng(99);
    // A multiple of three, so the encoding is 400000 digits with no pad, broken into lines of 76.
    std::string source(300000, '\0');
    for (char& c : source) {
        c = static_cast<char>(rng());
    }
    for (const bool utf8 : {false, true}) {
        const std::string text = Oracle::Write(key, source, utf8, 76, true);
        // A key's own bytes are read as digits even with skipLineBreaks on, so under a key with LF
        // or CR the breaks that wrapping adds become digits and the source does not come back. The
        // comparisons with the oracle still hold for such keys.
        const bool breaksAreDigits = key.find_first_of("\r\n") != std::string::npos;
        for (const bool strict : {false, true}) {
            const ReadOptions o{.form = utf8 ? TextForm::Utf8 : TextForm::Bytes,
                                .skipLineBreaks = true,
                                .strict = strict};
            const Read expected = Expected(key, text, o);
            if (!breaksAreDigits) {
                // Checks the oracle itself against the known source, so that the library is not
                // merely compared with an answer that is wrong in the same way.
                EXPECT_EQ(expected.bytes, source);
            }
            const Read whole = Whole(Codec(key), text, o);
            EXPECT_EQ(whole.fault, expected.fault);
            EXPECT_EQ(FirstDifference(whole.bytes, expected.bytes), std::string_view::npos);
            const Read cut = InPieces(Codec(key), text, o, RandomCuts(text.size(), rng));
            EXPECT_EQ(cut.fault, expected.fault);
            EXPECT_EQ(FirstDifference(cut.bytes, expected.bytes), std::string_view::npos);
        }
    }
}

// Text in lines of many widths, with LF, CR LF and empty lines, a few breaks out of place, and a
// foreign character, a pad or a stray break at every place of one line, read with line breaks
// skipped on every kernel, strict and not, whole and in pieces, against the oracle.
TEST_P(TextKeysTest, SkipsLineBreaksWhereverTheyStandOnEveryKernel)
{
    const std::string& key = GetParam().key;
    if (key.find_first_of("\r\n") != std::string::npos) {
        GTEST_SKIP() << "line breaks are digits of this key";
    }
    std::mt19937 rng(76);
    // 700 is 233 groups and one byte over, so the encoding is 936 characters and ends in two pads,
    // which strict reading must accept even with breaks around them.
    std::string source(700, '\0');
    for (char& c : source) {
        c = static_cast<char>(rng());
    }
    const std::string oneLine = Oracle::Encode(key, source);
    struct Lines {
        std::size_t width;
        std::string_view lineBreak;
    };
    // Widths 76, 64, 32, 16 and 100 break between groups; 63, 33, 31 and 5 are no multiples of
    // four and break inside them. "\n\n" makes empty lines, and the last shape has a CR on its own
    // as its break.
    const Lines shapes[] = {{76, "\n"}, {76, "\r\n"}, {64, "\n"},   {63, "\r\n"}, {33, "\n"},
                            {32, "\n"}, {31, "\n\n"}, {16, "\r\n"}, {5, "\n"},    {100, "\r"}};
    const char foreign = Alphabet(key).back();
    for (const std::string_view kernel : Tivrel::SupportedKernels()) {
        const Codec codec(key, kernel);
        for (const Lines& shape : shapes) {
            std::string wrapped;
            // substr shortens the last line to what is left, and that line gets its break too, so
            // the wrapped text ends in one.
            for (std::size_t at = 0; at < oneLine.size(); at += shape.width) {
                wrapped += oneLine.substr(at, shape.width);
                wrapped += shape.lineBreak;
            }
            std::vector<std::string> texts = {wrapped};
            // A line of another length now and then, as a hand-edited text has.
            std::string uneven = wrapped;
            for (int k = 0; k < 6; ++k) {
                // The places are random but the breaks alternate, three LF and three CR, and each
                // insert shifts the text behind it, so from there on lines no longer start at
                // regular distances.
                uneven.insert(rng() % uneven.size(), 1, "\n\r"[k % 2]);
            }
            texts.push_back(uneven);
            // Every place of the third line, and the ends of the text.
            const std::size_t line = 2 * (shape.width + shape.lineBreak.size());
            // Two places beyond the line's width cover its break: both bytes of a CR LF, or a
            // single break and the first character of the next line.
            for (std::size_t p = line; p < std::min(wrapped.size(), line + shape.width + 2); ++p) {
                for (const char bad : {foreign, key[64], '\n'}) {
                    std::string text = wrapped;
                    // The character is replaced and not inserted, so a break here also takes a
                    // digit away and moves all later digits one slot back, and a bad character on
                    // the break itself joins two lines.
                    text[p] = bad;
                    texts.push_back(text);
                }
            }
            for (const std::string& text : texts) {
                for (const bool strict : {false, true}) {
                    // The same bytes are read in both forms. Under a key with bytes from 0x80 on
                    // they are mostly ill-formed as UTF-8, which the oracle's answer takes into
                    // account.
                    for (const TextForm form : {TextForm::Bytes, TextForm::Utf8}) {
                        const ReadOptions o{.form = form, .skipLineBreaks = true, .strict = strict};
                        const Read expected = Expected(key, text, o);
                        ASSERT_EQ(Whole(codec, text, o), expected)
                            << kernel << " " << shape.width << " " << Describe(o) << " "
                            << Hex(text);
                        const std::vector<std::size_t> cuts = RandomCuts(text.size(), rng);
                        ASSERT_EQ(InPieces(codec, text, o, cuts), expected)
                            << kernel << " " << shape.width << " " << Describe(o) << " "
                            << Hex(text);
                    }
                }
            }
        }
    }
}

// Every cause of a strict fault, at every cut of the stream.
TEST_P(TextKeysTest, StrictFaultsAreTheSameAtEveryCut)
{
    const std::string& key = GetParam().key;
    const Codec codec(key);
    // The source has 39 bytes, so this is 13 whole groups, 52 characters without a pad, and
    // whatever is joined in front of it or cut off behind it decides the outcome.
    const std::string good = Oracle::Encode(key, "strict reading stops at the first fault");
    std::string foreign = good;
    // Place 9 is the second slot of the third group, so two whole groups, six bytes, are decoded
    // before the fault.
    foreign.insert(9, Alphabet(key).substr(Alphabet(key).size() - 1));
    // The prefix of 40 characters is ten whole groups, so what is added to it starts a new group:
    // key[1] is 000001, whose last bit has no byte to go to before two pads, and key[0] alone is
    // too short for a byte.
    const std::vector<std::string> texts = {
        good,
        foreign,                                                  // a character not in the key
        Oracle::Encode(key, "ab") + good,                         // a pad in the middle
        good.substr(0, good.size() - 1),                          // a missing pad
        good.substr(0, 40) + key[0] + key[1] + key[64] + key[64], // non-zero bits
        good.substr(0, 40) + key[0],                              // a lone character
        std::string(1, key[64]) + good,                           // a pad in the first slot
    };
    for (const std::string& text : texts) {
        for (const TextForm form : {TextForm::Bytes, TextForm::Utf8}) {
            // Carries the same characters over to UTF-8, where those from 0x80 on take two bytes,
            // so some of the cuts below fall inside a character.
            const std::string given = form == TextForm::Utf8 ? Tivrel::Latin1ToUtf8(text) : text;
            const ReadOptions o{.form = form, .strict = true};
            const Read expected = Expected(key, given, o);
            ASSERT_EQ(Whole(codec, given, o), expected) << Hex(given);
            for (std::size_t cut = 0; cut <= given.size(); ++cut) {
                ASSERT_EQ(InPieces(codec, given, o, {cut}), expected)
                    << Hex(given) << " cut at " << cut;
                // A middle piece of three bytes is shorter than a group, so the decoder must carry
                // a partial group through two piece ends. Near the end of the text min keeps the
                // second cut within it.
                ASSERT_EQ(InPieces(codec, given, o, {cut, std::min(cut + 3, given.size())}),
                          expected)
                    << Hex(given) << " cut at " << cut << " and 3 later";
            }
        }
    }
}

// A foreign byte or a pad at every place of a text long enough for the kernels' blocks, on every
// kernel: strict reading stops there, with the bytes of every group before it.
TEST_P(TextKeysTest, StrictReadingStopsAtEveryPlaceOnEveryKernel)
{
    const std::string& key = GetParam().key;
    std::mt19937 rng(5);
    std::string source(450, '\0');
    for (char& c : source) {
        c = static_cast<char>(rng());
    }
    const std::string good = Oracle::Encode(key, source);
    const char foreign = Alphabet(key).back();
    for (const std::string_view kernel : Tivrel::SupportedKernels()) {
        const Codec codec(key, kernel);
        // The undamaged text must pass first; 450 bytes make 150 groups without a pad, so any
        // fault found below comes from the one changed character.
        ASSERT_EQ(Whole(codec, good, Strict()), (Read{source, std::nullopt})) << kernel;
        for (std::size_t p = 0; p < good.size(); ++p) {
            for (const char bad : {foreign, key[64]}) {
                std::string text = good;
                text[p] = bad;
                const Read expected = Expected(key, text, Strict());
                ASSERT_EQ(Whole(codec, text, Strict()), expected) << kernel << " at " << p;
                // The simple rule holds only for the foreign byte. A pad is judged with its group
                // and what follows it, and as the last character it may even be valid, so its
                // place and bytes are left to the oracle.
                if (bad == foreign) {
                    ASSERT_EQ(expected.fault, (StrictFault{p, StrictCause::ForeignCharacter}));
                    // The division comes first, so p / 4 counts whole groups: for p = 6 that is
                    // one group and the first three bytes.
                    ASSERT_EQ(expected.bytes, source.substr(0, p / 4 * 3));
                }
            }
        }
    }
}

// Encoding in both forms and in lines, whole and at every cut, against the oracle, and read back.
TEST_P(TextKeysTest, WritesBothFormsInLinesAndReadsThemBack)
{
    const std::string& key = GetParam().key;
    const Codec codec(key);
    std::mt19937 rng(7);
    const bool breaksAreDigits = key.find_first_of("\r\n") != std::string::npos;
    // 56 and 57 bytes both encode to 76 characters, one full line of 76, the first with a pad and
    // the second without; 58 bytes give 80 and need a second line. Zero tests what is written for
    // nothing.
    for (const std::size_t size : {0u, 1u, 2u, 3u, 4u, 56u, 57u, 58u, 100u, 1000u, 20000u}) {
        std::string source(size, '\0');
        for (char& c : source) {
            c = static_cast<char>(rng());
        }
        for (const TextForm form : {TextForm::Bytes, TextForm::Utf8}) {
            // Width 0 writes one line, 1 puts a break after each character, 4 after each group,
            // and 77 is no multiple of four, so its breaks fall inside groups.
            for (const std::size_t width : {0u, 1u, 4u, 76u, 77u}) {
                for (const bool finalBreak : {false, true}) {
                    const WriteOptions w{form, width, finalBreak};
                    const std::string expected =
                        Oracle::Write(key, source, form == TextForm::Utf8, width, finalBreak);
                    ASSERT_EQ(codec.Encode(source, w), expected) << size << " " << width;
                    // MaxEncodedSize only has to be large enough, hence the comparison by at most
                    // and not by equality.
                    ASSERT_LE(expected.size(), codec.MaxEncodedSize(size, w));
                    Encoder encoder(codec, w);
                    std::string streamed;
                    std::size_t at = 0;
                    while (at < source.size()) {
                        // A piece may be empty, in which case at stays put and the loop goes round
                        // again with a new draw. min keeps the last piece within the source.
                        const std::size_t piece =
                            std::min<std::size_t>(rng() % 50, source.size() - at);
                        std::vector<char> out(encoder.UpdateRoom(piece));
                        streamed.append(out.data(),
                                        encoder.Update(std::string_view(source).substr(at, piece),
                                                       std::span<char>(out)));
                        at += piece;
                    }
                    // Adds the tail of an unfinished group and the final break, neither of which
                    // Update can write before it knows that the source has ended.
                    streamed += encoder.Finish();
                    ASSERT_EQ(streamed, expected) << size << " " << width;
                    // Under a key with LF or CR as digits, text with added breaks cannot be read
                    // back; it can if no break was written at all, since those bytes are then all
                    // digits.
                    if (!breaksAreDigits || (width == 0 && !finalBreak)) {
                        const ReadOptions r{.form = form, .skipLineBreaks = true, .strict = true};
                        ASSERT_EQ(Whole(codec, expected, r), (Read{source, std::nullopt}))
                            << size << " " << width;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, TextKeysTest, ::testing::ValuesIn(TextKeys()),
                         [](const auto& param) { return param.param.name; });

TEST(TextWriting, AKeyByteFromU0080OnIsTwoBytesOfUtf8)
{
    const Codec codec(EAcute);
    // The first three bytes are 000101 four times over, that is digit 5 in all four slots, so the
    // encoding is certain to contain U+00E9.
    const std::string source("\x14\x51\x45hello", 8);
    const std::string utf8 = codec.Encode(source, WriteOptions{.form = TextForm::Utf8});
    EXPECT_NE(utf8.find("\xC3\xA9"), std::string::npos);
    EXPECT_EQ(codec.Decode(utf8, ReadOptions{.form = TextForm::Utf8}), source);
    EXPECT_EQ(codec.Decode(codec.Encode(source), ReadOptions{}), source);
}

struct KeyCase {
    const char* what;
    std::string candidate;
    TextForm form;
    std::optional<Tivrel::KeyFault> fault;
    // Compared only when a fault is expected, so it is empty for the candidates that are valid
    // keys.
    const char* sentence;
};

using Kind = Tivrel::KeyFault::Kind;

// Places in a KeyFault count from 0 and the sentences from 1: place 21 is worded as the 22nd
// character and the earlier place 0 as the 1st. The last field is the character's code point, or
// for NotUtf8 the offending byte. In the case that counts UTF-8 characters, 65 bytes hold only 64
// of them, as U+00E9 takes two.
const std::vector<KeyCase> KeyCases = {
    {"a key", TestKeys::Rfc4648, TextForm::Bytes, std::nullopt, ""},
    {"a key in UTF-8", Tivrel::Latin1ToUtf8(EAcute), TextForm::Utf8, std::nullopt, ""},
    {"too short", "base64", TextForm::Bytes, Tivrel::KeyFault{Kind::Length, 6, 0, 0, 0},
     "The key has 6 characters; it needs 65."},
    {"too long", TestKeys::Rfc4648 + "!", TextForm::Bytes,
     Tivrel::KeyFault{Kind::Length, 66, 0, 0, 0}, "The key has 66 characters; it needs 65."},
    {"a repeat", "ABA" + TestKeys::Rfc4648.substr(3), TextForm::Bytes,
     Tivrel::KeyFault{Kind::Repeat, 65, 2, 0, 'A'}, "Its 3rd character, 'A', repeats the 1st."},
    {"a repeated space", " " + TestKeys::Rfc4648.substr(1, 20) + " " + TestKeys::Rfc4648.substr(22),
     TextForm::Bytes, Tivrel::KeyFault{Kind::Repeat, 65, 21, 0, ' '},
     "Its 22nd character, U+0020, repeats the 1st."},
    {"UTF-8 counts characters", Tivrel::Latin1ToUtf8(EAcute).substr(0, 65), TextForm::Utf8,
     Tivrel::KeyFault{Kind::Length, 65 - 1, 0, 0, 0}, "The key has 64 characters; it needs 65."},
    {"beyond U+00FF", "AB\xE2\x82\xAC" + TestKeys::Rfc4648.substr(3), TextForm::Utf8,
     Tivrel::KeyFault{Kind::BeyondLatin1, 65, 2, 0, 0x20AC},
     "Its 3rd character, '\xE2\x82\xAC' (U+20AC), is beyond U+00FF and has no byte of its own."},
    {"not UTF-8", "AB\xE9" + TestKeys::Rfc4648.substr(3), TextForm::Utf8,
     Tivrel::KeyFault{Kind::NotUtf8, 65, 2, 0, 0xE9},
     "Its 3rd character begins with the byte 0xE9, which is not UTF-8."},
    {"the same bytes as byte text are a key", "AB\xE9" + TestKeys::Rfc4648.substr(3),
     TextForm::Bytes, std::nullopt, ""},
};

TEST(KeyFault, FindsAndWordsEveryFault)
{
    for (const KeyCase& c : KeyCases) {
        // FindKeyFault reports by value and does not throw, so one loop can go through valid and
        // faulty candidates alike.
        const std::optional<Tivrel::KeyFault> fault = Tivrel::FindKeyFault(c.candidate, c.form);
        ASSERT_EQ(fault, c.fault) << c.what;
        if (fault) {
            EXPECT_EQ(Tivrel::KeyFaultText(*fault), c.sentence) << c.what;
        }
    }
}

TEST(KeyFault, CodecThrowsItAsAnInvalidArgument)
{
    try {
        const Codec codec("base64");
        FAIL() << "no exception";
    } catch (const Tivrel::KeyError& e) {
        EXPECT_EQ(e.Fault().kind, Kind::Length);
        EXPECT_STREQ(e.what(), "The key has 6 characters; it needs 65.");
        // The reference binds only if KeyError derives from std::invalid_argument, so this line
        // checks at compile time that code catching the general type also gets this error and its
        // text.
        const std::invalid_argument& general = e;
        EXPECT_NE(std::string(general.what()).find("65"), std::string::npos);
    }
}

// The one UTF-8 reader, against the oracle's reading by the standard's table, over every
// sequence of up to three bytes drawn from bytes that meet every row's bounds.
TEST(Utf8Reader, ReadsLikeTheStandardsTable)
{
    // Built from a list of characters, so the NUL is kept as a byte of the string. The 23 bytes
    // stand at the edges of the ranges for lead and continuation bytes: 0x9F and 0xA0, for
    // example, divide what may follow 0xED from what may follow 0xE0.
    const std::string bytes = {'\x00', '\x41', '\x7F', '\x80', '\x8F', '\x90', '\x9F', '\xA0',
                               '\xBF', '\xC0', '\xC1', '\xC2', '\xDF', '\xE0', '\xE1', '\xED',
                               '\xEE', '\xEF', '\xF0', '\xF1', '\xF4', '\xF5', '\xFF'};
    std::vector<std::string> texts;
    for (const char a : bytes) {
        for (const char b : bytes) {
            for (const char c : bytes) {
                texts.push_back({a, b, c});
                // The added continuation byte lets four-byte sequences complete: F0 90 80 with 80
                // behind it is U+10000, while the three bytes alone are cut short.
                texts.push_back({a, b, c, '\x80'});
            }
        }
    }
    for (const std::string& text : texts) {
        std::vector<Oracle::Utf8Char> got;
        for (std::size_t at = 0; at < text.size();) {
            const Tivrel::Utf8Character c = Tivrel::ReadUtf8(std::string_view(text).substr(at));
            const bool whole = c.kind == Tivrel::Utf8Character::Kind::WellFormed;
            // An ill-formed sequence is recorded as -1, the oracle's mark for it, but its length
            // is kept, since how many bytes make up one ill-formed character decides the places in
            // strict faults.
            got.push_back({whole ? static_cast<long>(c.codePoint) : -1, c.length});
            // The loop relies on a length of at least one for any text that is not empty; a length
            // of zero would never end it.
            at += c.length;
        }
        const std::vector<Oracle::Utf8Char> expected = Oracle::Utf8Characters(text);
        // Must stop the test on a mismatch, because the loop below indexes both vectors by the
        // size of the first.
        ASSERT_EQ(got.size(), expected.size()) << Hex(text);
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].codePoint, expected[i].codePoint) << Hex(text);
            ASSERT_EQ(got[i].length, expected[i].length) << Hex(text);
        }
    }
    char out[Tivrel::MaxUtf8Length];
    // One or more characters for each length from one to four bytes, with both ends of the range,
    // U+0000 and U+10FFFF, among them.
    for (const char32_t c : {U'\0', U'A', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
        const std::size_t n = Tivrel::WriteUtf8(c, out);
        const Tivrel::Utf8Character back = Tivrel::ReadUtf8({out, n});
        EXPECT_EQ(back.codePoint, c);
        EXPECT_EQ(back.length, n);
    }
}

} // namespace
