// SPDX-License-Identifier: MIT
// Encodes and decodes under the built-in key and the RFC 4648 key; exits 0 when both come back.
#include <cstdio>
#include <string>

#include <tivrel/tivrel.h>

int main()
{
    const Tivrel::Codec rfc("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
    const std::string text = rfc.Encode("foobar");
    const bool rfcRight = text == "Zm9vYmFy" && rfc.Decode(text) == "foobar";
    const bool defaultRight =
        Tivrel::Decode(Tivrel::Encode("a very secret string.")) == "a very secret string.";
    if (!rfcRight || !defaultRight) {
        std::fprintf(stderr, "consumer: the codec gave wrong results\n");
        return 1;
    }
    std::puts(text.c_str());
    return 0;
}
