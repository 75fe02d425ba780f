// SPDX-License-Identifier: MIT
#include "oracle.h"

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
    while (p < length) {
        int d[4];
        for (int& slot : d) {
            slot = p > length ? 64 : ValueLookup(key, text[p - 1]);
            ++p;
        }
        result[produced++] = static_cast<char>((d[0] % 64) * 4 + (d[1] % 64) / 16);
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
    if (!keyHoldsCr && input.ends_with("\r\n")) {
        input.remove_suffix(2);
    } else if (input.ends_with('\n')) {
        input.remove_suffix(1);
    }
    return std::string(input);
}

} // namespace Oracle
