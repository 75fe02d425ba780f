#include "key_loading.h"

#include <optional>
#include <string_view>

#include <tivrel/key_text.h>
#include <tivrel/tivrel.h>

#include "failure.h"
#include "file_io.h"
#include "line_break.h"

namespace Tivrel::Cli {
namespace {

// A key is 65 characters of at most two UTF-8 bytes each, plus a line break. A file with much
// more than that cannot hold a key, so reading stops there instead of taking in a file of any
// size.
constexpr std::size_t MaxKeyFileSize = 4096;

// Reads the key file whole, or MaxKeyFileSize + 1 bytes of it when it is longer.
std::string ReadKeyFile(const std::string& path)
{
    InputFile file(path);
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

// The key that text spells, when it spells one.
std::optional<std::string> ValidKey(std::string_view text)
{
    std::optional<std::string> key = KeyFromUtf8(text);
    if (key && !IsValidKey(*key)) {
        key.reset();
    }
    return key;
}

} // namespace

Codec LoadKey(const KeyChoice& choice, std::string_view kernel)
{
    if (kernel.empty()) {
        kernel = BestKernel();
    }
    std::string text;
    switch (choice.from) {
    case KeyChoice::From::BuiltIn:
        return Codec(DefaultKey, kernel);
    case KeyChoice::From::Text:
        text = choice.value;
        break;
    case KeyChoice::From::File: {
        text = ReadKeyFile(choice.value);
        // A key may end in CR: then a file that holds it and a line break ends in CR LF, of which
        // only the LF is the line break.
        const std::string_view file = text;
        for (const bool crIsText : {false, true}) {
            if (const auto key = ValidKey(file.substr(0, file.size() - FinalLineBreakSize(file, crIsText)))) {
                return Codec(*key, kernel);
            }
        }
        throw Failure(std::string(KeyRuleMessage));
    }
    }
    if (const auto key = ValidKey(text)) {
        return Codec(*key, kernel);
    }
    throw Failure(std::string(KeyRuleMessage));
}

} // namespace Tivrel::Cli
