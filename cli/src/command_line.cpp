#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <getopt.h>
#include <unistd.h>

#include <tivrel/tivrel.h>

#include "failure.h"
#include "file_io.h"

#ifndef TIVREL_VERSION
#error "TIVREL_VERSION must name the project's version"
#endif

namespace Tivrel::Cli {
namespace {

constexpr const char* ProgramName = "tivrel";

constexpr std::string_view HelpText =
    "Usage: tivrel [OPTION]... [FILE]\n"
    "Encode FILE, or standard input, to standard output in the characters of a key.\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "  -d, --decode          decode data\n"
    "  -k, --key=KEY         use the key KEY instead of the built-in key\n"
    "      --key-file=FILE   read the key from FILE; one final line break (LF or CR LF)\n"
    "                          is not part of the key\n"
    "      --kernel=NAME     run the codec kernel NAME instead of the fastest; every\n"
    "                          kernel writes the same bytes (for bug reports)\n"
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "A key is 65 different characters, each from U+0000 to U+00FF, written in UTF-8:\n"
    "the first 64 are the digits for the values 0 to 63, the 65th is the pad character.\n"
    "The built-in key is\n"
    "  0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.\n"
    "With the key ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\n"
    "the output is what 'base64 -w0' writes, followed by a line break.\n"
    "\n"
    "Encoding writes the text as one line of UTF-8 ended by one line break (LF).\n"
    "Decoding reads UTF-8 text and ignores one final line break (LF or CR LF; only the\n"
    "LF when the key uses CR) of its input, and nothing else: spaces, other line breaks\n"
    "and characters that are not in the key (a character beyond U+00FF or a byte that\n"
    "is not UTF-8 among them) each take the place of one digit and read as the value 0.\n"
    "Every text decodes.\n"
    "\n"
    "This is an encoding, not encryption: never use it to protect a secret.\n";

constexpr std::string_view VersionText = "tivrel (Tivrel) " TIVREL_VERSION "\n";

// Option codes for the long options that have no short form.
enum : int { KeyFileOption = 256, VersionOption, BlockSizeOption, KernelOption };

constexpr option LongOptions[] = {
    {"decode", no_argument, nullptr, 'd'},
    {"key", required_argument, nullptr, 'k'},
    {"key-file", required_argument, nullptr, KeyFileOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VersionOption},
    {"block-size", required_argument, nullptr, BlockSizeOption},
    {"kernel", required_argument, nullptr, KernelOption},
    {nullptr, 0, nullptr, 0},
};

int UsageError()
{
    std::fprintf(stderr, "Try '%s --help' for more information.\n", ProgramName);
    return EXIT_FAILURE;
}

// Prints text on standard output; a failed write is the tool's failure like any other.
int PrintAndExit(std::string_view text)
{
    try {
        WriteAll(STDOUT_FILENO, text, "standard output");
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", ProgramName, failure.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

// A block size is a whole number of bytes from 1 to 1 GiB.
bool ParseBlockSize(const char* text, std::size_t& size)
{
    if (*text < '0' || *text > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > (1ull << 30)) {
        return false;
    }
    size = static_cast<std::size_t>(value);
    return true;
}

} // namespace

std::variant<Options, int> ParseCommandLine(int argc, char** argv)
{
    // getopt names the program by argv[0] in its own messages, which GNU tools word as
    // "tivrel: ...", not with the path the program was started by.
    static char programName[] = "tivrel";
    char* const invokedAs = argc > 0 ? argv[0] : nullptr;
    if (argc > 0) {
        argv[0] = programName;
    }
    Options options;
    int status = -1;
    int c = 0;
    while (status < 0 && (c = getopt_long(argc, argv, "dk:h", LongOptions, nullptr)) != -1) {
        switch (c) {
        case 'd':
            options.decode = true;
            break;
        case 'k':
            options.key = {KeyChoice::From::Text, optarg};
            break;
        case KeyFileOption:
            options.key = {KeyChoice::From::File, optarg};
            break;
        case 'h':
            status = PrintAndExit(HelpText);
            break;
        case VersionOption:
            status = PrintAndExit(VersionText);
            break;
        case KernelOption:
            if (!KernelSupported(optarg)) {
                std::string names;
                for (const std::string_view name : SupportedKernels()) {
                    names += names.empty() ? "" : ", ";
                    names += name;
                }
                std::fprintf(stderr, "%s: invalid kernel '%s'; this machine runs: %s\n", ProgramName,
                             optarg, names.c_str());
                status = UsageError();
            }
            options.kernel = optarg;
            break;
        case BlockSizeOption:
            if (!ParseBlockSize(optarg, options.blockSize)) {
                std::fprintf(stderr, "%s: invalid block size: '%s'\n", ProgramName, optarg);
                status = UsageError();
            }
            break;
        default:
            // getopt has printed what was wrong.
            status = UsageError();
            break;
        }
    }
    if (status < 0 && optind < argc) {
        options.input = argv[optind++];
        if (optind < argc) {
            std::fprintf(stderr, "%s: extra operand '%s'\n", ProgramName, argv[optind]);
            status = UsageError();
        }
    }
    if (argc > 0) {
        argv[0] = invokedAs;
    }
    if (status >= 0) {
        return status;
    }
    return options;
}

} // namespace Tivrel::Cli
