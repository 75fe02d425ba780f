// SPDX-License-Identifier: MIT
#include "oracle.h"

#include <array>

namespace Oracle {
namespace {

// The index of the first byte of key equal to c, or 0 when none is.
int ValueLookup(std::string_view key, char c)
{
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] == c) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

} // namespace

std::string Encode(std::string_view key, std::string_view source)
{
    const std::size_t length = source.size();
    // A started group of three still takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    std::string result((length + 2) / 3 * 4, '?');
    std::size_t read = 0;
    std::size_t write = 0;
    while (read < length) {
        const int x = static_cast<unsigned char>(source[read++]);
        int q0 = 0;
        int q1 = 0;
        int q2 = 0;
        int q3 = 0;
        if (read == length) {
            q0 = x / 4;
            q1 = (x % 4) * 16;
            q2 = 64;
            q3 = 64;
        } else {
            const int y = static_cast<unsigned char>(source[read++]);
            if (read == length) {
                q0 = x / 4;
                q1 = (x % 4) * 16 + y / 16;
                q2 = (y % 16) * 4;
                q3 = 64;
            } else {
                const int z = static_cast<unsigned char>(source[read++]);
                // Bytes 77, 97, 110 become 19, 22, 5, 46.
                q0 = x / 4;
                q1 = (x % 4) * 16 + y / 16;
                q2 = (y % 16) * 4 + z / 64;
                q3 = z % 64;
            }
        }
        result[write++] = key[static_cast<std::size_t>(q0)];
        result[write++] = key[static_cast<std::size_t>(q1)];
        result[write++] = key[static_cast<std::size_t>(q2)];
        result[write++] = key[static_cast<std::size_t>(q3)];
    }
    return result;
}

std::string Decode(std::string_view key, std::string_view text)
{
    const std::size_t length = text.size();
    std::string result(length, '?');
    std::size_t produced = 0;
    std::size_t p = 1; // the position of the group's first character, counted from 1
    // A lone last character carries too few bits for a byte, so a text of length 5 yields at most
    // three bytes and its fifth character is ignored.
    while (p < length) {
        int d[4];
        for (int& slot : d) {
            // Positions past the end read as the pad, so unpadded text decodes like padded text.
            slot = p > length ? 64 : ValueLookup(key, text[p - 1]);
            ++p;
        }
        result[produced++] = static_cast<char>((d[0] % 64) * 4 + (d[1] % 64) / 16);
        // A pad here ends this group whatever its fourth character is, but later groups are still
        // decoded.
        if (d[2] == 64) {
            continue;
        }
        result[produced++] = static_cast<char>((d[1] % 16) * 16 + (d[2] % 64) / 4);
        if (d[3] == 64) {
            continue;
        }
        result[produced++] = static_cast<char>((d[2] % 4) * 64 + d[3] % 64);
    }
    result.resize(produced);
    return result;
}

std::string WithoutFinalLineBreak(std::string_view key, std::string_view input)
{
    const bool keyHoldsCr = key.find('\r') != std::string_view::npos;
    // A final CR without LF stays.
    if (!keyHoldsCr && input.ends_with("\r\n")) {
        input.remove_suffix(2);
    } else if (input.ends_with('\n')) {
        input.remove_suffix(1);
    }
    return std::string(input);
}

namespace {

// The rows of the Unicode standard's table of well-formed UTF-8 byte sequences: for each byte of
// a sequence, the lowest and highest value it may take.
struct Row {
    std::size_t length;
    std::array<std::array<int, 2>, 4> bytes;
};
const std::array<Row, 9> WellFormedRows = {{
    {1, {{{0x00, 0x7F}}}},
    {2, {{{0xC2, 0xDF}, {0x80, 0xBF}}}},
    {3, {{{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}}},
    {3, {{{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {3, {{{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}}},
    {3, {{{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {4, {{{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {4, {{{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {4, {{{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}}},
}};

// The key index of a character (a code point), scanning the key from its first byte; -1 when the
// key does not hold it.
int IndexInKey(std::string_view key, long codePoint)
{
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (static_cast<unsigned char>(key[i]) == codePoint) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool KeyHolds(std::string_view key, char c)
{
    return key.find(c) != std::string_view::npos;
}

struct Kept {
    int index; // in the key, -1 when not in it
    std::uint64_t position;
};

} // namespace

std::vector<Utf8Char> Utf8Characters(std::string_view text)
{
    std::vector<Utf8Char> chars;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t longestStart = 1;
        bool whole = false;
        long codePoint = 0;
        for (const Row& row : WellFormedRows) {
            std::size_t matched = 0;
            while (matched < row.length && at + matched < text.size()) {
                const int b = static_cast<unsigned char>(text[at + matched]);
                if (b < row.bytes[matched][0] || b > row.bytes[matched][1]) {
                    break;
                }
                ++matched;
            }
            if (matched == row.length) {
                whole = true;
                // The payload bits: 7 of a one-byte sequence, else the lead's low bits and 6 of
                // every continuation byte.
                const int leadBits = row.length == 1 ? 7 : 7 - static_cast<int>(row.length);
                codePoint = static_cast<unsigned char>(text[at]) & ((1 << leadBits) - 1);
                for (std::size_t k = 1; k < row.length; ++k) {
                    codePoint = codePoint * 64 + (static_cast<unsigned char>(text[at + k]) % 64);
                }
                longestStart = row.length;
                break;
            }
            longestStart = std::max(longestStart, matched);
        }
        chars.push_back({whole ? codePoint : -1, longestStart});
        at += longestStart;
    }
    return chars;
}

TextReading Read(std::string_view key, std::string_view text, const TextOptions& options)
{
    // 1. The characters of the text as given, each with its code point (-1 for an ill-formed one).
    std::vector<long> chars;
    bool opensWithMark = false;
    if (options.utf8) {
        for (const Utf8Char& c : Utf8Characters(text)) {
            chars.push_back(c.codePoint);
        }
        opensWithMark = !chars.empty() && chars[0] == 0xFEFF;
    } else {
        for (const char c : text) {
            chars.push_back(static_cast<unsigned char>(c));
        }
        opensWithMark = text.starts_with("\xEF\xBB\xBF");
    }
    // 2. Strike out the byte-order mark and the skipped characters; the rest keep their places.
    const std::size_t markLength = !options.skipByteOrderMark || !opensWithMark ? 0
                                   : options.utf8                               ? 1
                                                                                : 3;
    const bool breaksSkipped =
        options.skipLineBreaks && !KeyHolds(key, '\n') && !KeyHolds(key, '\r');
    std::vector<Kept> kept;
    for (std::size_t p = markLength; p < chars.size(); ++p) {
        const int index = IndexInKey(key, chars[p]);
        const bool lineBreak = chars[p] == '\n' || chars[p] == '\r';
        if ((breaksSkipped && lineBreak) || (options.ignoreForeign && index < 0)) {
            continue;
        }
        kept.push_back({index, p});
    }
    TextReading result;
    const std::size_t n = kept.size();
    if (!options.strict) {
        // 3. The format's reading of the kept characters: a foreign one has the value 0, slots
        // past the end are pads, a group begins only where two characters remain.
        for (std::size_t g = 0; g + 1 < n; g += 4) {
            int d[4];
            for (std::size_t s = 0; s < 4; ++s) {
                d[s] = g + s >= n ? 64 : kept[g + s].index < 0 ? 0 : kept[g + s].index;
            }
            result.bytes += static_cast<char>((d[0] % 64) * 4 + (d[1] % 64) / 16);
            if (d[2] == 64) {
                continue;
            }
            result.bytes += static_cast<char>((d[1] % 16) * 16 + (d[2] % 64) / 4);
            if (d[3] == 64) {
                continue;
            }
            result.bytes += static_cast<char>((d[2] % 4) * 64 + d[3] % 64);
        }
        return result;
    }
    // 3. Strictly, group by group: the first faulty character ends the reading, and the bytes
    // are those of the groups before its group (and of a whole padded group that more text
    // follows, whose fault is its first pad).
    const auto fault = [&](std::uint64_t position, Cause cause) {
        result.position = position;
        result.cause = cause;
        return result;
    };
    for (std::size_t g = 0; g < n; g += 4) {
        const std::size_t length = std::min<std::size_t>(4, n - g);
        const bool lastGroup = g + 4 >= n;
        std::string bytes;
        int d[4] = {0, 0, 0, 0};
        std::size_t firstPad = 4;
        for (std::size_t s = 0; s < length && firstPad == 4; ++s) {
            const Kept& c = kept[g + s];
            if (c.index < 0) {
                return fault(c.position, Cause::Foreign);
            }
            if (c.index == 64) {
                firstPad = s;
            } else {
                d[s] = c.index;
            }
        }
        // The digits before the first pad (or the end) are what the group holds; encoding writes
        // at least two, and leaves the bits below its last whole byte zero.
        const std::size_t digits = std::min(firstPad, length);
        if (firstPad < 2) {
            return fault(kept[g + firstPad].position, Cause::PadInMiddle);
        }
        if (digits == 1) {
            return fault(kept[g].position, Cause::Lone);
        }
        if (digits == 2 && d[1] % 16 != 0) {
            return fault(kept[g + 1].position, Cause::NonZeroBits);
        }
        if (digits == 3 && d[2] % 4 != 0) {
            return fault(kept[g + 2].position, Cause::NonZeroBits);
        }
        if (firstPad == 2 && length == 4 && kept[g + 3].index != 64) {
            return fault(kept[g + 2].position, Cause::PadInMiddle);
        }
        if (length < 4) {
            // Encoding fills a group to four characters with pads.
            return fault(kept[g + length - 1].position + 1, Cause::MissingPad);
        }
        bytes += static_cast<char>(d[0] * 4 + d[1] / 16);
        if (digits >= 3) {
            bytes += static_cast<char>((d[1] % 16) * 16 + d[2] / 4);
        }
        if (digits == 4) {
            bytes += static_cast<char>((d[2] % 4) * 64 + d[3]);
        }
        result.bytes += bytes;
        if (firstPad < 4 && !lastGroup) {
            return fault(kept[g + firstPad].position, Cause::PadInMiddle);
        }
    }
    return result;
}

std::string Write(std::string_view key, std::string_view source, bool utf8, std::size_t lineWidth,
                  bool finalLineBreak)
{
    const std::string digits = Encode(key, source);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (lineWidth != 0 && i != 0 && i % lineWidth == 0) {
            text += '\n';
        }
        const int c = static_cast<unsigned char>(digits[i]);
        if (utf8 && c >= 0x80) {
            text += static_cast<char>(0xC0 + c / 64);
            text += static_cast<char>(0x80 + c % 64);
        } else {
            text += static_cast<char>(c);
        }
    }
    if (finalLineBreak && !text.empty()) {
        text += '\n';
    }
    return text;
}

} // namespace Oracle
