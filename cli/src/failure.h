// SPDX-License-Identifier: MIT
// How the tool reports what stops it: one line on standard error and exit status 1.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace Tivrel::Cli {

// Failure ends the tool; what() is the line that follows "tivrel: " on standard error.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// SystemFailure names what failed (a file, "standard output") and the system's reason for errno
// value error, as "name: reason".
[[nodiscard]] Failure SystemFailure(std::string_view name, int error);

// MemoryExhausted is the tool's new-handler: out of memory, the tool says so in one line and ends
// with status 1, as GNU tools do, however many threads run out at once.
[[noreturn]] void MemoryExhausted() noexcept;

} // namespace Tivrel::Cli
