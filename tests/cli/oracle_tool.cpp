// Reads an input on standard input the way the tool's decoder must, through the literal oracle:
// one final line break goes, the rest is UTF-8 text of one key byte per character. The tests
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
    std::string input(std::istreambuf_iterator<char>(std::cin), {});
    if (input.size() >= 2 && input.compare(input.size() - 2, 2, "\r\n") == 0) {
        input.resize(input.size() - 2);
    } else if (!input.empty() && input.back() == '\n') {
        input.pop_back();
    }
    const char foreign = Tivrel::Codec(key).ForeignByte();
    const std::string bytes = Oracle::Decode(key, Tivrel::EncodedTextFromUtf8(input, foreign));
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}
