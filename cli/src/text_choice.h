// SPDX-License-Identifier: MIT
// The tool's choices about encoded text, above the library's reading and writing: the text is
// UTF-8 unless --byte-text asks for one byte per character; decoding skips a byte-order mark at
// the start and, under a key that holds neither LF nor CR, every line break, while under a key
// that holds one it ignores the input's final line break; encoding ends a text with one LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tivrel/codec.h>
#include <tivrel/text.h>

namespace Tivrel::Cli {

struct DecodeOptions {
    bool ignoreGarbage = false;
    bool strict = false;
    TextForm form = TextForm::Utf8;
};

struct EncodeOptions {
    // Characters per line; 0 writes one line.
    std::uint64_t wrap = 0;
    TextForm form = TextForm::Utf8;
};

// ReadingOf is the library's reading that the tool decodes with.
[[nodiscard]] ReadOptions ReadingOf(const DecodeOptions& options) noexcept;

// WritingOf is the library's writing that the tool encodes with.
[[nodiscard]] WriteOptions WritingOf(const EncodeOptions& options) noexcept;

// HoldsLineBreak reports whether codec's key holds LF or CR, which are then digits (or the pad)
// and not skipped.
[[nodiscard]] bool HoldsLineBreak(const Codec& codec) noexcept;

// FinalLineBreakSize is the size of the final line break that ends input, the last bytes of the
// input, under a key that holds a line break: 2 for CR LF (unless the key holds CR, which is then
// a digit), 1 for LF, else 0.
[[nodiscard]] std::size_t FinalLineBreakSize(const Codec& codec, std::string_view input) noexcept;

// InvalidInput is the message for a strict reading's fault at the character (counted from 1) of
// number `character`.
[[nodiscard]] std::string InvalidInput(std::uint64_t character, StrictCause cause);

// EndsInRfcPads reports whether the input's last bytes hold, before any line breaks, the pad '='
// of RFC 4648 text, which the built-in key does not hold.
[[nodiscard]] bool EndsInRfcPads(std::string_view inputEnd) noexcept;

// LooksLikeByteText reports whether bytes, read as UTF-8 under codec's key, hold a sequence that is
// not UTF-8 while every byte of them is a key byte or a line break: byte text, which --byte-text
// reads one byte per character.
[[nodiscard]] bool LooksLikeByteText(const Codec& codec, std::string_view bytes) noexcept;

} // namespace Tivrel::Cli
