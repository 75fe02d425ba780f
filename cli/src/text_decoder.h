// SPDX-License-Identifier: MIT
// The tool's reading of encoded text, above the codec's groups: the input is UTF-8, one key byte
// per character; a byte-order mark at the start is skipped; under a key that holds neither LF nor
// CR every line break is skipped, so wrapped and concatenated encodings decode, while under a key
// that holds one only the input's final line break goes. With ignoreGarbage every character not
// in the key is skipped; with strict the text must be what encoding writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <tivrel/codec.h>

#include <tivrel/stream.h>
#include "strict_text.h"

namespace Tivrel::Cli {

struct DecodeOptions {
    bool ignoreGarbage = false;
    bool strict = false;
};

// SkipsLineBreaks reports whether line breaks are skipped under codec's key.
[[nodiscard]] bool SkipsLineBreaks(const Codec& codec) noexcept;

// TextDecoder takes the input block by block into memory of its own, where a block can be read
// straight in, and turns each block into bytes.
class TextDecoder {
public:
    TextDecoder(const Codec& codec, DecodeOptions options, std::size_t blockSize);

    // Space is where the next block is to be read: BlockSize() bytes.
    [[nodiscard]] char* Space() noexcept { return space_; }
    [[nodiscard]] std::size_t BlockSize() const noexcept { return blockSize_; }

    // GoOn readies the decoder to go on a text of which everything has been decoded but held, the
    // characters (at most three) that began a group: the next block is read as what follows.
    void GoOn(std::string_view held) noexcept;

    // The room out needs for Take.
    [[nodiscard]] std::size_t MaxOutputSize() const noexcept;

    // Take decodes the got bytes just read into Space(), got == 0 meaning the input's end, and
    // writes the bytes they complete to out. Returns how many it wrote.
    std::size_t Take(std::size_t got, char* out);

    // Invalid gives, under strict, the place (from 1) of the first character of the input that
    // differs from what encoding writes, once it is known; Take then writes no more.
    [[nodiscard]] std::optional<std::uint64_t> Invalid() const noexcept { return strict_.Invalid(); }

private:
    // Removes the characters that are skipped from chars, in place; returns the size left.
    std::size_t Skip(char* chars, std::size_t size) const noexcept;
    // The strict reading of chars, one at a time.
    std::size_t Check(const char* chars, std::size_t size, bool atEnd, char* out);

    const Codec& codec_;
    DecodeOptions options_;
    bool skipBreaks_;
    bool crIsDigit_;
    std::array<bool, 256> inKey_{};
    Decoder groups_;
    StrictText strict_;
    std::size_t blockSize_;
    // Left unset: only what was read into it is used.
    std::unique_ptr<char[]> storage_;
    char* space_;
    // Bytes of the last block that wait before Space(): the start of a UTF-8 sequence that the
    // block cut off, or what may be the input's final line break.
    std::size_t rawCarry_ = 0;
    bool started_ = false;
    // Characters of the input before the current block, for strict's places.
    std::uint64_t place_ = 0;
};

} // namespace Tivrel::Cli
