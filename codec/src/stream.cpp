// SPDX-License-Identifier: MIT
#include <tivrel/stream.h>

#include <algorithm>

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

} // namespace

// A group's characters depend only on its own bytes, so encoding whole groups one stretch at a
// time writes what the whole source would; only a short last group is written differently (with
// pads), and Finish alone writes it.
Encoder::Encoder(const Codec& codec) : codec_(codec) {}

std::size_t Encoder::Update(std::string_view piece, char* out) noexcept
{
    return CodeWholeGroups(held_, heldSize_, piece, out, [this](std::string_view groups, char* o) {
        return codec_.EncodeInto(groups, o);
    });
}

std::size_t Encoder::Finish(char* out) noexcept
{
    const std::size_t written = codec_.EncodeInto({held_, heldSize_}, out);
    heldSize_ = 0;
    return written;
}

// The reading rules read a text in groups of four characters counted from its start, and each
// group's bytes depend on its own characters alone (a pad ends only its own group), so decoding
// whole groups one stretch at a time gives the whole text's bytes; the last one to three
// characters are the text's tail, which Finish reads as Decode would.
Decoder::Decoder(const Codec& codec) : codec_(codec) {}

std::size_t Decoder::Update(std::string_view piece, char* out) noexcept
{
    return CodeWholeGroups(held_, heldSize_, piece, out, [this](std::string_view groups, char* o) {
        return codec_.DecodeInto(groups, o);
    });
}

std::size_t Decoder::Finish(char* out) noexcept
{
    const std::size_t written = codec_.DecodeInto({held_, heldSize_}, out);
    heldSize_ = 0;
    return written;
}

} // namespace Tivrel
