// SPDX-License-Identifier: MIT
// Answers for the Python tests from the literal C++ reading of the format. Each line of standard
// input is a key and a text, both in hex; each line of output is the text's decoding, in hex.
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
        fields >> key >> text;
        std::cout << ToHex(Oracle::Decode(FromHex(key), FromHex(text))) << '\n';
    }
    return 0;
}
