// SPDX-License-Identifier: MIT
#include "recover_command.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

#include <tivrel/codec.h>
#include <tivrel/key_text.h>
#include <tivrel/recover.h>

#include "failure.h"
#include "file_io.h"
#include "quoting.h"

namespace Tivrel::Cli {
namespace {

std::string ReadWhole(const std::string& path)
{
    InputFile file(path);
    return file.ReadUpTo(SIZE_MAX);
}

// The encoded text as key characters, one byte each: UTF-8 text read character by character, as
// decoding reads it. A character beyond U+00FF, or a byte that is not UTF-8, can be in no key.
std::string EncodedText(std::string_view bytes, bool byteText)
{
    if (byteText) {
        return std::string(bytes);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    std::optional<std::string> text = KeyFromUtf8(bytes);
    if (!text) {
        throw Failure(
            "the encoded text holds a character beyond U+00FF, or a byte that is not UTF-8, "
            "which no key holds");
    }
    return std::move(*text);
}

std::string Shown(std::string_view bytes)
{
    std::string text = QuoteArgument(bytes);
    return text;
}

std::string_view MethodText(const Recovery& found)
{
    switch (found.method) {
    case RecoveryMethod::NamedKey:
        return "a named key";
    case RecoveryMethod::KnownPlain:
        return "the known plain text";
    default:
        return "solving from the encoded text alone";
    }
}

void Report(const Recovery& found)
{
    std::string report = "tivrel: key found by ";
    report += MethodText(found);
    if (found.method == RecoveryMethod::NamedKey) {
        report += found.keyName.empty() ? ": the built-in key" : ": " + found.keyName;
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "\ntivrel: %zu digits known, %zu filled, %zu uncertain; confidence %.2f (%s)\n",
                  found.known, found.filled, found.uncertainCount, found.confidence,
                  found.confidence >= ConfidenceLine ? "sure" : "not sure: check the decoded text");
    report += line;
    if (found.filled != 0) {
        report += found.method == RecoveryMethod::NamedKey
                      ? "tivrel: the text never uses the filled digits; they are the named key's\n"
                      : "tivrel: the text never uses the filled digits; characters that it does "
                        "not hold stand for them\n";
    }
    for (const UncertainCharacter& uncertain : found.uncertain) {
        std::snprintf(line, sizeof line, "tivrel: uncertain %s (value %u, %zu uses) reads ",
                      QuoteArgument(Latin1ToUtf8(std::string(1, uncertain.character))).c_str(),
                      unsigned{uncertain.value}, uncertain.occurrences);
        report += line;
        if (!uncertain.alternatives.empty()) {
            report += Shown(uncertain.alternatives.front().readsNow);
        }
        report += '\n';
        for (const RecoveryAlternative& alternative : uncertain.alternatives) {
            std::snprintf(line, sizeof line, "tivrel:   as value %u it would read ",
                          unsigned{alternative.value});
            report += line;
            report += Shown(alternative.readsThen);
            std::snprintf(line, sizeof line, " (%.1f nats less likely)\n", alternative.scoreLoss);
            report += line;
        }
    }
    WriteAll(STDERR_FILENO, report, "standard error");
}

} // namespace

void RecoverKey(const RecoverRequest& request)
{
    const std::string text = EncodedText(ReadWhole(request.input), request.byteText);
    Recovery found;
    try {
        if (request.plain) {
            found = RecoverKeyFromPlain(text, ReadWhole(*request.plain));
        } else {
            RecoveryOptions options;
            options.threads = std::max(1U, std::thread::hardware_concurrency());
            found = Tivrel::RecoverKey(text, options);
        }
    } catch (const RecoveryError& error) {
        throw Failure(error.what());
    }
    // In the form --key-file reads the key in, under --byte-text too.
    const std::string keyLine = request.byteText ? found.key : Latin1ToUtf8(found.key);
    WriteAll(STDOUT_FILENO, keyLine + '\n', "standard output");
    Report(found);
}

} // namespace Tivrel::Cli
