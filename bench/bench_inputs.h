// SPDX-License-Identifier: MIT
// The data every benchmark reads and writes, made once per process and shared, so that a table of
// a hundred benchmarks does not spend its time filling buffers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace BenchInputs {

// The largest size any benchmark runs at.
inline constexpr std::size_t MaxSize = std::size_t{64} << 20;

// MaxSize random bytes from a fixed seed; every source is a prefix of it.
std::string_view Source();

// The encoding of all of Source() under key, made by the plain kernel. Its first n characters, for
// n a multiple of four, are the encoding of Source()'s first n / 4 * 3 bytes and hold no pad.
std::string_view Encoded(std::string_view key);

// A buffer with room for the output of any benchmark. Its pages are touched when it is made, so no
// timed run pays for the first write to a page.
char* Output();

} // namespace BenchInputs
