// SPDX-License-Identifier: MIT
#include "failure.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace Tivrel::Cli {

Failure SystemFailure(std::string_view name, int error)
{
    std::string line(name);
    line += ": ";
    line += std::strerror(error);
    return Failure(line);
}

void MemoryExhausted() noexcept
{
    // This runs where the allocation failed, before any exception would have to be allocated in
    // turn; everything written so far has gone straight to the file, so it stays written. Only the
    // first thread to run out speaks and ends the process: the others wait for that end, since
    // ending it themselves could cut the line short.
    static std::atomic<bool> said = false;
    if (said.exchange(true)) {
        for (;;) {
            ::pause();
        }
    }
    constexpr std::string_view message = "tivrel: memory exhausted\n";
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(EXIT_FAILURE);
}

} // namespace Tivrel::Cli
