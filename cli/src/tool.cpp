// SPDX-License-Identifier: MIT
#include "tool.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <system_error>
#include <string_view>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tivrel/tivrel.h>

#include "command_line.h"
#include "failure.h"
#include "file_io.h"
#include "key_loading.h"
#include "parallel_file.h"
#include "recover_command.h"
#include "stream_codec.h"

namespace Tivrel::Cli {
namespace {

bool IsPipe(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// Pipes hold 64 KiB unless asked for more. A larger pipe lets the programs on either side work
// through more of a stream between two switches from one to the other. Only a hint: where the
// system refuses, or the file is no pipe, nothing changes.
void WidenIfPipe(int fd)
{
    constexpr int PipeSize = 1 << 20;
    if (IsPipe(fd)) {
        (void)::fcntl(fd, F_SETPIPE_SZ, PipeSize);
    }
}

// How a regular file is cut into slices. Into a pipe one thread streams: the kernel copies into
// and out of a pipe one side at a time, so the pipe sets the pace, and threads that code ahead
// only add their hand-overs (measured: streaming took 13% less time encoding into a drained
// pipe, 5% less decoding). Elsewhere slices are small enough that a slice and its output stay in
// the core's own cache between the read, the look for line breaks and the coding.
ParallelPlan SlicePlan(std::size_t slice, std::size_t block)
{
    return {IsPipe(STDOUT_FILENO) ? 1 : ThreadsToUse(), std::min(block, slice), block};
}

// Tests put block boundaries where they like through TIVREL_TEST_BLOCK_SIZE, a number of bytes
// from 1 up to the normal size; anything else leaves the normal size. No option reaches it, and
// it can only make blocks smaller, so memory stays bounded.
std::size_t BlockSize(std::size_t normal)
{
    const char* text = std::getenv("TIVREL_TEST_BLOCK_SIZE");
    if (text == nullptr || *text < '1' || *text > '9') {
        return normal;
    }
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return *end == '\0' && value <= normal ? static_cast<std::size_t>(value) : normal;
}

// Bytes per slice of a regular file: small enough that a slice and its output stay in the core's
// own cache, large enough that a slice's system calls and hand-overs cost little beside its copy.
constexpr std::size_t EncodeSliceSize = 3 << 16;
constexpr std::size_t DecodeSliceSize = 1 << 18;

// Prints a new key and a line break, ready for -k, a key file or the window.
void PrintNewKey()
{
    std::string line;
    try {
        line = GenerateKey();
    } catch (const std::system_error& error) {
        throw Failure(std::string("cannot generate a key: ") + error.code().message());
    }
    line += '\n';
    WriteAll(STDOUT_FILENO, line, "standard output");
}

void Run(const Options& options)
{
    if (options.generateKey) {
        PrintNewKey();
        return;
    }
    if (options.recoverKey) {
        // --byte-text, once the tool reads it, sets request.byteText.
        RecoverKey({options.input, options.plain, false});
        return;
    }
    // The key comes first, so that a bad key is reported without touching the input.
    const Codec codec = LoadKey(options.key, options.kernel);
    if (!options.decode && options.wrap != 0 && !SkipsLineBreaks(codec)) {
        throw Failure("cannot wrap lines under a key that holds a line break (LF or CR)");
    }
    // With standard output closed, the next file opened would take its number; the input would
    // then be taken for the output.
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        throw SystemFailure("standard output", errno);
    }
    InputFile input(options.input);
    // Output appended to the input would be read again and grow the file without end.
    if (input.IsAlso(STDOUT_FILENO)) {
        throw Failure(input.Name() + ": input file is output file");
    }
    if (options.input == "-") {
        WidenIfPipe(STDIN_FILENO);
    }
    WidenIfPipe(STDOUT_FILENO);
    const Reader read = [&input](char* buffer, std::size_t size) { return input.Read(buffer, size); };
    const Writer write = [](std::string_view bytes) {
        WriteAll(STDOUT_FILENO, bytes, "standard output");
    };
    // A regular file is cut in slices that several threads read and code at once; the streams
    // take everything else, and whatever the slices leave.
    const SlicedInput sliced{input.Descriptor(), input.Name(), read};
    if (options.decode) {
        const DecodeOptions decodeOptions{options.ignoreGarbage, options.strict};
        const std::size_t block = BlockSize(DecodeBlockSize);
        if (!DecodeFileInParallel(codec, decodeOptions, sliced, write,
                                  SlicePlan(DecodeSliceSize, block))) {
            DecodeStream(codec, decodeOptions, read, write, block);
        }
    } else {
        const std::size_t block = BlockSize(EncodeBlockSize);
        if (!EncodeFileInParallel(codec, options.wrap, sliced, write,
                                  SlicePlan(EncodeSliceSize, block))) {
            EncodeStream(codec, options.wrap, read, write, block);
        }
    }
}

} // namespace

int RunTool(int argc, char** argv)
{
    std::set_new_handler(MemoryExhausted);
    // A reader that goes away ends the tool by SIGPIPE, as it ends GNU tools, so that pipelines
    // and `set -o pipefail` see what they expect: the signal is left as the tool found it.
    try {
        const auto parsed = ParseCommandLine(argc, argv);
        if (const int* status = std::get_if<int>(&parsed)) {
            return *status;
        }
        Run(std::get<Options>(parsed));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "tivrel: %s\n", failure.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

} // namespace Tivrel::Cli
