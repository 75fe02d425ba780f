// SPDX-License-Identifier: MIT
// Encoding and decoding of streams of any length in constant memory: the input is read in blocks,
// and each block goes through the library's writing or reading as soon as it is read. Each block
// is what one read gives: from a pipe, that is what the writer has put in so far, and the writer
// goes on filling the pipe while the block is converted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <tivrel/codec.h>
#include <tivrel/text.h>

#include "text_choice.h"

namespace Tivrel::Cli {

// Reader reads up to size bytes into buffer and returns how many it read; 0 means the end of the
// input. It may return fewer bytes than asked for before the end. It reports errors by throwing.
using Reader = std::function<std::size_t(char* buffer, std::size_t size)>;

// Writer takes the next bytes of the output. It reports errors by throwing.
using Writer = std::function<void(std::string_view bytes)>;

// Bytes read per block when encoding: a multiple of three, so whole blocks hold whole groups and
// give one MiB of text each.
inline constexpr std::size_t EncodeBlockSize = 3 << 18;

// Bytes of text read per block when decoding.
inline constexpr std::size_t DecodeBlockSize = 1 << 20;

// EncodeStream writes the tool's encoded text of everything read. Reads at most blockSize bytes
// at a time (any size from 1 works); memory use depends on blockSize only. afterLines says that
// whole lines of text (at least one character) were written before this stream's: its text then
// begins on a line of its own, and the text ends in one line break even if this stream's is
// empty.
void EncodeStream(const Codec& codec, const EncodeOptions& options, const Reader& read,
                  const Writer& write, std::size_t blockSize = EncodeBlockSize,
                  bool afterLines = false);

// Where a decoding stream takes up a text that others began to read.
struct GoingOn {
    // Characters kept (one byte each, at most three) of a group that the text before began.
    std::string_view held;
    // Characters of the input before what the stream reads, for the places in its messages.
    std::uint64_t charactersBefore = 0;
};

// How a decoding stream ended.
struct StreamEnd {
    // A strict reading's first fault, at its place from the start of what the stream read, the
    // held characters counted first.
    std::optional<StrictFault> fault;
    // The input's last bytes, for the tool's hints.
    std::array<char, 8> last{};
    std::size_t lastSize = 0;
    [[nodiscard]] std::string_view Last() const noexcept { return {last.data(), lastSize}; }
};

// ReadStream writes the bytes that the text read decodes to, by the tool's reading, leaving out
// the first `skip` of them (written before, by a reading that has to be done again), and returns
// how it ended; after a strict fault it has written the bytes of every group before it. Reads at
// most blockSize bytes at a time (any size from 1 works). goingOn, when given, takes up a text of
// which the slices read the start, which then has no byte-order mark.
// firstBlock, when given, is shown the first block read, before it is decoded.
StreamEnd ReadStream(const Codec& codec, const DecodeOptions& options, const Reader& read,
                     const Writer& write, std::size_t blockSize = DecodeBlockSize,
                     const std::optional<GoingOn>& goingOn = std::nullopt, std::uint64_t skip = 0,
                     const std::function<void(std::string_view)>& firstBlock = {});

// DecodeStream is ReadStream from the start of a text, with a strict fault ended by Failure
// "invalid input at character N: <cause>".
void DecodeStream(const Codec& codec, const DecodeOptions& options, const Reader& read,
                  const Writer& write, std::size_t blockSize = DecodeBlockSize);

} // namespace Tivrel::Cli
