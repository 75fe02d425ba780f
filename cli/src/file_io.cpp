// SPDX-License-Identifier: MIT
#include "file_io.h"

#include "failure.h"
#include "quoting.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivrel::Cli {

// Opens an input, reads it and writes bytes out over bare descriptors. A read or write interrupted
// by a signal is repeated; other errors in opening, reading or writing become a Failure made from
// errno and the name. ReadUpTo gathers its bytes through Read, so it shares that retry and that
// throw. The name is settled before the open, so that a failed open can already report it.
InputFile::InputFile(const std::string& path)
    : fd_(STDIN_FILENO), owned_(false), name_(path == "-" ? "standard input" : QuoteName(path))
{
    if (path != "-") {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            throw SystemFailure(name_, errno);
        }
        // Set only once the open has succeeded: the destructor closes what was opened here and
        // leaves standard input open.
        owned_ = true;
    }
    // A hint only: the file is read once from front to back. A pipe or terminal refuses it, which
    // changes nothing.
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile()
{
    if (owned_) {
        ::close(fd_);
    }
}

bool InputFile::IsAlso(int fd) const noexcept
{
    struct stat mine {};
    struct stat other {};
    return ::fstat(fd_, &mine) == 0 && ::fstat(fd, &other) == 0 && S_ISREG(mine.st_mode)
           && mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

std::size_t InputFile::Read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            throw SystemFailure(name_, errno);
        }
    }
}

std::string InputFile::ReadUpTo(std::size_t limit)
{
    // Grown as the file goes on, so that a small file costs a small buffer.
    constexpr std::size_t Step = std::size_t{1} << 16;
    std::string bytes;
    std::size_t filled = 0;
    while (filled < limit) {
        if (bytes.size() == filled) {
            // Without the limit in the way, the buffer grows to 64, 192, then 448 KiB.
            bytes.resize(std::min(limit, bytes.size() * 2 + Step));
        }
        const std::size_t n = Read(bytes.data() + filled, bytes.size() - filled);
        if (n == 0) {
            break;
        }
        filled += n;
    }
    // Drops the zero bytes that resize added beyond what was read.
    bytes.resize(filled);
    return bytes;
}

void WriteAll(int fd, std::string_view bytes, std::string_view name)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw SystemFailure(name, errno);
        }
        // A write may take only part of the bytes; the next one starts after them.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace Tivrel::Cli
