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
//
// Both take the options of <tivrel/text.h>, with the results of Codec::Encode and Codec::Decode
// with those options whatever the cuts: inside a UTF-8 sequence, between CR and LF, inside a
// group or a byte-order mark. The span and string forms check the room (std::length_error,
// writing nothing, when out is shorter than UpdateRoom or FinishRoom).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tivrel/codec.h>
#include <tivrel/export.h>
#include <tivrel/text.h>

namespace Tivrel {

namespace detail {
class TextWriting;
class TextReading;
} // namespace detail

// Encoder writes the encoding of a source that it is given piece by piece.
class TIVREL_EXPORT Encoder {
public:
    // Writes byte text on one line, as Codec::Encode does.
    explicit Encoder(const Codec& codec);
    Encoder(const Codec& codec, const WriteOptions& options);
    Encoder(Encoder&&) noexcept;
    Encoder& operator=(Encoder&&) noexcept;
    ~Encoder();

    // MaxUpdateSize returns the room that out needs in Update for a piece of pieceSize bytes,
    // for byte text on one line (UpdateRoom for any options). pieceSize must not exceed
    // Codec::MaxEncodableSize.
    [[nodiscard]] static constexpr std::size_t MaxUpdateSize(std::size_t pieceSize) noexcept
    {
        return pieceSize / 3 * 4 + (pieceSize % 3 != 0 ? 4 : 0);
    }

    // The room that out needs in Finish, for byte text on one line (FinishRoom for any options).
    static constexpr std::size_t MaxFinishSize = 4;

    // UpdateRoom and FinishRoom are the room that Update and Finish need under this encoder's
    // options (SIZE_MAX when it would not fit).
    [[nodiscard]] std::size_t UpdateRoom(std::size_t pieceSize) const noexcept;
    [[nodiscard]] std::size_t FinishRoom() const noexcept;

    // Update writes the encoding of every whole group of three bytes that the source so far
    // completes, keeps the rest (at most 2 bytes) for later, and returns how many bytes it wrote
    // to out.
    std::size_t Update(std::string_view piece, char* out) noexcept;
    std::size_t Update(std::string_view piece, std::span<char> out);
    [[nodiscard]] std::string Update(std::string_view piece);

    // Finish writes the last group (with its pads) of the bytes kept back, if any, and the final
    // line break if the options ask for one, returns how many bytes it wrote, and readies the
    // encoder for a new source.
    std::size_t Finish(char* out) noexcept;
    std::size_t Finish(std::span<char> out);
    [[nodiscard]] std::string Finish();

private:
    Codec codec_;
    // Room for a whole group; between calls it holds at most 2 bytes.
    char held_[3] = {};
    std::size_t heldSize_ = 0;
    // The line and UTF-8 layout; null for byte text on one line.
    std::unique_ptr<detail::TextWriting> writing_;
};

// Decoder writes the bytes of a text that it is given piece by piece: exactly the bytes that
// Decode (with the same options) gives for the whole text, by every reading rule (foreign
// characters, pads, the ignored tail of one character), however the text was cut.
class TIVREL_EXPORT Decoder {
public:
    // Reads as Codec::Decode does.
    explicit Decoder(const Codec& codec);
    Decoder(const Codec& codec, const ReadOptions& options);
    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;
    ~Decoder();

    // MaxUpdateSize returns the room that out needs in Update for a piece of pieceSize
    // characters, for the format's own reading.
    [[nodiscard]] static constexpr std::size_t MaxUpdateSize(std::size_t pieceSize) noexcept
    {
        return pieceSize / 4 * 3 + (pieceSize % 4 != 0 ? 3 : 0);
    }

    // The room that out needs in Finish, for the format's own reading.
    static constexpr std::size_t MaxFinishSize = 2;

    // UpdateRoom and FinishRoom are the room that Update and Finish need under this decoder's
    // options: a UTF-8 sequence that the last piece cut can complete one more group.
    [[nodiscard]] std::size_t UpdateRoom(std::size_t pieceSize) const noexcept
    {
        return MaxUpdateSize(pieceSize) + (reading_ ? 3 : 0);
    }
    [[nodiscard]] std::size_t FinishRoom() const noexcept { return reading_ ? 3 : MaxFinishSize; }

    // Update writes the bytes of every whole group of four characters that the text so far
    // completes, keeps the rest (at most 3 characters, and the start of a UTF-8 sequence or a
    // byte-order mark that the piece cut) for later, and returns how many bytes it wrote to out.
    // After a strict fault it writes nothing more.
    std::size_t Update(std::string_view piece, char* out) noexcept;
    std::size_t Update(std::string_view piece, std::span<char> out);
    [[nodiscard]] std::string Update(std::string_view piece);

    // Finish writes the bytes of the characters kept back, which the reading rules take as the
    // text's tail, returns how many it wrote, and readies the decoder for a new text (Fault()
    // keeps the text's fault until the next Update).
    std::size_t Finish(char* out) noexcept;
    std::size_t Finish(std::span<char> out);
    [[nodiscard]] std::string Finish();

    // Fault gives the first fault of a strict reading once it is known: at the faulty character,
    // or only in Finish for a fault at the text's end. Nothing after it is written.
    [[nodiscard]] std::optional<StrictFault> Fault() const noexcept;

private:
    Codec codec_;
    // Room for a whole group; between calls it holds at most 3 characters.
    char held_[4] = {};
    std::size_t heldSize_ = 0;
    // The reading with options; null for the format's own reading.
    std::unique_ptr<detail::TextReading> reading_;
};

} // namespace Tivrel
