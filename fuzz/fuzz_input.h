// SPDX-License-Identifier: MIT
// Reads a fuzz input as a few choices followed by the bytes under test. Every input is valid: a
// choice past the end of the input reads as 0, so a fuzzer that cuts an input short still gets a
// well-defined case, and nearby inputs give nearby cases.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "test_keys.h"

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size)
    {
    }

    // The next byte of the input, or 0 past its end.
    std::uint8_t Byte()
    {
        if (rest_.empty()) {
            return 0;
        }
        const auto byte = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return byte;
    }

    // Everything not yet read.
    std::string_view Rest() const { return rest_; }

    // A valid key chosen by the input. Two kinds of key matter: keys with no structure at all,
    // where only a general lookup is right, and keys made of runs of consecutive bytes, perhaps
    // with a flaw (one byte moved or replaced) that a fast path built for runs has to notice.
    // An even first byte takes a permutation of all 256 byte values that the next 65 bytes
    // drive; an odd one takes one of the tests' named keys, and with its top bit set, two more
    // bytes edit it.
    std::string Key()
    {
        const std::uint8_t choice = Byte();
        if (choice % 2 == 0) {
            return PermutedKey();
        }
        static const std::vector<TestKeys::Named> named = TestKeys::All();
        std::string key = named[(choice / 2) % named.size()].key;
        if (choice & 0x80) {
            Edit(key, Byte() % key.size(), static_cast<char>(Byte()));
        }
        return key;
    }

private:
    std::string PermutedKey()
    {
        std::array<unsigned char, 256> bytes{};
        std::iota(bytes.begin(), bytes.end(), 0);
        // Fisher-Yates, with the input in place of the random numbers.
        for (std::size_t i = 0; i < Tivrel::KeySize; ++i) {
            std::swap(bytes[i], bytes[i + Byte() % (bytes.size() - i)]);
        }
        return std::string(bytes.begin(), bytes.begin() + Tivrel::KeySize);
    }

    // Puts c at position; if c is in the key already, the two trade places, so the key stays
    // valid either way.
    static void Edit(std::string& key, std::size_t position, char c)
    {
        const std::size_t existing = key.find(c);
        if (existing != std::string::npos) {
            std::swap(key[position], key[existing]);
        } else {
            key[position] = c;
        }
    }

    std::string_view rest_;
};
