// SPDX-License-Identifier: MIT
#include <tivrel/key_text.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char F = '\x7F'; // the foreign byte these tests hand in

struct TextCase {
    const char* what;
    std::string utf8;
    std::string latin1; // F marks a foreign character
};

// A well-formed character beyond U+00FF gives one F, but a malformed sequence gives one F for each
// of its bytes. Row order matters where rows are joined: the row ending in F0 9F 98 must not be
// followed by a continuation byte, which would complete the sequence and change the expected text.
const std::vector<TextCase> textCases = {
    {"ASCII", "Zm9v", "Zm9v"},
    {"NUL and control bytes", std::string("\0\x01\n", 3), std::string("\0\x01\n", 3)},
    {"Latin-1 letters", "\xC3\xA9\xC3\xBF\xC2\x80", "\xE9\xFF\x80"},
    {"a code point beyond U+00FF", "a\xC4\x80z", "a\x7Fz"},
    {"an emoji is one character", "a\xF0\x9F\x98\x80z", "a\x7Fz"},
    {"a stray continuation byte", "a\x80z", "a\x7Fz"},
    {"an overlong form is two bytes", "\xC1\x81", "\x7F\x7F"},
    {"a surrogate is three bytes", "\xED\xA0\x80", "\x7F\x7F\x7F"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\x7F\x7F\x7F\x7F"},
    {"a sequence cut by another character", "\xE2\x82z", "\x7F\x7Fz"},
    {"a sequence cut by the end", "ab\xF0\x9F\x98", "ab\x7F\x7F\x7F"},
    {"bytes that never begin a sequence", "\xF8\xFE\xFF", "\x7F\x7F\x7F"},
    {"long ASCII runs", std::string(70, 'a') + "\xC3\xA9" + std::string(40, 'b') + "\xFF",
     std::string(70, 'a') + "\xE9" + std::string(40, 'b') + "\x7F"},
};

TEST(Utf8ToLatin1, ReadsOneByteForEachCharacter)
{
    for (const auto& c : textCases) {
        EXPECT_EQ(Tivrel::EncodedTextFromUtf8(c.utf8, F), c.latin1) << c.what;
    }
}

TEST(Utf8ToLatin1, GivesTheSameBytesWhateverPiecesTheInputArrivesIn)
{
    std::string whole;
    std::string expected;
    for (const auto& c : textCases) {
        whole += c.utf8;
        expected += c.latin1;
    }
    for (std::size_t piece = 1; piece <= 7; ++piece) {
        std::string got;
        std::string pending;
        // Unconsumed bytes stay at the front of pending and are offered again with the next piece.
        // Only the last piece sets atEnd, which turns a cut sequence into foreign bytes instead of
        // holding it back.
        for (std::size_t at = 0; at < whole.size(); at += piece) {
            pending += whole.substr(at, piece);
            const bool atEnd = at + piece >= whole.size();
            std::string out(pending.size(), '\0');
            const auto [consumed, written] = Tivrel::Utf8ToLatin1(pending, F, out.data(), atEnd);
            got.append(out, 0, written);
            pending.erase(0, consumed);
            // A piece never holds back more than the start of one sequence.
            EXPECT_LT(pending.size(), 4u);
        }
        EXPECT_TRUE(pending.empty());
        EXPECT_EQ(got, expected) << "pieces of " << piece;
    }
}

TEST(Utf8ToLatin1, ConvertsInPlace)
{
    std::string whole;
    std::string expected;
    for (const auto& c : textCases) {
        whole += c.utf8;
        expected += c.latin1;
        std::string text = c.utf8;
        // Output never outgrows input, so the result fits over its own source and resize only cuts
        // off the leftover tail.
        text.resize(Tivrel::Utf8ToLatin1(text, F, text.data(), true).written);
        EXPECT_EQ(text, c.latin1) << c.what;
    }
    whole.resize(Tivrel::Utf8ToLatin1(whole, F, whole.data(), true).written);
    EXPECT_EQ(whole, expected);
}

TEST(Latin1ToUtf8, WritesEveryByteAsItsCodePoint)
{
    std::string all;
    for (unsigned b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string utf8 = Tivrel::Latin1ToUtf8(all);
    EXPECT_EQ(utf8.size(), 128u + 2 * 128u);
    // Code point 0xE9 starts after 128 single bytes and 0x69 pairs: 0x80 + 2 * 0x69 = 0xE9 + 0x69.
    EXPECT_EQ(utf8.substr(0xE9 + 0x69, 2), "\xC3\xA9");
    EXPECT_EQ(Tivrel::EncodedTextFromUtf8(utf8, F), all);
    // 256 bytes pass here, so KeyFromUtf8 judges characters only; the length rule is left to
    // IsValidKey.
    EXPECT_EQ(Tivrel::KeyFromUtf8(utf8), all);
}

TEST(Latin1ToUtf8Into, GivesTheSameTextWhereverThePiecesAreCut)
{
    std::string all;
    for (unsigned b = 0; b < 256; ++b) {
        // Pairs run FF 00, FE 01 and so on, each holding one byte that widens to two and one that
        // does not.
        all += static_cast<char>(255 - b);
        all += static_cast<char>(b);
    }
    const std::string whole = Tivrel::Latin1ToUtf8(all);
    for (std::size_t piece = 1; piece <= 5; ++piece) {
        std::string got;
        for (std::size_t at = 0; at < all.size(); at += piece) {
            const std::string_view bytes = std::string_view(all).substr(at, piece);
            constexpr char Guard = '\x5A';
            // Two bytes of room per input byte is the worst case; the extra Guard byte shows a
            // write just past it.
            std::string out(2 * bytes.size() + 1, Guard);
            const std::size_t written = Tivrel::Latin1ToUtf8Into(bytes, out.data());
            ASSERT_LE(written, 2 * bytes.size());
            ASSERT_EQ(out.back(), Guard);
            got.append(out, 0, written);
        }
        EXPECT_EQ(got, whole) << "pieces of " << piece;
    }
}

TEST(KeyFromUtf8, RefusesWhatCannotBeAKey)
{
    EXPECT_EQ(Tivrel::KeyFromUtf8("A\xC3\xA9"), std::optional<std::string>("A\xE9"));
    EXPECT_EQ(Tivrel::KeyFromUtf8(""), std::optional<std::string>(""));
    EXPECT_EQ(Tivrel::KeyFromUtf8("A\xC4\x80"), std::nullopt);
    EXPECT_EQ(Tivrel::KeyFromUtf8("A\xF0\x9F\x98\x80"), std::nullopt);
    // E9 is a Latin-1 letter, but in UTF-8 it opens a sequence that never finishes, so it is
    // refused, unlike C3 A9 above.
    EXPECT_EQ(Tivrel::KeyFromUtf8("A\xE9"), std::nullopt);
}

} // namespace
