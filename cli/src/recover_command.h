// SPDX-License-Identifier: MIT
// tivrel --recover-key: the key of an encoded text, from a plain text known to belong to it or
// from the encoded text alone, printed for --key-file, with a short report on standard error.
#pragma once

#include <optional>
#include <string>

namespace Tivrel::Cli {

struct RecoverRequest {
    std::string input = "-";          // the encoded text's file, "-" for standard input
    std::optional<std::string> plain; // the plain text's file, when one is known
    // The encoded text is read byte by byte rather than as UTF-8 (for --byte-text).
    bool byteText = false;
};

// RecoverKey prints the key found on standard output, as a line that --key-file reads, and the
// report on standard error. Throws Failure when nothing can be told, or when the plain text and
// the encoded text disagree.
void RecoverKey(const RecoverRequest& request);

} // namespace Tivrel::Cli
