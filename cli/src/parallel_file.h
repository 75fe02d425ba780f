// SPDX-License-Identifier: MIT
// Coding a regular file with several threads (see ordered_pool.h): the encode job and the decode
// job. Each writes byte for byte what the streams write, and on a failure an exact prefix of it.
// Whatever the slices leave (the end of the file, a file that turned out shorter, text that a
// slice cannot read on its own), the streams take up where the slices stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <tivrel/codec.h>

#include "stream_codec.h"
#include "text_choice.h"

namespace Tivrel::Cli {

struct ParallelPlan {
    unsigned threads = 1;
    // Bytes of the file per slice; the encoder uses the nearest multiple of whole lines below.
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
// having read and written nothing when the file is too small or not a regular file, the plan has
// one thread, or lines too long for a slice. Throws Failure as the streams do.
bool EncodeFileInParallel(const Codec& codec, const EncodeOptions& options,
                          const SlicedInput& input, const Writer& write, const ParallelPlan& plan);

// DecodeFileInParallel writes what the file decodes to and returns true, or returns false having
// read and written nothing when the file or the plan does not fit. Throws Failure as DecodeStream
// does. The input's last bytes are left to the stream; hints, when given, is told them.
bool DecodeFileInParallel(const Codec& codec, const DecodeOptions& options,
                          const SlicedInput& input, const Writer& write, const ParallelPlan& plan,
                          StreamEnd* end = nullptr);

} // namespace Tivrel::Cli
