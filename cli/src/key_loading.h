// SPDX-License-Identifier: MIT
// The key the command line asks for: the built-in one, one given as text or by name, or one read
// from a file.
#pragma once

#include <string>
#include <string_view>

#include <tivrel/codec.h>
#include <tivrel/named_keys.h>
#include <tivrel/text.h>

namespace Tivrel::Cli {

struct KeyChoice {
    enum class From { BuiltIn, Text, File };
    From from = From::BuiltIn;
    std::string value; // the key's UTF-8 text or name, or the name of the file that holds it
};

// LoadKey returns the codec for the chosen key. Key text is a key's name, or UTF-8 in which each
// character U+0000..U+00FF stands for one key byte. A key file holds key text in fileForm (UTF-8,
// or one byte per character); one final LF, or CR LF, is a line break and not part of the key.
// Throws Failure with the key rule's sentence and the library's words for what is wrong with the
// key when it breaks the rule, naming the file when the key file cannot be read; a short argument
// of letters and digits is taken for a key name that does not exist. The codec runs the named
// kernel, or the fastest one when kernel is empty.
[[nodiscard]] Codec LoadKey(const KeyChoice& choice, std::string_view kernel = {},
                            TextForm fileForm = TextForm::Utf8);

} // namespace Tivrel::Cli
