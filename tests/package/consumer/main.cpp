// SPDX-License-Identifier: MIT
// A program that knows Tivrel only as a user of its package does: through its installed headers
// and library, whichever way its build found them.
#include <tivrel/kernels.h>
#include <tivrel/stream.h>
#include <tivrel/tivrel.h>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

int main()
{
    const Tivrel::Codec rfc("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");

    Tivrel::Encoder encoder(rfc);
    char text[16];
    std::size_t size = encoder.Update("foo", text);
    size += encoder.Update("ba", text + size);
    size += encoder.Update("r", text + size);
    size += encoder.Finish(text + size);

    char bytes[8];
    const std::size_t decoded = rfc.DecodeInto("Zm9vYg==", std::span<char>(bytes));

    const bool ok =
        std::string_view(text, size) == "Zm9vYmFy" && std::string_view(bytes, decoded) == "foob"
        && Tivrel::Key == Tivrel::DefaultKey
        && Tivrel::Decode(Tivrel::Encode("a very secret string.")) == "a very secret string."
        && Tivrel::IsValidKey(Tivrel::GenerateKey())
        && Tivrel::KernelSupported(Tivrel::BestKernel());
    std::puts(ok ? "consumer: ok" : "consumer: wrong results");
    return ok ? 0 : 1;
}
