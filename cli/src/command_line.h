// The tool's command line, read the way GNU tools read theirs: options and the one operand in any
// order, "--" ends the options, long options may be shortened while they stay unambiguous.
#pragma once

#include <cstddef>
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
    // Bytes per read; 0 leaves the choice to the codec streams. Only tests set it, to put block
    // boundaries where they like; the option is not in the help.
    std::size_t blockSize = 0;
};

// ParseCommandLine returns the options that argv asks for, or the exit status when there is
// nothing more to do: after --help or --version (0), or after a usage error, whose message it has
// printed (1). It names the program "tivrel" in its messages, whatever argv[0] says.
[[nodiscard]] std::variant<Options, int> ParseCommandLine(int argc, char** argv);

} // namespace Tivrel::Cli
