// SPDX-License-Identifier: MIT
// Answers for the Python tests from the literal C++ reading of the format. Each line of standard
// input is a key and a text, both in hex (the text after an "x"), and the options of the reading,
// letters of "ulbis" (UTF-8, line breaks, byte-order mark, ignore foreign, strict) or "-" for none;
// each line of output is the text's decoding, in hex, then the cause of a strict fault (0 for none)
// and its position.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "oracle.h"

namespace {

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::string ToHex(const std::string& bytes)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += Digits[byte >> 4];
        hex += Digits[byte & 0x0F];
    }
    return hex;
}

} // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string key;
        std::string text;
        std::string letters;
        fields >> key >> text >> letters;
        const auto has = [&](char c) { return letters.find(c) != std::string::npos; };
        const Oracle::TextOptions options{.utf8 = has('u'),
                                          .skipLineBreaks = has('l'),
                                          .skipByteOrderMark = has('b'),
                                          .ignoreForeign = has('i'),
                                          .strict = has('s')};
        const Oracle::TextReading read =
            Oracle::Read(FromHex(key), FromHex(text.substr(1)), options);
        std::cout << ToHex(read.bytes) << ' ' << static_cast<int>(read.cause) << ' '
                  << read.position << '\n';
    }
    return 0;
}
