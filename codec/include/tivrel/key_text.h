// SPDX-License-Identifier: MIT
// Key text as people handle it: the key and the encoded text are 8-bit text in which every
// character is one byte, ISO-8859-1 (the character U+00XX is the byte 0xXX). Where such text meets
// the UTF-8 world (a terminal, a file, a text box) it is written as UTF-8, and read back one code
// point at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <tivrel/export.h>

namespace Tivrel {

// Latin1ToUtf8 writes each byte of bytes as the UTF-8 form of the code point of that value.
[[nodiscard]] TIVREL_EXPORT std::string Latin1ToUtf8(std::string_view bytes);

// Latin1ToUtf8Into is Latin1ToUtf8 into caller memory, for text that passes through in pieces:
// out needs room for 2 * bytes.size() bytes. Returns the number of bytes written. Every byte is a
// whole character, so pieces can be cut anywhere.
TIVREL_EXPORT std::size_t Latin1ToUtf8Into(std::string_view bytes, char* out) noexcept;

// KeyFromUtf8 reads a key candidate written in UTF-8: every code point U+0000..U+00FF becomes its
// byte. Returns nothing when text is not well-formed UTF-8 or holds a code point beyond U+00FF,
// since such a candidate cannot be a key. The result still has to pass IsValidKey.
[[nodiscard]] TIVREL_EXPORT std::optional<std::string> KeyFromUtf8(std::string_view text);

// How far one step of Utf8ToLatin1 went.
struct Utf8ToLatin1Result {
    std::size_t consumed; // bytes of the input that were read
    std::size_t written;  // bytes written to the output
};

// Utf8ToLatin1 reads encoded text written in UTF-8 into out, one byte per character: a code point
// U+0000..U+00FF becomes its byte, and each code point beyond U+00FF, and each byte that does not
// is not well-formed (a maximal subpart, <tivrel/utf8.h>), becomes one `foreign` byte. Reading
// encoded text with ReadOptions{.form = TextForm::Utf8} (<tivrel/text.h>) needs no such byte. out
// needs room for in.size() bytes. out may be in.data() itself, to convert in place: no byte is
// written before every input byte up to its position has been read.
//
// For input that arrives in pieces, pass atEnd = false for all but the last piece: the call then
// stops before a sequence that the end of the piece cuts off, and the caller hands those bytes in
// again at the front of the next piece. With atEnd = true everything is consumed.
TIVREL_EXPORT Utf8ToLatin1Result Utf8ToLatin1(std::string_view in, char foreign, char* out,
                                              bool atEnd) noexcept;

// EncodedTextFromUtf8 is Utf8ToLatin1 on a whole text.
[[nodiscard]] TIVREL_EXPORT std::string EncodedTextFromUtf8(std::string_view text, char foreign);

} // namespace Tivrel
