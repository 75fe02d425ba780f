// SPDX-License-Identifier: MIT
#include "readable_text.h"

#include <cstddef>

#include <tivrel/utf8.h>

namespace {

// Whether bytes are well-formed UTF-8 and hold no character that a text box would not show: of
// the control characters only the tab and the line breaks are part of ordinary text.
bool IsShowableText(std::string_view bytes) noexcept
{
    for (std::size_t i = 0; i < bytes.size();) {
        const Tivrel::Utf8Character c = Tivrel::ReadUtf8(bytes.substr(i));
        const char32_t codePoint = c.codePoint;
        const bool layout = codePoint == '\t' || codePoint == '\n' || codePoint == '\r';
        const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
        if (c.kind != Tivrel::Utf8Character::Kind::WellFormed || (control && !layout)) {
            return false;
        }
        i += c.length;
    }
    return true;
}

} // namespace

std::string ReadableUtf8(std::string_view bytes)
{
    if (IsShowableText(bytes)) {
        return std::string(bytes);
    }
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            text += "\\x";
            text += hexDigits[byte >> 4];
            text += hexDigits[byte & 0x0F];
        }
    }
    return text;
}
