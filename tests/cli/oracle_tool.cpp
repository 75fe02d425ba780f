// SPDX-License-Identifier: MIT
// Reads an input on standard input the way the tool's decoder must, through the literal oracle,
// one rule after the other on the whole text: a byte-order mark at the start goes; under a key
// that holds LF or CR one final line break goes (only the LF of a final CR LF when the key holds
// CR), and otherwise the text is read with every LF and CR taken out; the rest is UTF-8 text of
// one key byte per character, from which -i takes every character that is not in the key. The
// tests compare the tool's output with this program's. The key is given as hex digits, two per
// byte.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include <tivrel/codec.h>
#include <tivrel/key_text.h>

#include "oracle.h"

int main(int argc, char** argv)
{
    const bool ignoreGarbage = argc == 3 && std::string_view(argv[2]) == "-i";
    if (argc != 2 && !ignoreGarbage) {
        std::cerr << "usage: oracle_tool KEYHEX [-i] < text > bytes\n";
        return 2;
    }
    const std::string hex = argv[1];
    std::string key;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        key += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    std::string input(std::istreambuf_iterator<char>(std::cin), {});
    if (input.starts_with("\xEF\xBB\xBF")) {
        input.erase(0, 3);
    }
    const bool keyHoldsLf = key.find('\n') != std::string::npos;
    const bool keyHoldsCr = key.find('\r') != std::string::npos;
    if (keyHoldsLf || keyHoldsCr) {
        input = Oracle::WithoutFinalLineBreak(key, input);
    }
    const char foreign = Tivrel::Codec(key).ForeignByte();
    std::string text;
    for (const char c : Tivrel::EncodedTextFromUtf8(input, foreign)) {
        const bool lineBreak = c == '\n' || c == '\r';
        const bool skipped = ignoreGarbage ? key.find(c) == std::string::npos
                                           : lineBreak && !keyHoldsLf && !keyHoldsCr;
        if (!skipped) {
            text += c;
        }
    }
    const std::string bytes = Oracle::Decode(key, text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}
