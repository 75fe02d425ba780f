// SPDX-License-Identifier: MIT
#include "tool.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tivrel/tivrel.h>

#include "command_line.h"
#include "failure.h"
#include "file_io.h"
#include "key_loading.h"
#include "ordered_pool.h"
#include "parallel_file.h"
#include "recover_command.h"
#include "stream_codec.h"
#include "text_choice.h"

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

// A hint on standard error that leaves the outcome as it is.
void Hint(std::string_view line)
{
    std::fprintf(stderr, "tivrel: %.*s\n", static_cast<int>(line.size()), line.data());
}

// The first bytes of a regular file, to see what kind of text it holds; empty for other files.
std::string FirstBytes(int fd)
{
    std::uint64_t offset = 0;
    std::uint64_t rest = 0;
    if (!RegularFileRest(fd, offset, rest)) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(rest, 1 << 16)), '\0');
    const ssize_t got = ReadAt(fd, bytes.data(), bytes.size(), offset);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

void Run(const Options& options)
{
    if (options.generateKey) {
        PrintNewKey();
        return;
    }
    if (options.recoverKey) {
        RecoverKey({options.input, options.plain, options.byteText});
        return;
    }
    const TextForm form = options.byteText ? TextForm::Bytes : TextForm::Utf8;
    // The key comes first, so that a bad key is reported without touching the input.
    const Codec codec = LoadKey(options.key, options.kernel, form);
    if (!options.decode && options.wrap != 0 && HoldsLineBreak(codec)) {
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
    const Reader read = [&input](char* buffer, std::size_t size) {
        return input.Read(buffer, size);
    };
    const Writer write = [](std::string_view bytes) {
        WriteAll(STDOUT_FILENO, bytes, "standard output");
    };
    // A regular file is cut in slices that several threads read and code at once; the streams
    // take everything else, and whatever the slices leave.
    const SlicedInput sliced{input.Descriptor(), input.Name(), read};
    if (!options.decode) {
        const EncodeOptions encodeOptions{options.wrap, form};
        const std::size_t block = BlockSize(EncodeBlockSize);
        if (!EncodeFileInParallel(codec, encodeOptions, sliced, write,
                                  SlicePlan(EncodeSliceSize, block))) {
            EncodeStream(codec, encodeOptions, read, write, block);
        }
        return;
    }
    const DecodeOptions decodeOptions{options.ignoreGarbage, options.strict, form};
    // Byte text read as UTF-8 decodes to other bytes: the tool says so before it begins, from the
    // first bytes of a file, or of the stream.
    bool hinted = false;
    const auto lookAt = [&](std::string_view first) {
        if (!hinted && form == TextForm::Utf8 && LooksLikeByteText(codec, first)) {
            Hint("the text is not UTF-8, but its bytes are characters of the key: --byte-text "
                 "reads it");
            hinted = true;
        }
    };
    lookAt(FirstBytes(input.Descriptor()));
    const std::size_t block = BlockSize(DecodeBlockSize);
    StreamEnd end;
    if (!DecodeFileInParallel(codec, decodeOptions, sliced, write,
                              SlicePlan(DecodeSliceSize, block), &end)) {
        end = ReadStream(codec, decodeOptions, read, write, block, std::nullopt, 0, lookAt);
        if (end.fault) {
            throw Failure(InvalidInput(end.fault->position + 1, end.fault->cause));
        }
    }
    // RFC 4648 text ends in '=', which the built-in key does not hold: the likeliest slip of all.
    if (options.key.from == KeyChoice::From::BuiltIn && EndsInRfcPads(end.Last())) {
        Hint("the text ends in '=', a pad of RFC 4648 text, which the built-in key does not hold; "
             "-k base64 reads such text");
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
