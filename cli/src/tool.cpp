#include "tool.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_line.h"
#include "failure.h"
#include "file_io.h"
#include "key_loading.h"
#include "stream_codec.h"

namespace Tivrel::Cli {
namespace {

// Pipes hold 64 KiB unless asked for more. A larger pipe lets the programs on either side work
// through more of a stream between two switches from one to the other. Only a hint: where the
// system refuses, or the file is no pipe, nothing changes.
void WidenIfPipe(int fd)
{
    constexpr int PipeSize = 1 << 20;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        (void)::fcntl(fd, F_SETPIPE_SZ, PipeSize);
    }
}

void Run(const Options& options)
{
    // The key comes first, so that a bad key is reported without touching the input.
    const Codec codec = LoadKey(options.key, options.kernel);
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
    if (options.decode) {
        options.blockSize != 0 ? DecodeStream(codec, read, write, options.blockSize)
                               : DecodeStream(codec, read, write);
    } else {
        options.blockSize != 0 ? EncodeStream(codec, read, write, options.blockSize)
                               : EncodeStream(codec, read, write);
    }
}

} // namespace

int RunTool(int argc, char** argv)
{
    // A reader that goes away is a failure to report like any other write error, with its
    // message and status 1, rather than a silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);

    const auto parsed = ParseCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    try {
        Run(std::get<Options>(parsed));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "tivrel: %s\n", failure.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

} // namespace Tivrel::Cli
