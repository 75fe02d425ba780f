// SPDX-License-Identifier: MIT
// Solving for the digits of a key from an encoded text alone, when the text encodes text.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Tivrel::Recover {

class TextModel;

struct SolveSettings {
    unsigned threads = 1;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::uint64_t seed = 1;
};

// Another value for a character, and how much worse the text reads with it (in nats, >= 0).
struct ValueChoice {
    std::uint8_t value = 0;
    float loss = 0;
    bool digitsOnly = false; // it changes only digits, into digits
};

struct SolvedCharacter {
    char character = 0;
    std::uint8_t value = 0;
    std::size_t occurrences = 0;
    bool beyondAscii = false; // some byte that it writes is not ASCII
    bool inDoubt = false;     // its reading is in doubt however its rivals read
    std::vector<ValueChoice>
        closest; // the closest other values that keep the text text, closest first
};

struct Solution {
    std::vector<SolvedCharacter> characters; // every character of the digits, by first use
    double bytesScore = 0;                   // the model's score of the decoded text, per byte
    double margin = 0; // the smallest loss of any other value of any character
    std::size_t decodedBytes = 0;
};

// Solve finds a value for every character of digits (an encoded text without its pads and line
// breaks, of at most 64 different characters) under which the text reads most like text.
[[nodiscard]] Solution Solve(std::string_view digits, const TextModel& model,
                             const SolveSettings& settings);

// BytesScore is the model's mean score per byte of bytes, for telling text from other data.
[[nodiscard]] double BytesScore(std::string_view bytes, const TextModel& model);

// DecodedSize is the number of bytes that slots digits decode to.
[[nodiscard]] constexpr std::size_t DecodedSize(std::size_t slots) noexcept
{
    return slots / 4 * 3 + (slots % 4 > 1 ? slots % 4 - 1 : 0);
}

} // namespace Tivrel::Recover
