// SPDX-License-Identifier: MIT
// A second, deliberately literal reading of the format, written apart from the library and
// without its tables: the key is a plain string scanned from its first byte, and the decoder walks
// the text's positions 1..L group by group exactly as the README's section "The format" states
// the reading rules. Slow on purpose; only tests, benchmarks and fuzzers use it.
#pragma once

#include <string>
#include <string_view>

namespace Oracle {

std::string Encode(std::string_view key, std::string_view source);
std::string Decode(std::string_view key, std::string_view text);

// The command-line tool's reading of an input's end, literally: one final LF or CR LF is no part
// of the text, except that under a key that holds CR only the LF goes, since that CR is a digit.
std::string WithoutFinalLineBreak(std::string_view key, std::string_view input);

} // namespace Oracle
