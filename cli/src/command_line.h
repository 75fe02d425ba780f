// SPDX-License-Identifier: MIT
// The tool's command line, read the way GNU tools read theirs (by glibc's getopt_long): options and
// the one operand in any order, "--" ends the options, long options may be shortened while they
// stay unambiguous.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "key_loading.h"

namespace Tivrel::Cli {

struct Options {
    bool decode = false;
    KeyChoice key;
    std::string input = "-";
    // The codec kernel to run; empty for the fastest this machine runs.
    std::string kernel;
    // Characters per line of encoded text; 0 writes one line.
    std::uint64_t wrap = 0;
    // Decoding skips every character that is not in the key.
    bool ignoreGarbage = false;
    // Decoding accepts only text that encoding writes.
    bool strict = false;
    // Encoded text and the key file are one byte per character rather than UTF-8.
    bool byteText = false;
    // Prints a new random key instead of coding anything.
    bool generateKey = false;
    // Prints the key of the input instead of coding anything, from the plain text's file when
    // one is given.
    bool recoverKey = false;
    std::optional<std::string> plain;
};

// ParseCommandLine returns the options that argv asks for, or the exit status when there is
// nothing more to do: after --help or --version (0), or after a usage error, whose message it has
// printed (1). It names the program "tivrel" in its messages, whatever argv[0] says.
[[nodiscard]] std::variant<Options, int> ParseCommandLine(int argc, char** argv);

// The text of --help, which the manual page is made from.
[[nodiscard]] std::string_view HelpText() noexcept;

} // namespace Tivrel::Cli
