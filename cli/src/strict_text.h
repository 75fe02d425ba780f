// SPDX-License-Identifier: MIT
// The check of --strict: the text must be what encoding writes for the bytes it decodes to.
// Characters come in one at a time with their place in the input; the bytes come out once the
// characters that encode them have been seen to match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <tivrel/codec.h>

namespace Tivrel::Cli {

class StrictText {
public:
    explicit StrictText(const Codec& codec) noexcept : codec_(codec) {}

    // Put takes the next character of the text, which stands at place `at` of the input
    // (counting from 1). Writes the bytes that are now known good to out (at most three) and
    // returns how many.
    std::size_t Put(char c, std::uint64_t at, char* out);

    // Finish checks the end of the text and writes the good bytes that are left (at most three).
    std::size_t Finish(char* out);

    // Invalid gives the place of the first character that differs from what encoding writes,
    // once it is known; nothing after it is written.
    [[nodiscard]] std::optional<std::uint64_t> Invalid() const noexcept { return invalid_; }

private:
    // Compares the encoding of the decoded bytes in whole groups (or all that are left, at the
    // end) with the characters seen, writing the bytes that pass.
    std::size_t Compare(bool atEnd, char* out);

    const Codec& codec_;
    // Characters seen and not yet compared, with their places: at most a group that decoded to
    // fewer than three bytes, the next group and one more character.
    char text_[12] = {};
    std::uint64_t places_[12] = {};
    std::size_t textSize_ = 0;
    // Characters of the group being read.
    std::size_t groupSize_ = 0;
    // Bytes decoded and not yet compared.
    char bytes_[6] = {};
    std::size_t byteCount_ = 0;
    std::uint64_t lastPlace_ = 0;
    std::optional<std::uint64_t> invalid_;
};

} // namespace Tivrel::Cli
