// SPDX-License-Identifier: MIT
// Coding a regular file with several threads: each reads (pread) and codes slices of its own,
// and the output is written in order, so it is byte for byte what the streams write, and on a
// failure an exact prefix of it. Memory stays bounded: a fixed number of slices is in flight.
// Where the text could not be read slice by slice exactly (a byte beyond ASCII in text to decode,
// the file shorter than it was), the rest is left to the streams, which go on from there.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tivrel/codec.h>

#include "stream_codec.h"
#include "text_decoder.h"

namespace Tivrel::Cli {

struct ParallelPlan {
    unsigned threads = 1;
    // Bytes of the file per slice; the encoder uses the nearest multiple of three below.
    std::size_t sliceSize = 0;
    // Bytes per block of the streams that go on after the slices.
    std::size_t blockSize = 0;
};

// The threads the tool codes files with: the CPUs it may run on, at most 16. Tests choose through
// TIVREL_TEST_THREADS.
[[nodiscard]] unsigned ThreadsToUse();

// The input that the slices read from: the regular file open on fd, from its current offset on.
struct SlicedInput {
    int fd;
    // How messages name the file.
    std::string_view name;
    // Reads on from the file's offset, for the streams that take over.
    const Reader& read;
};

// EncodeFileInParallel writes the tool's encoding of the file and returns true, or returns false
// having read and written nothing when the file is too small or not a regular file, or the plan
// has one thread. Throws Failure as the streams do.
bool EncodeFileInParallel(const Codec& codec, std::uint64_t wrap, const SlicedInput& input,
                          const Writer& write, const ParallelPlan& plan);

// DecodeFileInParallel writes what the file decodes to and returns true, or returns false having
// read and written nothing when the file or the plan does not fit, or the reading cannot be cut
// in slices: under strict, and under a key that holds a line break or a byte beyond ASCII.
bool DecodeFileInParallel(const Codec& codec, DecodeOptions options, const SlicedInput& input,
                          const Writer& write, const ParallelPlan& plan);

} // namespace Tivrel::Cli
