// SPDX-License-Identifier: MIT
#include <tivrel/key_text.h>

#include <cstdint>
#include <cstring>

namespace Tivrel {
namespace {

// How a UTF-8 sequence at the front of some bytes reads.
struct Sequence {
    enum class Kind { Complete, Cut, Malformed } kind;
    std::size_t length;  // bytes taken by a complete sequence
    char32_t codePoint;  // its code point
};

// Reads one sequence by the well-formed table of the Unicode standard: no overlong forms, no
// surrogates, nothing beyond U+10FFFF. Cut means the bytes so far are a valid beginning that the
// end of the input interrupts.
Sequence ReadSequence(const unsigned char* p, std::size_t available) noexcept
{
    const unsigned lead = p[0];
    if (lead < 0x80) {
        return {Sequence::Kind::Complete, 1, lead};
    }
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
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return {Sequence::Kind::Malformed, 0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == available) {
            return {Sequence::Kind::Cut, 0, 0};
        }
        const unsigned next = p[i];
        // Only the second byte has a narrowed range; later ones are plain continuation bytes.
        const unsigned lo = i == 1 ? low : 0x80;
        const unsigned hi = i == 1 ? high : 0xBF;
        if (next < lo || next > hi) {
            return {Sequence::Kind::Malformed, 0, 0};
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    return {Sequence::Kind::Complete, length, codePoint};
}

// The number of ASCII bytes at the front of p[0..size). Text that is all ASCII is the common case
// and reads as it stands, so it is skipped 64 bytes at a time; the inner loop has no early exit
// so that the compiler can turn it into vector instructions.
std::size_t AsciiRunLength(const unsigned char* p, std::size_t size) noexcept
{
    constexpr std::size_t Chunk = 64;
    std::size_t i = 0;
    for (; i + Chunk <= size; i += Chunk) {
        unsigned char bits = 0;
        for (std::size_t k = 0; k < Chunk; ++k) {
            bits |= p[i + k];
        }
        if ((bits & 0x80) != 0) {
            break;
        }
    }
    while (i < size && p[i] < 0x80) {
        ++i;
    }
    return i;
}

} // namespace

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
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const Sequence s = ReadSequence(p + i, text.size() - i);
        if (s.kind != Sequence::Kind::Complete || s.codePoint > 0xFF) {
            return std::nullopt;
        }
        key += static_cast<char>(s.codePoint);
        i += s.length;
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
            const std::size_t run = AsciiRunLength(p + i, in.size() - i);
            // Converting in place, a run that has not yet moved stays where it is.
            if (out + o != in.data() + i) {
                std::memmove(out + o, in.data() + i, run);
            }
            i += run;
            o += run;
            continue;
        }
        const Sequence s = ReadSequence(p + i, in.size() - i);
        switch (s.kind) {
        case Sequence::Kind::Complete:
            out[o++] = s.codePoint <= 0xFF ? static_cast<char>(s.codePoint) : foreign;
            i += s.length;
            break;
        case Sequence::Kind::Cut:
            if (!atEnd) {
                return {i, o};
            }
            [[fallthrough]];
        case Sequence::Kind::Malformed:
            out[o++] = foreign;
            ++i;
            break;
        }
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
