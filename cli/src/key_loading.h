// The key the command line asks for: the built-in one, one given as text, or one read from a file.
#pragma once

#include <string>
#include <string_view>

#include <tivrel/codec.h>

namespace Tivrel::Cli {

struct KeyChoice {
    enum class From { BuiltIn, Text, File };
    From from = From::BuiltIn;
    std::string value; // the key's UTF-8 text, or the name of the file that holds it
};

// LoadKey returns the codec for the chosen key. Key text is UTF-8 in which each character
// U+0000..U+00FF stands for one key byte; a key file's one final line break is not part of it.
// Throws Failure with the key rule's sentence when the key breaks the rule, and naming the file
// when the key file cannot be read.
// The codec runs the named kernel, or the fastest one when kernel is empty.
[[nodiscard]] Codec LoadKey(const KeyChoice& choice, std::string_view kernel = {});

} // namespace Tivrel::Cli
