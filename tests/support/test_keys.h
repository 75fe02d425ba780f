// SPDX-License-Identifier: MIT
// Keys that the tests cross their cases with: the built-in one, the RFC 4648 alphabet, and keys
// that break every assumption an ASCII-minded implementation might make.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <tivrel/tivrel.h>

namespace TestKeys {

inline const std::string Rfc4648 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

inline const std::string UrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_=";

// 65 consecutive byte values starting at first.
inline std::string Run(unsigned first)
{
    std::string key;
    for (unsigned i = 0; i < 65; ++i) {
        key += static_cast<char>(first + i);
    }
    return key;
}

// Every other byte from 0xFF down: the 64 digits are 0xFF, 0xFD, ..., 0x81, so no digit is ASCII
// and none is sorted, and the pad is 0x7F, the one ASCII byte of the key.
inline std::string HighBytes()
{
    std::string key;
    for (unsigned i = 0; i < 65; ++i) {
        key += static_cast<char>(0xFF - i * 2);
    }
    return key;
}

// NUL as the digit 0, a space among the digits, and NUL-adjacent control bytes.
inline std::string WithNulAndSpace()
{
    std::string key = Run(0x00).substr(0, 32) + Run(0x20).substr(0, 33);
    return key;
}

// NUL as the pad character.
inline std::string NulPad()
{
    return Run(0x01).substr(0, 64) + std::string(1, '\0');
}

// A key of 65 distinct bytes drawn at random from all 256 values.
inline std::string Random(std::mt19937& rng)
{
    std::vector<unsigned char> bytes(256);
    std::iota(bytes.begin(), bytes.end(), 0);
    std::shuffle(bytes.begin(), bytes.end(), rng);
    return std::string(bytes.begin(), bytes.begin() + 65);
}

// The named keys every table of cases runs under.
struct Named {
    std::string name;
    std::string key;
};

// Names a key in test output instead of dumping its bytes.
inline void PrintTo(const Named& named, std::ostream* os)
{
    *os << named.name;
}

inline std::vector<Named> All()
{
    return {
        {"Default", std::string(Tivrel::DefaultKey)},
        {"Rfc4648", Rfc4648},
        {"UrlSafe", UrlSafe},
        {"HighBytes", HighBytes()},
        {"NulAndSpace", WithNulAndSpace()},
        {"NulPad", NulPad()},
        {"Top65", Run(0xBF)},
    };
}

} // namespace TestKeys
