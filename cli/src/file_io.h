// SPDX-License-Identifier: MIT
// The tool's files: the input it reads, and whole writes to a file descriptor. Both go straight to
// read(2) and write(2), so nothing is buffered twice and every error is seen where it happens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Tivrel::Cli {

// InputFile is a file opened for reading only, or standard input. It never writes to the file.
class InputFile {
public:
    // Opens path for reading; "-" stands for standard input. Throws Failure naming the file.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Read reads up to size bytes into buffer and returns how many; 0 means the end of the file.
    // Throws Failure naming the file.
    std::size_t Read(char* buffer, std::size_t size);

    // ReadUpTo reads the file to its end, or its first limit bytes when it is longer.
    std::string ReadUpTo(std::size_t limit);

    // IsAlso reports whether fd is open on this very file, and the file is a regular one.
    [[nodiscard]] bool IsAlso(int fd) const noexcept;

    // Descriptor is the file's descriptor, for reads at an offset.
    [[nodiscard]] int Descriptor() const noexcept { return fd_; }

    // Name is how messages name the file: quoted as GNU tools quote names, or "standard input".
    [[nodiscard]] const std::string& Name() const noexcept { return name_; }

private:
    int fd_;
    bool owned_;
    std::string name_;
};

// WriteAll writes every byte of bytes to fd, across interrupted and partial writes. Throws Failure
// with name and the system's reason when a write fails.
void WriteAll(int fd, std::string_view bytes, std::string_view name);

} // namespace Tivrel::Cli
