// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <getopt.h>
#include <unistd.h>

#include <tivrel/kernels.h>
#include <tivrel/tivrel.h>

#include "failure.h"
#include "file_io.h"
#include "quoting.h"

#ifndef TIVREL_VERSION
#error "TIVREL_VERSION must name the project's version"
#endif

namespace Tivrel::Cli {
namespace {

constexpr std::string_view HelpPage =
    "Usage: tivrel [OPTION]... [FILE]\n"
    "Encode FILE, or standard input, to standard output in the characters of a key,\n"
    "or decode it.\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "  -d, --decode          decode data\n"
    "  -i, --ignore-garbage  when decoding, skip every character that is not in the key\n"
    "      --strict          when decoding, accept only text that encoding writes: stop\n"
    "                          at the first character that differs from it, after\n"
    "                          writing the bytes of every group before it, and say why\n"
    "  -w, --wrap=COLS       break encoded lines after COLS characters; 0 (the default)\n"
    "                          writes one line\n"
    "      --byte-text       write and read encoded text, and the key file, one byte\n"
    "                          per character, as the library and Python write it by\n"
    "                          default, instead of UTF-8\n"
    "  -k, --key=KEY         use the key KEY, or the key named KEY, instead of the\n"
    "                          built-in key\n"
    "      --key-file=FILE   read the key from FILE; one final line break (LF or CR LF)\n"
    "                          is not part of the key\n"
    "      --generate-key    print a new random key and exit: 65 different characters\n"
    "                          from the letters, the digits and %+,-./:=@_, which a\n"
    "                          shell word needs no quotes for (from getrandom)\n"
    "      --recover-key     print the key that FILE was encoded with, found from the\n"
    "                          encoded text alone when it encodes text, and a report on\n"
    "                          standard error; exit 1 when nothing can be told\n"
    "      --plain=PLAIN     with --recover-key, find the key from PLAIN, the text that\n"
    "                          FILE encodes\n"
    "      --kernel=NAME     run the codec kernel NAME instead of the fastest; every\n"
    "                          kernel writes the same bytes (for bug reports)\n"
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "A key is 65 different characters, each from U+0000 to U+00FF, written in UTF-8:\n"
    "the first 64 are the digits for the values 0 to 63, the 65th is the pad character.\n"
    "The built-in key is\n"
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.\n"
    "Named keys: 'base64' (RFC 4648 section 4, the text that GNU base64 writes and\n"
    "reads) is\n"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\n"
    "and 'base64url' (RFC 4648 section 5) is\n"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_=\n"
    "\n"
    "Encoding writes the text in UTF-8 (a key character from U+0080 on takes two\n"
    "bytes), ended by one line break (LF); an empty input writes nothing.\n"
    "'tivrel -k base64 -w 76' writes what 'base64' writes.\n"
    "\n"
    "Decoding reads UTF-8 text. Under a key that holds neither LF nor CR it skips every\n"
    "line break, so wrapped and concatenated encodings decode; under a key that holds\n"
    "one, it ignores one final line break (LF or CR LF; only the LF when the key uses\n"
    "CR). A byte-order mark (U+FEFF) at the start is skipped. Any other character that\n"
    "is not in the key (a space, a character beyond U+00FF, a byte that is not UTF-8)\n"
    "takes the place of one digit and reads as the value 0, unless -i skips it:\n"
    "without --strict every text decodes. With --strict a fault is told as\n"
    "'invalid input at character N: CAUSE', counting characters from 1.\n"
    "\n"
    "Examples:\n"
    "  tivrel photo.jpg > photo.txt     encode a file\n"
    "  tivrel -d photo.txt > photo.jpg  decode it\n"
    "  tivrel -k base64 -w 76 data.bin  write what 'base64 data.bin' writes\n"
    "  base64 data.bin | tivrel -d -k base64 > copy.bin\n"
    "                                   decode what GNU base64 wrote\n"
    "  tivrel -d -i --strict photo.txt  skip foreign characters, refuse any other fault\n"
    "  tivrel --generate-key > my.key   make a key of your own, then use it:\n"
    "  tivrel --key-file=my.key data.bin > data.txt\n"
    "                                   encode with it (and -d to decode)\n"
    "  tivrel --recover-key data.txt > found.key\n"
    "                                   find the key of an encoded text, then:\n"
    "  tivrel -d --key-file=found.key data.txt\n"
    "  tivrel --kernel=plain data.bin   the same text by the portable kernel, to tell\n"
    "                                   a fault of the fast one in a bug report\n"
    "\n"
    "This is an encoding, not encryption: never use it to protect a secret.\n";

// In the GNU form, which help2man turns into the manual page's copyright section.
constexpr std::string_view VersionText =
    "tivrel (Tivrel) " TIVREL_VERSION "\n"
    "Copyright (C) 2026 the Tivrel developers.\n"
    "License MIT: the MIT License <https://spdx.org/licenses/MIT.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

enum class Id {
    Decode,
    IgnoreGarbage,
    Strict,
    Wrap,
    ByteText,
    Key,
    KeyFile,
    GenerateKey,
    RecoverKey,
    Plain,
    Kernel,
    Help,
    Version
};

struct OptionEntry {
    std::string_view name; // the long name, without "--"
    char letter;           // the short name, or 0
    bool takesArgument;
    Id id;
};

// In the order that an ambiguous abbreviation lists its possibilities.
constexpr OptionEntry Table[] = {
    {"decode", 'd', false, Id::Decode},
    {"ignore-garbage", 'i', false, Id::IgnoreGarbage},
    {"strict", 0, false, Id::Strict},
    {"wrap", 'w', true, Id::Wrap},
    {"byte-text", 0, false, Id::ByteText},
    {"key", 'k', true, Id::Key},
    {"key-file", 0, true, Id::KeyFile},
    {"kernel", 0, true, Id::Kernel},
    {"generate-key", 0, false, Id::GenerateKey},
    {"recover-key", 0, false, Id::RecoverKey},
    {"plain", 0, true, Id::Plain},
    {"help", 'h', false, Id::Help},
    {"version", 0, false, Id::Version},
};

// What getopt_long returns for an entry: its letter, or for an option with none, a number above
// every character.
constexpr int ValueOf(const OptionEntry& entry)
{
    return entry.letter != 0 ? entry.letter : 256 + static_cast<int>(entry.id);
}

// A usage error: what is wrong, and the hint to --help.
int UsageError(const std::string& what)
{
    std::fprintf(stderr, "tivrel: %s\nTry 'tivrel --help' for more information.\n", what.c_str());
    return EXIT_FAILURE;
}

// Prints text on standard output; a failed write is the tool's failure like any other.
int PrintAndExit(std::string_view text)
{
    try {
        WriteAll(STDOUT_FILENO, text, "standard output");
    } catch (const Failure& failure) {
        std::fprintf(stderr, "tivrel: %s\n", failure.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

// A number of columns is a whole number written in decimal digits.
std::optional<std::uint64_t> ParseColumns(const char* text)
{
    if (*text < '0' || *text > '9') {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const std::uintmax_t value = std::strtoumax(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > UINT64_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(value);
}

// The entry of a value that getopt_long returns; nullptr for none.
const OptionEntry* ByValue(int value)
{
    for (const OptionEntry& entry : Table) {
        if (ValueOf(entry) == value) {
            return &entry;
        }
    }
    return nullptr;
}

// What getopt_long would have printed for the fault that it reports as result ('?' or ':'),
// with the argument quoted. argument is the command-line argument that was being read when it
// is a long option; short options are known by getopt_long's optopt alone.
int UsageFault(int result, int option, std::string_view argument)
{
    const OptionEntry* entry = ByValue(option);
    const bool isLong = argument.starts_with("--");
    if (result == ':') {
        if (isLong) {
            return UsageError("option " + QuoteArgument("--" + std::string(entry->name))
                              + " requires an argument");
        }
        return UsageError("option requires an argument -- "
                          + QuoteArgument(std::string(1, static_cast<char>(option))));
    }
    if (entry != nullptr) {
        // A known option: only a long option given "=" and an argument that it does not take.
        return UsageError("option " + QuoteArgument("--" + std::string(entry->name))
                          + " doesn't allow an argument");
    }
    if (option != 0) {
        return UsageError("invalid option -- "
                          + QuoteArgument(std::string(1, static_cast<char>(option))));
    }
    // An unknown or an ambiguous long option: getopt_long tells them apart only in its own message.
    const std::string_view name = argument.substr(2, argument.find('=') - 2);
    std::string possibilities;
    int count = 0;
    for (const OptionEntry& candidate : Table) {
        if (candidate.name.starts_with(name)) {
            possibilities += ' ';
            possibilities += QuoteArgument("--" + std::string(candidate.name));
            ++count;
        }
    }
    if (count < 2) {
        return UsageError("unrecognized option " + QuoteArgument(argument));
    }
    return UsageError("option " + QuoteArgument(argument)
                      + " is ambiguous; possibilities:" + possibilities);
}

// Takes one option into options; returns a status when there is nothing more to do.
std::optional<int> Apply(const OptionEntry& entry, const char* argument, Options& options)
{
    switch (entry.id) {
    case Id::Decode:
        options.decode = true;
        break;
    case Id::IgnoreGarbage:
        options.ignoreGarbage = true;
        break;
    case Id::Strict:
        options.strict = true;
        break;
    case Id::Wrap:
        if (const auto columns = ParseColumns(argument)) {
            options.wrap = *columns;
        } else {
            return UsageError("invalid wrap size: " + QuoteArgument(argument));
        }
        break;
    case Id::ByteText:
        options.byteText = true;
        break;
    case Id::Key:
        options.key = {KeyChoice::From::Text, argument};
        break;
    case Id::KeyFile:
        options.key = {KeyChoice::From::File, argument};
        break;
    case Id::GenerateKey:
        options.generateKey = true;
        break;
    case Id::RecoverKey:
        options.recoverKey = true;
        break;
    case Id::Plain:
        options.plain = argument;
        break;
    case Id::Kernel:
        if (!KernelSupported(argument)) {
            std::string names;
            for (const std::string_view name : SupportedKernels()) {
                names += names.empty() ? "" : ", ";
                names += name;
            }
            return UsageError("invalid kernel " + QuoteArgument(argument)
                              + "; this machine runs: " + names);
        }
        options.kernel = argument;
        break;
    case Id::Help:
        return PrintAndExit(HelpPage);
    case Id::Version:
        return PrintAndExit(VersionText);
    }
    return std::nullopt;
}

} // namespace

std::string_view HelpText() noexcept
{
    return HelpPage;
}

// glibc's getopt_long reads the options, the way every GNU tool reads them: options and operands
// in any order (or the first operand ends the options, under POSIXLY_CORRECT), "--" ends them,
// and long names may be shortened while they stay unambiguous. Its own messages are turned off,
// since they print the argument as it stands (tivrel $'--\e[2J' would drive the terminal); the
// tool says the same in GNU's words, with the argument quoted.
std::variant<Options, int> ParseCommandLine(int argc, char** argv)
{
    std::vector<option> longOptions;
    std::string shortOptions = ":"; // a missing argument is ':', apart from an unknown option's '?'
    for (const OptionEntry& entry : Table) {
        // The names are string literals, so each ends in a null character.
        longOptions.push_back({entry.name.data(),
                               entry.takesArgument ? required_argument : no_argument, nullptr,
                               ValueOf(entry)});
        if (entry.letter != 0) {
            shortOptions += entry.letter;
            shortOptions += entry.takesArgument ? ":" : "";
        }
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    Options options;
    opterr = 0;
    optind = 0; // rather than 1: glibc starts afresh, whatever an earlier call left behind
    for (;;) {
        const int result =
            ::getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
        if (result == -1) {
            break;
        }
        if (result == '?' || result == ':') {
            // After a long option getopt_long has always moved on past its argument.
            return UsageFault(result, optopt, optind > 0 ? argv[optind - 1] : "");
        }
        if (const std::optional<int> status = Apply(*ByValue(result), optarg, options)) {
            return *status;
        }
    }
    if (options.plain && !options.recoverKey) {
        return UsageError("option '--plain' goes with '--recover-key'");
    }
    const std::span<char*> operands(argv + optind, static_cast<std::size_t>(argc - optind));
    const std::size_t allowed = options.generateKey ? 0 : 1;
    if (operands.size() > allowed) {
        return UsageError("extra operand " + QuoteArgument(operands[allowed]));
    }
    if (!operands.empty()) {
        options.input = std::string(operands.front());
    }
    return options;
}

} // namespace Tivrel::Cli
