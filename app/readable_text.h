// SPDX-License-Identifier: MIT
// How the window shows decoded bytes, which need not be text at all.
#pragma once

#include <string>
#include <string_view>

// ReadableUtf8 shows decoded bytes to a person as UTF-8 text. Bytes that are well-formed UTF-8
// and hold no control character (U+0000..U+001F, U+007F..U+009F) other than a tab, a line feed or
// a carriage return come back unchanged. Any other bytes come back escaped so that every byte
// stays visible and none is lost: printable ASCII stands for itself, a backslash is written "\\",
// and every other byte is "\xHH" with two upper-case hex digits.
[[nodiscard]] std::string ReadableUtf8(std::string_view bytes);
