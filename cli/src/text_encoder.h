// SPDX-License-Identifier: MIT
// The tool's encoded text: the codec's groups, broken into lines of a chosen width, written in
// UTF-8, ended by one line break. Lines are counted from the start of the whole text, so a slice
// of the source that starts at a multiple of three bytes can be encoded on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <tivrel/codec.h>

#include <tivrel/stream.h>

namespace Tivrel::Cli {

class TextEncoder {
public:
    // wrap is the number of characters per line, 0 for one line. charactersBefore is the length
    // of the text that comes before this encoder's, when it encodes a slice of a larger source.
    TextEncoder(const Codec& codec, std::uint64_t wrap, std::uint64_t charactersBefore = 0);

    // The room out needs for Update of pieceSize bytes, and for Finish.
    [[nodiscard]] std::size_t MaxUpdateSize(std::size_t pieceSize) const noexcept;
    [[nodiscard]] std::size_t MaxFinishSize() const noexcept;

    // Update writes the text of every whole group that piece completes and returns its size.
    std::size_t Update(std::string_view piece, char* out);

    // The room Update needs for the digits of pieceSize bytes before it lays them out as text;
    // none where the digits are the text.
    [[nodiscard]] std::size_t DigitRoomSize(std::size_t pieceSize) const noexcept;

    // Update as above, with the digits put in digitRoom, of DigitRoomSize(piece.size()) bytes,
    // so that nothing is allocated.
    std::size_t Update(std::string_view piece, char* out, char* digitRoom);

    // Finish writes the padded last group and the final line break, which only a text of at
    // least one character has, and returns their size.
    std::size_t Finish(char* out);

private:
    // Lays out digits (one byte each) as lines of text into out.
    std::size_t Lay(std::string_view digits, char* out);

    Encoder groups_;
    std::uint64_t wrap_;
    std::uint64_t column_;
    bool wroteAny_;
    bool asUtf8_;
    // Room for the digits before they are laid out, left unset.
    std::unique_ptr<char[]> digits_;
    std::size_t digitsRoom_ = 0;
};

} // namespace Tivrel::Cli
