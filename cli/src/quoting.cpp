// SPDX-License-Identifier: MIT
#include "quoting.h"

#include <algorithm>
#include <cstddef>

#include "utf8_reading.h"

namespace Tivrel::Cli {
namespace {

// The length of the well-formed UTF-8 sequence of two or more bytes at the start of text that
// stands for a visible character, or 0. C1 control characters are as invisible as C0 ones.
std::size_t MultiByteLength(std::string_view text)
{
    const CodePoint c = ReadCodePoint(text);
    return c.wellFormed && c.length > 1 && c.value > 0x9F ? c.length : 0;
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// The C escape of a byte that cannot stand for itself: \n, \t and the like where C has one,
// three octal digits otherwise.
std::string Escape(unsigned char c)
{
    switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    default: break;
    }
    const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + (c >> 3 & 7)),
                          static_cast<char>('0' + (c & 7))};
    return {octal, sizeof octal};
}

// Characters that a shell takes as themselves anywhere in a word.
bool IsPlain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || std::string_view("%+,-./:=@^_").find(c) != std::string_view::npos;
}

} // namespace

std::string QuoteName(std::string_view name)
{
    // A leading '-' or '=' still reads as itself; '~' and '#' would not, and are not plain.
    if (!name.empty() && std::all_of(name.begin(), name.end(), IsPlain)) {
        return std::string(name);
    }
    std::string quoted = "'";
    bool inEscapes = false;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        const std::size_t multi = c >= 0x80 ? MultiByteLength(name.substr(i)) : 0;
        const bool literal = c < 0x80 ? !IsControl(c) : multi > 0;
        if (literal == inEscapes) {
            // Leave one quoting for the other: '...' and $'...' are read as one word.
            quoted += inEscapes ? "''" : "'$'";
            inEscapes = !inEscapes;
        }
        if (!literal) {
            quoted += Escape(c);
            ++i;
        } else if (c == '\'') {
            quoted += "'\\''";
            ++i;
        } else {
            const std::size_t length = std::max<std::size_t>(multi, 1);
            quoted.append(name.substr(i, length));
            i += length;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string QuoteArgument(std::string_view argument)
{
    std::string quoted = "'";
    for (std::size_t i = 0; i < argument.size();) {
        const auto c = static_cast<unsigned char>(argument[i]);
        if (c == '\\' || c == '\'') {
            quoted += '\\';
            quoted += static_cast<char>(c);
            ++i;
        } else if (c < 0x80 && !IsControl(c)) {
            quoted += static_cast<char>(c);
            ++i;
        } else if (const std::size_t multi = c >= 0x80 ? MultiByteLength(argument.substr(i)) : 0) {
            quoted.append(argument.substr(i, multi));
            i += multi;
        } else {
            quoted += Escape(c);
            ++i;
        }
    }
    quoted += '\'';
    return quoted;
}

} // namespace Tivrel::Cli
