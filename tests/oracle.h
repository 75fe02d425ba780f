// A second, deliberately literal reading of the format, written apart from the library and
// without its tables: the key is a plain string scanned from its first byte, and the decoder walks
// positions 1..L exactly as the reading rules describe them. Slow on purpose; only tests use it.
#pragma once

#include <string>
#include <string_view>

namespace Oracle {

std::string Encode(std::string_view key, std::string_view source);
std::string Decode(std::string_view key, std::string_view text);

} // namespace Oracle
