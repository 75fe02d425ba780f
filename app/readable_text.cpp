// SPDX-License-Identifier: MIT
#include "readable_text.h"

#include <cstddef>

namespace {

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond
// U+10FFFF) and hold no character that a text box would not show: of the control characters only
// the tab and the line breaks are part of ordinary text.
bool IsShowableText(std::string_view bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned lead = p[i];
        std::size_t length = 0;
        char32_t codePoint = 0;
        char32_t lowest = 0; // the smallest code point that needs this many bytes
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if ((lead & 0xE0u) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1Fu;
            lowest = 0x80;
        } else if ((lead & 0xF0u) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0Fu;
            lowest = 0x800;
        } else if ((lead & 0xF8u) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07u;
            lowest = 0x10000;
        } else {
            return false;
        }
        if (size - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned next = p[i + k];
            if ((next & 0xC0u) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        const bool wellFormed = codePoint >= lowest && codePoint <= 0x10FFFF
                                && (codePoint < 0xD800 || codePoint > 0xDFFF);
        const bool layout = codePoint == '\t' || codePoint == '\n' || codePoint == '\r';
        const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
        if (!wellFormed || (control && !layout)) {
            return false;
        }
        i += length;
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
