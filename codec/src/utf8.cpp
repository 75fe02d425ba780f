// SPDX-License-Identifier: MIT
#include <tivrel/utf8.h>

#include <cstdint>

namespace Tivrel {

Utf8Character ReadUtf8(std::string_view bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned lead = p[0];
    if (lead < 0x80) {
        return {Utf8Character::Kind::WellFormed, 1, lead};
    }
    // The lead byte gives the length and the range of the second byte, which alone is narrowed:
    // E0 and F0 refuse overlong forms, ED the surrogates, F4 what lies beyond U+10FFFF.
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    char32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return {Utf8Character::Kind::IllFormed, 1, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == bytes.size()) {
            return {Utf8Character::Kind::Cut, i, 0};
        }
        const unsigned next = p[i];
        if (next < (i == 1 ? low : 0x80u) || next > (i == 1 ? high : 0xBFu)) {
            // The bytes so far are the longest start of a well-formed sequence there is.
            return {Utf8Character::Kind::IllFormed, i, 0};
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    return {Utf8Character::Kind::WellFormed, length, codePoint};
}

std::size_t WriteUtf8(char32_t codePoint, char* out) noexcept
{
    const auto c = static_cast<std::uint32_t>(codePoint);
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

} // namespace Tivrel
