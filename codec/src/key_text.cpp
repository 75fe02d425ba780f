// SPDX-License-Identifier: MIT
#include <tivrel/key_text.h>
#include <tivrel/utf8.h>

#include <cstdint>
#include <cstring>

#include "ascii_run.h"

namespace Tivrel {

std::size_t Latin1ToUtf8Into(std::string_view bytes, char* out) noexcept
{
    char* o = out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            *o++ = c;
        } else {
            *o++ = static_cast<char>(0xC0 | (byte >> 6));
            *o++ = static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return static_cast<std::size_t>(o - out);
}

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string text(2 * bytes.size(), '\0');
    text.resize(Latin1ToUtf8Into(bytes, text.data()));
    return text;
}

std::optional<std::string> KeyFromUtf8(std::string_view text)
{
    std::string key;
    key.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const Utf8Character c = ReadUtf8(text.substr(i));
        if (c.kind != Utf8Character::Kind::WellFormed || c.codePoint > 0xFF) {
            return std::nullopt;
        }
        key += static_cast<char>(c.codePoint);
        i += c.length;
    }
    return key;
}

Utf8ToLatin1Result Utf8ToLatin1(std::string_view in, char foreign, char* out, bool atEnd) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < in.size()) {
        if (p[i] < 0x80) {
            const std::size_t run = detail::AsciiRun(p + i, in.size() - i);
            // Converting in place, a run that has not yet moved stays where it is.
            if (out + o != in.data() + i) {
                std::memmove(out + o, in.data() + i, run);
            }
            i += run;
            o += run;
            continue;
        }
        const Utf8Character c = ReadUtf8(in.substr(i));
        if (c.kind == Utf8Character::Kind::Cut && !atEnd) {
            return {i, o};
        }
        const bool latin1 = c.kind == Utf8Character::Kind::WellFormed && c.codePoint <= 0xFF;
        out[o++] = latin1 ? static_cast<char>(c.codePoint) : foreign;
        i += c.length;
    }
    return {i, o};
}

std::string EncodedTextFromUtf8(std::string_view text, char foreign)
{
    std::string bytes(text.size(), '\0');
    bytes.resize(Utf8ToLatin1(text, foreign, bytes.data(), true).written);
    return bytes;
}

} // namespace Tivrel
