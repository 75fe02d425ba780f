// SPDX-License-Identifier: MIT
#include "key_loading.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include <tivrel/kernels.h>
#include <tivrel/key_text.h>
#include <tivrel/text.h>
#include <tivrel/tivrel.h>

#include "failure.h"
#include "file_io.h"
#include "quoting.h"

namespace Tivrel::Cli {
namespace {

// A key is 65 characters of at most two UTF-8 bytes each, plus a line break. A file with much
// more than that cannot hold a key, so reading stops there instead of taking in a file of any
// size.
constexpr std::size_t MaxKeyFileSize = 4096;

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

// "base64, base64url".
std::string KeyNames()
{
    std::string names;
    for (const NamedKey& named : NamedKeys) {
        names += names.empty() ? "" : ", ";
        names += named.name;
    }
    return names;
}

// A short argument of letters and digits (perhaps after the '=' of "-k=base64") is meant for a
// name, not a key: it is answered as one.
bool LooksLikeAName(std::string_view text)
{
    std::string_view word = text.starts_with('=') ? text.substr(1) : text;
    const bool wordy = std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '-' || c == '_';
    });
    return !word.empty() && word.size() <= 32 && wordy;
}

std::string UnknownName(std::string_view text)
{
    std::string message = "unknown key name " + QuoteArgument(text) + " (key names: " + KeyNames();
    if (text.starts_with('=')) {
        message += "; write -k " + std::string(text.substr(1))
                   + " or --key=" + std::string(text.substr(1));
    }
    return message + ")";
}

std::string Refusal(const KeyFault& fault)
{
    return std::string(KeyRuleMessage) + " " + KeyFaultText(fault);
}

Codec Load(std::string_view text, std::string_view kernel, TextForm form, bool fromFile)
{
    if (!fromFile) {
        for (const NamedKey& named : NamedKeys) {
            if (text == named.name) {
                return Codec(named.key, kernel);
            }
        }
    }
    const std::optional<KeyFault> fault = FindKeyFault(text, form);
    if (!fault) {
        return Codec(form == TextForm::Utf8 ? *KeyFromUtf8(text) : std::string(text), kernel);
    }
    if (!fromFile && LooksLikeAName(text)) {
        throw Failure(UnknownName(text));
    }
    std::string message = Refusal(*fault);
    if (fromFile && fault->kind == KeyFault::Kind::NotUtf8 && IsValidKey(text)) {
        message += " With --byte-text it is read one byte per character, and is a key.";
    }
    throw Failure(message);
}

} // namespace

Codec LoadKey(const KeyChoice& choice, std::string_view kernel, TextForm fileForm)
{
    if (kernel.empty()) {
        kernel = BestKernel();
    }
    switch (choice.from) {
    case KeyChoice::From::BuiltIn:
        return Codec(DefaultKey, kernel);
    case KeyChoice::From::Text:
        return Load(choice.value, kernel, TextForm::Utf8, false);
    case KeyChoice::From::File:
        break;
    }
    // The file is named in messages as it names itself: "-" is standard input.
    InputFile file(choice.value);
    const std::string text = file.ReadUpTo(MaxKeyFileSize + 1);
    try {
        return Load(WithoutLineBreak(text), kernel, fileForm, true);
    } catch (const Failure& failure) {
        // Which key is wrong matters when the command line names a file.
        throw Failure(file.Name() + ": " + failure.what());
    }
}

} // namespace Tivrel::Cli
