// SPDX-License-Identifier: MIT
// The reading of text with options (<tivrel/text.h>), for Codec::Decode with options and for the
// Decoder: raw bytes become characters (UTF-8 is read here), skipped characters go, and the rest
// are decoded by groups, by the format's rules or strictly.
#pragma once

#include <tivrel/codec.h>
#include <tivrel/text.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace Tivrel::detail {

class TextReading {
public:
    TextReading(const Codec& codec, const ReadOptions& options);

    // Whether options ask for anything beyond the format's own reading.
    [[nodiscard]] static bool Needed(const ReadOptions& options) noexcept
    {
        return options.form != TextForm::Bytes || options.skipLineBreaks
               || options.skipByteOrderMark || options.ignoreForeign || options.strict;
    }

    // As Decoder::Update and Decoder::Finish; out has the room they document.
    std::size_t Update(std::string_view piece, char* out) noexcept;
    std::size_t Finish(char* out) noexcept;

    [[nodiscard]] const std::optional<StrictFault>& Fault() const noexcept { return fault_; }

private:
    // Where the characters of one stretch stood in the text as given, to find the place of a kept
    // character: the characters before skipping (one byte each) and the place of the first.
    struct Stretch {
        const char* chars;
        std::size_t size;
        std::uint64_t first;
    };

    // Reads raw bytes (the whole of them when atEnd, else up to a UTF-8 sequence that they cut),
    // and returns how many bytes it wrote; consumed tells how far it read.
    std::size_t Raw(std::string_view bytes, bool atEnd, std::size_t& consumed, char* out) noexcept;
    // Takes the characters of a stretch, one byte each, in the order of the text.
    std::size_t Characters(const Stretch& stretch, char* out) noexcept;
    // Decodes kept characters (those not skipped) by groups.
    std::size_t Groups(const char* kept, std::size_t size, char* out) noexcept;
    // Reads a stretch in place with line breaks skipped, by the kernel's line loop and, where that
    // stops, by the shared code.
    std::size_t Lines(const Stretch& stretch, char* out) noexcept;
    std::size_t StrictGroups(const char* kept, std::size_t size, const Stretch& stretch,
                             char* out) noexcept;
    // Checks one whole group, whose characters stand at the places that placeOf gives, and writes
    // its bytes if it passes. Returns false at a fault.
    template <typename PlaceOf>
    bool CheckGroup(const char* group, const PlaceOf& placeOf, char*& out) noexcept;
    // Checks the characters held at the end of the text.
    void CheckTail() noexcept;
    void Stop(std::uint64_t position, StrictCause cause) noexcept;
    // The place of the kept character at index `kept` of a stretch.
    [[nodiscard]] std::uint64_t PlaceOf(const Stretch& stretch, std::size_t kept) const noexcept;
    // The place of the kept character that is fromEnd from the end of a stretch (1: the last).
    [[nodiscard]] std::uint64_t PlaceFromEnd(const Stretch& stretch,
                                             std::size_t fromEnd) const noexcept;
    void Restart() noexcept;

    Codec codec_;
    ReadOptions options_;
    // Whether a byte is skipped, and whether any is.
    std::array<bool, 256> skip_{};
    bool skipping_ = false;
    // Whether LF and CR are all that is skipped, which vector code removes.
    bool onlyLineBreaks_ = false;
    // Whether those are skipped in place by the kernel's line loop.
    bool linesInPlace_ = false;
    // The key's tables, shared with codec_.
    const std::array<bool, 256>& inKey_;
    const std::array<std::uint8_t, 256>& values_;
    // Strict reading's values: a digit's own, 0x40 for the pad, 0x80 for a foreign byte.
    std::array<std::uint8_t, 256> strictValues_{};
    // The byte that a character with no byte of its own becomes once read: in no key position and
    // no line break, so every rule takes it as that character.
    char foreign_ = 0;

    // Whether the start of the text (and so its byte-order mark) is behind.
    bool started_ = false;
    // Raw bytes kept between pieces: a UTF-8 sequence that a piece cut, or what may begin a
    // byte-order mark.
    char carry_[4] = {};
    std::size_t carrySize_ = 0;
    // Characters of the text as given that were read so far.
    std::uint64_t position_ = 0;
    // Kept characters of a group not yet whole, with their places for strict reading.
    char held_[4] = {};
    std::uint64_t heldAt_[4] = {};
    std::size_t heldSize_ = 0;
    // Under strict reading, a padded group passed: any kept character after it is a fault at its
    // first pad.
    bool padPassed_ = false;
    std::uint64_t padAt_ = 0;
    std::optional<StrictFault> fault_;
    // Finish was the last call: the next Update begins a new text, and clears the fault.
    bool finished_ = false;
    // Room for the characters of one stretch, and for those kept of it.
    std::unique_ptr<char[]> chars_;
    std::unique_ptr<char[]> kept_;
};

} // namespace Tivrel::detail
