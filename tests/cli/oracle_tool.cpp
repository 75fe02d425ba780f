// SPDX-License-Identifier: MIT
// Reads an input on standard input the way the tool's decoder must, through the literal oracle,
// on the whole text: under a key that holds LF or CR one final line break goes (only the LF of a
// final CR LF when the key holds CR); the rest is read by the oracle's reading of text with
// options, the tool's: UTF-8 (or byte text with --byte-text), a byte-order mark at the start
// skipped, every LF and CR skipped under a key that holds neither, with -i every character that
// is not in the key, and with --strict the first fault told as the tool tells it, on standard
// error, with exit status 1. The tests compare the tool's output with this program's. The key is
// given as hex digits, two per byte.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "oracle.h"

namespace {

// The tool's words for the oracle's causes.
const char* CauseText(Oracle::Cause cause)
{
    switch (cause) {
    case Oracle::Cause::Foreign:
        return "character not in the key";
    case Oracle::Cause::PadInMiddle:
        return "pad in the middle";
    case Oracle::Cause::MissingPad:
        return "missing pad at the end";
    case Oracle::Cause::NonZeroBits:
        return "non-zero bits in the last digit";
    case Oracle::Cause::Lone:
        return "lone character at the end";
    case Oracle::Cause::None:
        break;
    }
    return "";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: oracle_tool KEYHEX [-i] [--strict] [--byte-text] < text > bytes\n";
        return 2;
    }
    Oracle::TextOptions options{.utf8 = true, .skipLineBreaks = true, .skipByteOrderMark = true};
    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "-i") {
            options.ignoreForeign = true;
        } else if (option == "--strict") {
            options.strict = true;
        } else if (option == "--byte-text") {
            options.utf8 = false;
        } else {
            std::cerr << "oracle_tool: unknown option " << option << "\n";
            return 2;
        }
    }
    const std::string hex = argv[1];
    std::string key;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        key += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    std::string input(std::istreambuf_iterator<char>(std::cin), {});
    if (key.find_first_of("\r\n") != std::string::npos) {
        input = Oracle::WithoutFinalLineBreak(key, input);
    }
    const Oracle::TextReading reading = Oracle::Read(key, input, options);
    std::fwrite(reading.bytes.data(), 1, reading.bytes.size(), stdout);
    if (reading.cause != Oracle::Cause::None) {
        std::fprintf(stderr, "tivrel: invalid input at character %llu: %s\n",
                     static_cast<unsigned long long>(reading.position + 1),
                     CauseText(reading.cause));
        return 1;
    }
    return 0;
}
