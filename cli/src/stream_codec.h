// SPDX-License-Identifier: MIT
// Encoding and decoding of streams of any length in constant memory: the input is read in blocks,
// and each block goes through the tool's text layer as soon as it is read. Each block is what one
// read gives: from a pipe, that is what the writer has put in so far, and the writer goes on
// filling the pipe while the block is converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <tivrel/codec.h>

#include "text_decoder.h"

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

// EncodeStream writes the tool's encoded text (see TextEncoder) of everything read: in lines of
// wrap characters, or one line when wrap is 0. Reads at most blockSize bytes at a time (any size
// from 1 works); memory use depends on blockSize only.
// charactersBefore is the length of text already written before this stream's, whose lines this
// stream's go on.
void EncodeStream(const Codec& codec, std::uint64_t wrap, const Reader& read, const Writer& write,
                  std::size_t blockSize = EncodeBlockSize, std::uint64_t charactersBefore = 0);

// DecodeStream writes the bytes that the text read decodes to (see TextDecoder). Under
// options.strict, text that encoding would not write ends it with Failure "invalid input at
// character N", after the bytes decoded before that character have been written. Reads at most
// blockSize bytes at a time (any size from 1 works).
// held, when given, says that the stream goes on a text of which this much has been decoded
// already: what is read next follows those characters (at most three) of a group.
void DecodeStream(const Codec& codec, DecodeOptions options, const Reader& read, const Writer& write,
                  std::size_t blockSize = DecodeBlockSize,
                  std::optional<std::string_view> held = std::nullopt);

} // namespace Tivrel::Cli
