// SPDX-License-Identifier: MIT
// The library as a C++ program uses it, for the tests that cross the faces: standard input to
// standard output through Codec with the options named on the command line.
//   cpp_face encode KEY_HEX FORM WIDTH      FORM is "bytes" or "utf8"; WIDTH 0 for one line
//   cpp_face decode KEY_HEX LETTERS         letters of "ulbis" as the oracle takes them, or "-"
// A strict fault writes the bytes before it, then "CAUSE POSITION" on standard error, exit 3.
#include <tivrel/codec.h>
#include <tivrel/text.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace {

std::string FromHex(std::string_view hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view job = argc > 1 ? argv[1] : "";
    if (!(job == "encode" && argc == 5) && !(job == "decode" && argc == 4)) {
        std::cerr << "usage: cpp_face encode KEY_HEX FORM WIDTH | decode KEY_HEX LETTERS\n";
        return 2;
    }
    const Tivrel::Codec codec(FromHex(argv[2]));
    std::cin >> std::noskipws;
    const std::string input{std::istreambuf_iterator<char>(std::cin),
                            std::istreambuf_iterator<char>()};
    if (job == "encode") {
        const Tivrel::WriteOptions options{.form = std::string_view(argv[3]) == "utf8"
                                                       ? Tivrel::TextForm::Utf8
                                                       : Tivrel::TextForm::Bytes,
                                           .lineWidth = std::stoul(argv[4])};
        std::cout << codec.Encode(input, options);
        return 0;
    }
    const std::string_view letters = argv[3];
    const auto has = [&letters](char c) { return letters.find(c) != std::string_view::npos; };
    const Tivrel::ReadOptions options{.form = has('u') ? Tivrel::TextForm::Utf8
                                                       : Tivrel::TextForm::Bytes,
                                      .skipLineBreaks = has('l'),
                                      .skipByteOrderMark = has('b'),
                                      .ignoreForeign = has('i'),
                                      .strict = has('s')};
    std::string out(Tivrel::Codec::MaxDecodedSize(input.size()), '\0');
    const Tivrel::ReadResult read = codec.DecodeInto(input, options, std::span<char>(out));
    std::cout.write(out.data(), static_cast<std::streamsize>(read.written));
    if (read.fault) {
        std::cerr << static_cast<int>(read.fault->cause) + 1 << ' ' << read.fault->position << '\n';
        return 3;
    }
    return 0;
}
