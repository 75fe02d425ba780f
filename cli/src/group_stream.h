// Coding a text that arrives in pieces, one group at a time: the encoder keeps back at most the
// two bytes of a group that a piece cut off, the decoder at most three characters, so that any
// cutting gives the bytes of the codec's Encode or Decode of the whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include <tivrel/codec.h>

namespace Tivrel::Cli {

class GroupEncoder {
public:
    // The codec must outlive the encoder.
    explicit GroupEncoder(const Codec& codec) noexcept : codec_(&codec) {}

    // The room out needs for Update of a piece of pieceSize bytes, and for Finish.
    static constexpr std::size_t MaxUpdateSize(std::size_t pieceSize) noexcept
    {
        return (pieceSize + 2) / 3 * 4;
    }
    static constexpr std::size_t MaxFinishSize = 4;

    // Update writes every whole group that piece completes and returns the characters written.
    std::size_t Update(std::string_view piece, char* out) noexcept
    {
        std::size_t written = 0;
        if (held_ > 0) {
            const std::size_t take = std::min(3 - held_, piece.size());
            std::memcpy(group_ + held_, piece.data(), take);
            held_ += take;
            piece.remove_prefix(take);
            if (held_ < 3) {
                return 0;
            }
            written = codec_->EncodeInto({group_, 3}, out);
            held_ = 0;
        }
        const std::size_t whole = piece.size() / 3 * 3;
        written += codec_->EncodeInto(piece.substr(0, whole), out + written);
        held_ = piece.size() - whole;
        std::memcpy(group_, piece.data() + whole, held_);
        return written;
    }

    // Finish writes the padded last group, if any, and readies the encoder for a new text.
    std::size_t Finish(char* out) noexcept
    {
        const std::size_t written = codec_->EncodeInto({group_, held_}, out);
        held_ = 0;
        return written;
    }

private:
    const Codec* codec_;
    char group_[3] = {};
    std::size_t held_ = 0;
};

class GroupDecoder {
public:
    // The codec must outlive the decoder.
    explicit GroupDecoder(const Codec& codec) noexcept : codec_(&codec) {}

    static constexpr std::size_t MaxUpdateSize(std::size_t pieceSize) noexcept
    {
        return (pieceSize + 3) / 4 * 3;
    }
    static constexpr std::size_t MaxFinishSize = 2;

    // Update writes the bytes of every whole group that piece completes and returns how many.
    std::size_t Update(std::string_view piece, char* out) noexcept
    {
        std::size_t written = 0;
        if (held_ > 0) {
            const std::size_t take = std::min(4 - held_, piece.size());
            std::memcpy(group_ + held_, piece.data(), take);
            held_ += take;
            piece.remove_prefix(take);
            if (held_ < 4) {
                return 0;
            }
            written = codec_->DecodeInto({group_, 4}, out);
            held_ = 0;
        }
        const std::size_t whole = piece.size() / 4 * 4;
        written += codec_->DecodeInto(piece.substr(0, whole), out + written);
        held_ = piece.size() - whole;
        std::memcpy(group_, piece.data() + whole, held_);
        return written;
    }

    // Finish writes what the last, short group decodes to and readies the decoder for a new text.
    std::size_t Finish(char* out) noexcept
    {
        const std::size_t written = codec_->DecodeInto({group_, held_}, out);
        held_ = 0;
        return written;
    }

private:
    const Codec* codec_;
    char group_[4] = {};
    std::size_t held_ = 0;
};

} // namespace Tivrel::Cli
