// SPDX-License-Identifier: MIT
// Encoding and decoding a text that arrives in pieces, with the results of a whole-text Encode and
// Decode, whatever the cuts:
//
//     Tivrel::Encoder encoder(codec);
//     std::vector<char> out(Tivrel::Encoder::MaxUpdateSize(piece.size()));
//     out.resize(encoder.Update(piece, out.data()));       // for each piece, in order
//     ... encoder.Finish(last) ...                         // MaxFinishSize bytes: the last group
//
// A coder keeps back only the few bytes or characters that do not yet make a whole group, and
// hands every whole group straight to the codec's kernel, so streaming costs little more than
// coding the whole text at once. A coder copies its Codec, which shares the Codec's tables: the
// Codec it was made from need not outlive it. One coder serves one text at a time on one thread;
// any number of coders may share one Codec.
#pragma once

#include <cstddef>
#include <string_view>

#include <tivrel/codec.h>
#include <tivrel/export.h>

namespace Tivrel {

// Encoder writes the encoding of a source that it is given piece by piece.
class TIVREL_EXPORT Encoder {
public:
    explicit Encoder(const Codec& codec);

    // MaxUpdateSize returns the room that out needs in Update for a piece of pieceSize bytes.
    // pieceSize must not exceed Codec::MaxEncodableSize.
    [[nodiscard]] static constexpr std::size_t MaxUpdateSize(std::size_t pieceSize) noexcept
    {
        return pieceSize / 3 * 4 + (pieceSize % 3 != 0 ? 4 : 0);
    }

    // The room that out needs in Finish.
    static constexpr std::size_t MaxFinishSize = 4;

    // Update writes the encoding of every whole group of three bytes that the source so far
    // completes, keeps the rest (at most 2 bytes) for later, and returns how many characters it
    // wrote to out.
    std::size_t Update(std::string_view piece, char* out) noexcept;

    // Finish writes the last group (with its pads) of the bytes kept back, if any, returns how
    // many characters it wrote, and readies the encoder for a new source.
    std::size_t Finish(char* out) noexcept;

private:
    Codec codec_;
    // Room for a whole group; between calls it holds at most 2 bytes.
    char held_[3] = {};
    std::size_t heldSize_ = 0;
};

// Decoder writes the bytes of a text that it is given piece by piece: exactly the bytes that
// Decode gives for the whole text, by every reading rule (foreign characters, pads, the ignored
// tail of one character), however the text was cut.
class TIVREL_EXPORT Decoder {
public:
    explicit Decoder(const Codec& codec);

    // MaxUpdateSize returns the room that out needs in Update for a piece of pieceSize characters.
    [[nodiscard]] static constexpr std::size_t MaxUpdateSize(std::size_t pieceSize) noexcept
    {
        return pieceSize / 4 * 3 + (pieceSize % 4 != 0 ? 3 : 0);
    }

    // The room that out needs in Finish.
    static constexpr std::size_t MaxFinishSize = 2;

    // Update writes the bytes of every whole group of four characters that the text so far
    // completes, keeps the rest (at most 3 characters) for later, and returns how many bytes it
    // wrote to out.
    std::size_t Update(std::string_view piece, char* out) noexcept;

    // Finish writes the bytes of the characters kept back, which the reading rules take as the
    // text's tail, returns how many it wrote, and readies the decoder for a new text.
    std::size_t Finish(char* out) noexcept;

private:
    Codec codec_;
    // Room for a whole group; between calls it holds at most 3 characters.
    char held_[4] = {};
    std::size_t heldSize_ = 0;
};

} // namespace Tivrel
