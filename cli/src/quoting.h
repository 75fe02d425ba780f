// SPDX-License-Identifier: MIT
// Names and arguments as messages show them, quoted the way GNU tools quote them, so that a file
// name or an argument can never pass for part of the message or drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace Tivrel::Cli {

// QuoteName is for a file name at the head of a message ("NAME: reason"): a name of plain
// characters stands as it is; any other is written as a shell would read it back, in single
// quotes, with control characters and bytes that are not UTF-8 as $'\ooo' escapes.
[[nodiscard]] std::string QuoteName(std::string_view name);

// QuoteArgument is for an argument inside a message: always in single quotes, with control
// characters, bytes that are not UTF-8, backslashes and single quotes written as C escapes.
[[nodiscard]] std::string QuoteArgument(std::string_view argument);

} // namespace Tivrel::Cli
