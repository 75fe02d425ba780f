// Reads an input on standard input the way the tool's decoder must, through the literal oracle:
// one final line break goes (only its LF under a key that holds CR), the rest is UTF-8 text of
// one key byte per character. The tests
// compare the tool's output with this program's. The key is given as hex digits, two per byte.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include <tivrel/codec.h>
#include <tivrel/key_text.h>

#include "oracle.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: oracle_tool KEYHEX < text > bytes\n";
        return 2;
    }
    const std::string hex = argv[1];
    std::string key;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        key += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    const std::string input(std::istreambuf_iterator<char>(std::cin), {});
    const std::string text = Oracle::WithoutFinalLineBreak(key, input);
    const char foreign = Tivrel::Codec(key).ForeignByte();
    const std::string bytes = Oracle::Decode(key, Tivrel::EncodedTextFromUtf8(text, foreign));
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}
