// SPDX-License-Identifier: MIT
#include "text_choice.h"

#include <tivrel/utf8.h>

namespace Tivrel::Cli {

ReadOptions ReadingOf(const DecodeOptions& options) noexcept
{
    ReadOptions reading;
    reading.form = options.form;
    reading.skipLineBreaks = true;
    reading.skipByteOrderMark = true;
    reading.ignoreForeign = options.ignoreGarbage;
    reading.strict = options.strict;
    return reading;
}

WriteOptions WritingOf(const EncodeOptions& options) noexcept
{
    WriteOptions writing;
    writing.form = options.form;
    writing.lineWidth = static_cast<std::size_t>(options.wrap);
    writing.finalLineBreak = true;
    return writing;
}

bool HoldsLineBreak(const Codec& codec) noexcept
{
    return codec.Contains('\n') || codec.Contains('\r');
}

std::size_t FinalLineBreakSize(const Codec& codec, std::string_view input) noexcept
{
    if (input.ends_with("\r\n") && !codec.Contains('\r')) {
        return 2;
    }
    return input.ends_with('\n') ? 1 : 0;
}

std::string InvalidInput(std::uint64_t character, StrictCause cause)
{
    return "invalid input at character " + std::to_string(character) + ": "
           + std::string(CauseText(cause));
}

bool EndsInRfcPads(std::string_view inputEnd) noexcept
{
    while (inputEnd.ends_with('\n') || inputEnd.ends_with('\r')) {
        inputEnd.remove_suffix(1);
    }
    return inputEnd.ends_with('=');
}

bool LooksLikeByteText(const Codec& codec, std::string_view bytes) noexcept
{
    bool notUtf8 = false;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t length = 1;
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            // A sequence that the end of these bytes cuts (Kind::Cut) may be whole in the input.
            const Utf8Character character = ReadUtf8(bytes.substr(i));
            notUtf8 = notUtf8 || character.kind == Utf8Character::Kind::IllFormed;
            length = character.length;
        }
        for (const char c : bytes.substr(i, length)) {
            if (!codec.Contains(c) && c != '\n' && c != '\r') {
                return false;
            }
        }
        i += length;
    }
    return notUtf8;
}

} // namespace Tivrel::Cli
