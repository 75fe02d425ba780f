// SPDX-License-Identifier: MIT
// One code point at a time from UTF-8 text, for the tool's messages about keys and names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Tivrel::Cli {

struct CodePoint {
    std::uint32_t value; // the code point, or the byte itself when it begins no well-formed sequence
    std::size_t length;  // bytes read: the sequence's, or 1
    bool wellFormed;
};

// ReadCodePoint reads the code point at the start of text, which must not be empty. Overlong
// forms, surrogates and values beyond U+10FFFF are not well-formed.
[[nodiscard]] constexpr CodePoint ReadCodePoint(std::string_view text) noexcept
{
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    std::uint32_t min = 0;
    std::uint32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, value = lead & 0x07u;
    } else {
        return {lead, 1, false};
    }
    if (text.size() < length) {
        return {lead, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0u) != 0x80u) {
            return {lead, 1, false};
        }
        value = value << 6 | (next & 0x3Fu);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {lead, 1, false};
    }
    return {value, length, true};
}

} // namespace Tivrel::Cli
