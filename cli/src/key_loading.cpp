// SPDX-License-Identifier: MIT
#include "key_loading.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include <tivrel/kernels.h>
#include <tivrel/key_text.h>
#include <tivrel/tivrel.h>

#include "failure.h"
#include "file_io.h"
#include "quoting.h"
#include "utf8_reading.h"

namespace Tivrel::Cli {
namespace {

// A key is 65 characters of at most two UTF-8 bytes each, plus a line break. A file with much
// more than that cannot hold a key, so reading stops there instead of taking in a file of any
// size.
constexpr std::size_t MaxKeyFileSize = 4096;

// Reads the key file whole, or MaxKeyFileSize + 1 bytes of it when it is longer.
std::string ReadKeyFile(InputFile& file)
{
    std::string text(MaxKeyFileSize + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const std::size_t n = file.Read(text.data() + filled, text.size() - filled);
        if (n == 0) {
            break;
        }
        filled += n;
    }
    text.resize(filled);
    return text;
}

// The key text of a file: all of it but one final LF or CR LF.
std::string_view WithoutLineBreak(std::string_view file)
{
    if (file.ends_with("\r\n")) {
        file.remove_suffix(2);
    } else if (file.ends_with('\n')) {
        file.remove_suffix(1);
    }
    return file;
}

// "1st", "2nd", "65th".
std::string Ordinal(std::size_t n)
{
    const char* suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
        suffix = n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    }
    return std::to_string(n) + suffix;
}

Codec Load(std::string_view text, std::string_view kernel)
{
    for (const NamedKey& named : NamedKeys) {
        if (text == named.name) {
            return Codec(named.key, kernel);
        }
    }
    const std::optional<std::string> key = KeyFromUtf8(text);
    if (key && IsValidKey(*key)) {
        return Codec(*key, kernel);
    }
    throw Failure(std::string(KeyRuleMessage) + " " + KeyProblem(text));
}

} // namespace

std::string KeyProblem(std::string_view text)
{
    std::array<std::size_t, 256> seenAt{};
    std::size_t characters = 0;
    std::string repeat;
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint c = ReadCodePoint(text.substr(at));
        ++characters;
        const std::string written = QuoteArgument(text.substr(at, c.length));
        if (!c.wellFormed) {
            char hex[12];
            std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(c.value));
            return "Its " + Ordinal(characters) + " character, byte " + hex + ", is not UTF-8.";
        }
        if (c.value > 0xFF) {
            return "Its " + Ordinal(characters) + " character, " + written + ", is beyond U+00FF.";
        }
        if (seenAt[c.value] != 0 && repeat.empty()) {
            repeat = "Its " + Ordinal(characters) + " character, " + written + ", repeats the "
                     + Ordinal(seenAt[c.value]) + ".";
        } else if (seenAt[c.value] == 0) {
            seenAt[c.value] = characters;
        }
        at += c.length;
    }
    if (characters != KeySize) {
        return "It has " + std::to_string(characters) + (characters == 1 ? " character." : " characters.");
    }
    return repeat;
}

Codec LoadKey(const KeyChoice& choice, std::string_view kernel)
{
    if (kernel.empty()) {
        kernel = BestKernel();
    }
    switch (choice.from) {
    case KeyChoice::From::BuiltIn:
        return Codec(DefaultKey, kernel);
    case KeyChoice::From::Text:
        return Load(choice.value, kernel);
    case KeyChoice::From::File:
        break;
    }
    // The file is named in messages as it names itself: "-" is standard input.
    InputFile file(choice.value);
    const std::string text = ReadKeyFile(file);
    try {
        return Load(WithoutLineBreak(text), kernel);
    } catch (const Failure& failure) {
        // Which key is wrong matters when the command line names a file.
        throw Failure(file.Name() + ": " + failure.what());
    }
}

} // namespace Tivrel::Cli
