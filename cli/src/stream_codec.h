// Encoding and decoding of streams of any length in constant memory: the input is read in blocks,
// and every block is cut where the whole input's groups, UTF-8 sequences and final line break
// allow, so the output is exactly what the codec gives for the whole input at once. Each block is
// what one read gives: from a pipe, that is what the writer has put in so far, and the writer
// goes on filling the pipe while the block is converted.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include <tivrel/codec.h>

namespace Tivrel::Cli {

// Reader reads up to size bytes into buffer and returns how many it read; 0 means the end of the
// input. It may return fewer bytes than asked for before the end. It reports errors by throwing.
using Reader = std::function<std::size_t(char* buffer, std::size_t size)>;

// Writer takes the next bytes of the output. It reports errors by throwing.
using Writer = std::function<void(std::string_view bytes)>;

// Bytes read per block when encoding: a multiple of three, so whole blocks hold whole groups and
// give one MiB of text each.
inline constexpr std::size_t EncodeBlockSize = 3 << 18;

// Bytes of text read per block when decoding: a multiple of four for the same reason.
inline constexpr std::size_t DecodeBlockSize = 1 << 20;

// EncodeStream writes the encoding of everything read under codec as one line of UTF-8 text:
// each key byte is the character of that code point (one byte for an ASCII key), and one LF
// follows the text. Reads at most blockSize bytes at a time (any size from 1 works); memory use
// depends on blockSize only.
void EncodeStream(const Codec& codec, const Reader& read, const Writer& write,
                  std::size_t blockSize = EncodeBlockSize);

// DecodeStream writes the bytes that the UTF-8 text read decodes to under codec. One final line
// break of the input (LF or CR LF) is not part of the text; every other character is. A code
// point beyond U+00FF, and a byte that does not begin a well-formed UTF-8 sequence, count as one
// character that is not in the key. Reads at most blockSize bytes at a time (any size from 1
// works).
void DecodeStream(const Codec& codec, const Reader& read, const Writer& write,
                  std::size_t blockSize = DecodeBlockSize);

} // namespace Tivrel::Cli
