// SPDX-License-Identifier: MIT
// The library's one UTF-8 reader and writer, for every face that meets UTF-8 text.
//
// A character is a well-formed sequence by the Unicode standard's table (no overlong forms, no
// surrogates, nothing beyond U+10FFFF), or else an ill-formed one: the longest start of a
// well-formed sequence that the bytes hold, at least one byte (the standard's "maximal subpart",
// which a decoder replaces by one U+FFFD). So every byte belongs to exactly one character, and the
// characters of a text do not depend on where it is cut once the cut pieces are joined again.
#pragma once

#include <cstddef>
#include <string_view>

#include <tivrel/export.h>

namespace Tivrel {

// Utf8Character is the character at the front of some bytes.
struct Utf8Character {
    enum class Kind : unsigned char {
        WellFormed, // codePoint holds its code point
        IllFormed,  // a maximal subpart; codePoint is 0
        Cut,        // the bytes end inside a sequence that may still be well-formed
    };
    Kind kind = Kind::IllFormed;
    // The bytes the character takes (for Cut: the bytes there are, all of the sequence so far).
    std::size_t length = 0;
    char32_t codePoint = 0;
};

// ReadUtf8 reads the character at the front of bytes, which must not be empty. Cut tells a reader
// of pieces to wait for the next piece; at the end of a text a Cut is one ill-formed character of
// its length.
[[nodiscard]] TIVREL_EXPORT Utf8Character ReadUtf8(std::string_view bytes) noexcept;

// The most bytes one character takes in UTF-8.
inline constexpr std::size_t MaxUtf8Length = 4;

// WriteUtf8 writes the UTF-8 form of codePoint (a scalar value: at most U+10FFFF, no surrogate) to
// out, which needs room for MaxUtf8Length bytes, and returns how many it wrote.
TIVREL_EXPORT std::size_t WriteUtf8(char32_t codePoint, char* out) noexcept;

} // namespace Tivrel
