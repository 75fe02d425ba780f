// SPDX-License-Identifier: MIT
// The keys and the small source that the benchmark programs share, so that their figures of one
// key shape compare across programs.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <tivrel/tivrel.h>

#include "test_keys.h"

namespace BenchKeys {

struct BenchKey {
    std::string name;
    std::string key;
};

// The built-in key, whose digits are a few runs of ASCII; the RFC 4648 alphabet, which lets the
// results be set against OpenSSL's; a key whose digits are every other byte from 0xFF down (its
// pad is 0x7F), with no runs for the kernels to use; and 65 bytes drawn at random from all 256.
inline std::vector<BenchKey> Keys()
{
    std::mt19937 rng(777);
    return {
        {"builtin", std::string(Tivrel::DefaultKey)},
        {"rfc4648", TestKeys::Rfc4648},
        {"high-bytes", TestKeys::HighBytes()},
        {"random", TestKeys::Random(rng)},
    };
}

// 1 MiB of random bytes from a fixed seed, made once per program.
inline const std::string& MebibyteSource()
{
    static const std::string source = [] {
        std::mt19937 rng(42);
        std::string s(std::size_t{1} << 20, '\0');
        for (char& c : s) {
            c = static_cast<char>(rng());
        }
        return s;
    }();
    return source;
}

} // namespace BenchKeys
