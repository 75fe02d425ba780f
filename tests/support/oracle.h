// SPDX-License-Identifier: MIT
// A second, deliberately literal reading of the format, written apart from the library and
// without its tables: the key is a plain string scanned from its first byte, and the decoder walks
// the text's positions 1..L group by group exactly as the README's section "The format" states
// the reading rules. Slow on purpose; only tests, benchmarks and fuzzers use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Oracle {

std::string Encode(std::string_view key, std::string_view source);
std::string Decode(std::string_view key, std::string_view text);

// The command-line tool's reading of an input's end, literally: one final LF or CR LF is no part
// of the text, except that under a key that holds CR only the LF goes, since that CR is a digit.
std::string WithoutFinalLineBreak(std::string_view key, std::string_view input);

// The reading of text with options, literally: the text is cut into characters (bytes, or UTF-8
// characters by the standard's table of well-formed sequences, an ill-formed stretch being the
// longest start of a row of that table), a byte-order mark at the front and the skipped
// characters are struck out, and the rest are read as the format says, or strictly.
struct TextOptions {
    bool utf8 = false;
    bool skipLineBreaks = false;
    bool skipByteOrderMark = false;
    bool ignoreForeign = false;
    bool strict = false;
};

enum class Cause { None, Foreign, PadInMiddle, MissingPad, NonZeroBits, Lone };

struct TextReading {
    std::string bytes;
    Cause cause = Cause::None;
    std::uint64_t position = 0; // of the faulty character, counted from 0 in the text as given
};

TextReading Read(std::string_view key, std::string_view text, const TextOptions& options);

// One character of a UTF-8 text: its code point, or -1 when ill-formed, and its bytes.
struct Utf8Char {
    long codePoint;
    std::size_t length;
};
std::vector<Utf8Char> Utf8Characters(std::string_view text);

// The encoding of source in UTF-8 (or byte text), with an LF after every lineWidth characters
// that more characters follow, and one at the end when finalLineBreak and the text is not empty.
std::string Write(std::string_view key, std::string_view source, bool utf8, std::size_t lineWidth,
                  bool finalLineBreak);

} // namespace Oracle
