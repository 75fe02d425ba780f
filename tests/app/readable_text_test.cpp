// SPDX-License-Identifier: MIT
#include "readable_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ReadableCase {
    const char* what;
    // A std::string, so that it can hold NUL; such rows pass an explicit length, since a bare
    // literal would end at the first NUL.
    std::string bytes;
    std::string shown;
};

TEST(ReadableUtf8, ShowsTextAsItIsAndEveryOtherByteEscaped)
{
    // Some literals are split, as in "\x9F" "e", because a hex escape would otherwise take the
    // following e as another digit.
    const std::vector<ReadableCase> cases = {
        // Well-formed text without control characters stands as it is, backslashes included.
        {"empty", "", ""},
        {"ASCII", "a very secret string.", "a very secret string."},
        {"a backslash in text", "C:\\x41", "C:\\x41"},
        {"accents and an emoji", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"},
        {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"tab and line breaks", "a\tb\r\nc\n", "a\tb\r\nc\n"},
        // Anything else is escaped whole, so that no byte hides among the rest.
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"a form feed", "a\fb", "a\\x0Cb"},
        {"a line break beside NUL", std::string("a\n\0", 3), "a\\x0A\\x00"},
        {"DEL", "\x7F", "\\x7F"},
        {"a C1 control in UTF-8", "\xC2\x85", "\\xC2\\x85"},
        {"a Latin-1 byte", "caf\xE9", "caf\\xE9"},
        {"a backslash beside a bad byte", "\\\xFF", "\\\\\\xFF"},
        {"a valid sequence beside a bad byte", "\xC3\xA9\xFF", "\\xC3\\xA9\\xFF"},
        {"a cut sequence", "ab\xF0\x9F\x98", "ab\\xF0\\x9F\\x98"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"an overlong NUL in three bytes", "\xE0\x80\x80", "\\xE0\\x80\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"a lone continuation byte", "a\x80", "a\\x80"},
    };
    for (const auto& c : cases) {
        // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
        EXPECT_EQ(ReadableUtf8(c.bytes), c.shown) << c.what;
    }
}

TEST(ReadableUtf8, EscapesAreTextThatShowsEveryByteOnce)
{
    std::string all;
    for (unsigned b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    // Byte 0x80 follows 0x7F with no lead byte, so the string is not UTF-8 and even tab and line
    // breaks are escaped.
    const std::string shown = ReadableUtf8(all);
    // 95 printable ASCII characters stand for themselves, the backslash takes two, the rest four.
    EXPECT_EQ(shown.size(), 94u + 2u + 161u * 4u);
    // The escaped form is plain printable ASCII, so a second pass leaves its backslashes
    // undoubled.
    EXPECT_EQ(ReadableUtf8(shown), shown);
}

} // namespace
