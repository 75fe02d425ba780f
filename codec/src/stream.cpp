// SPDX-License-Identifier: MIT
#include <tivrel/stream.h>

#include <algorithm>
#include <stdexcept>

#include "text_reading.h"
#include "text_writing.h"

namespace Tivrel {
namespace {

// Codes every whole group of Group units that the held units and piece make, with code (a
// Codec's EncodeInto or DecodeInto), and keeps what remains in held. The held units complete
// their group first; the rest of the piece's whole groups go to code in one call, and so to the
// codec's kernel.
template <std::size_t Group, typename Code>
std::size_t CodeWholeGroups(char (&held)[Group], std::size_t& heldSize, std::string_view piece,
                            char* out, const Code& code) noexcept
{
    char* o = out;
    if (heldSize != 0) {
        const std::size_t taken = std::min(Group - heldSize, piece.size());
        std::copy_n(piece.data(), taken, held + heldSize);
        heldSize += taken;
        piece.remove_prefix(taken);
        if (heldSize < Group) {
            return 0;
        }
        o += code(std::string_view(held, Group), o);
    }
    const std::size_t whole = piece.size() / Group * Group;
    o += code(piece.substr(0, whole), o);
    heldSize = piece.size() - whole;
    std::copy_n(piece.data() + whole, heldSize, held);
    return static_cast<std::size_t>(o - out);
}

void CheckRoom(std::size_t room, std::span<char> out, const char* what)
{
    if (room == SIZE_MAX || out.size() < room) {
        throw std::length_error(what);
    }
}

// Runs write into a string of room bytes and cuts it to what write wrote.
template <typename Write>
std::string Written(std::size_t room, const Write& write)
{
    if (room == SIZE_MAX) {
        throw std::length_error("Tivrel: piece too long");
    }
    std::string s(room, '\0');
    s.resize(write(s.data()));
    return s;
}

} // namespace

// A group's characters depend only on its own bytes, so encoding whole groups one stretch at a
// time writes what the whole source would; only a short last group is written differently (with
// pads), and Finish alone writes it.
Encoder::Encoder(const Codec& codec) : codec_(codec)
{
}

Encoder::Encoder(const Codec& codec, const WriteOptions& options) : codec_(codec)
{
    if (detail::TextWriting::Needed(options)) {
        writing_ = std::make_unique<detail::TextWriting>(codec, options);
    }
}

Encoder::Encoder(Encoder&&) noexcept = default;
Encoder& Encoder::operator=(Encoder&&) noexcept = default;
Encoder::~Encoder() = default;

std::size_t Encoder::UpdateRoom(std::size_t pieceSize) const noexcept
{
    if (pieceSize > Codec::MaxEncodableSize - 2) {
        return SIZE_MAX;
    }
    const std::size_t digits = (pieceSize + 2) / 3 * 4;
    return writing_ ? writing_->Room(digits) : MaxUpdateSize(pieceSize);
}

std::size_t Encoder::FinishRoom() const noexcept
{
    return writing_ ? writing_->Room(4) : MaxFinishSize;
}

std::size_t Encoder::Update(std::string_view piece, char* out) noexcept
{
    return CodeWholeGroups(held_, heldSize_, piece, out, [this](std::string_view groups, char* o) {
        return writing_ ? writing_->Encode(groups, o) : codec_.EncodeInto(groups, o);
    });
}

std::size_t Encoder::Finish(char* out) noexcept
{
    std::size_t written = 0;
    if (writing_) {
        written = writing_->Encode({held_, heldSize_}, out);
        written += writing_->End(out + written);
    } else {
        written = codec_.EncodeInto({held_, heldSize_}, out);
    }
    heldSize_ = 0;
    return written;
}

std::size_t Encoder::Update(std::string_view piece, std::span<char> out)
{
    CheckRoom(UpdateRoom(piece.size()), out, "Tivrel::Encoder::Update: no room for the encoding");
    return Update(piece, out.data());
}

std::size_t Encoder::Finish(std::span<char> out)
{
    CheckRoom(FinishRoom(), out, "Tivrel::Encoder::Finish: no room for the encoding");
    return Finish(out.data());
}

std::string Encoder::Update(std::string_view piece)
{
    return Written(UpdateRoom(piece.size()), [&](char* out) { return Update(piece, out); });
}

std::string Encoder::Finish()
{
    return Written(FinishRoom(), [&](char* out) { return Finish(out); });
}

// The reading rules read a text in groups of four characters counted from its start, and each
// group's bytes depend on its own characters alone (a pad ends only its own group), so decoding
// whole groups one stretch at a time gives the whole text's bytes; the last one to three
// characters are the text's tail, which Finish reads as Decode would.
Decoder::Decoder(const Codec& codec) : codec_(codec)
{
}

Decoder::Decoder(const Codec& codec, const ReadOptions& options) : codec_(codec)
{
    if (detail::TextReading::Needed(options)) {
        reading_ = std::make_unique<detail::TextReading>(codec, options);
    }
}

Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
Decoder::~Decoder() = default;

std::size_t Decoder::Update(std::string_view piece, char* out) noexcept
{
    if (reading_) {
        return reading_->Update(piece, out);
    }
    return CodeWholeGroups(held_, heldSize_, piece, out, [this](std::string_view groups, char* o) {
        return codec_.DecodeInto(groups, o);
    });
}

std::size_t Decoder::Finish(char* out) noexcept
{
    if (reading_) {
        return reading_->Finish(out);
    }
    const std::size_t written = codec_.DecodeInto({held_, heldSize_}, out);
    heldSize_ = 0;
    return written;
}

std::optional<StrictFault> Decoder::Fault() const noexcept
{
    return reading_ ? reading_->Fault() : std::nullopt;
}

std::size_t Decoder::Update(std::string_view piece, std::span<char> out)
{
    CheckRoom(UpdateRoom(piece.size()), out,
              "Tivrel::Decoder::Update: no room for the decoded bytes");
    return Update(piece, out.data());
}

std::size_t Decoder::Finish(std::span<char> out)
{
    CheckRoom(FinishRoom(), out, "Tivrel::Decoder::Finish: no room for the decoded bytes");
    return Finish(out.data());
}

std::string Decoder::Update(std::string_view piece)
{
    return Written(UpdateRoom(piece.size()), [&](char* out) { return Update(piece, out); });
}

std::string Decoder::Finish()
{
    return Written(FinishRoom(), [&](char* out) { return Finish(out); });
}

} // namespace Tivrel
