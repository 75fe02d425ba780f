// SPDX-License-Identifier: MIT
// Turns fuzz bytes into text to decode. Raw fuzz bytes are mostly foreign to a key, so blocks of
// pure key characters, which are what a vector decoder's fast path handles, would be rare; the
// shape lets the input say how its bytes become text instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline std::string ShapeText(std::string_view bytes, std::string_view key, std::uint8_t shape)
{
    std::string text(bytes);
    for (char& c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (shape % 4) {
        case 0: // as they are: mostly foreign bytes
            break;
        case 1: // digits only, no pad, no foreign byte
            c = key[b % 64];
            break;
        case 2: // mostly digits, with pads and foreign bytes here and there
            c = b < 0xF0 ? key[b % 64] : b < 0xF8 ? key[64] : c;
            break;
        default: // digits with a pad in a quarter of the slots
            c = b % 4 == 3 ? key[64] : key[(b / 4) % 64];
            break;
        }
    }
    return text;
}
