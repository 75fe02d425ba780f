// A program that knows Tivrel only through its installed package.
#include <tivrel/tivrel.h>

#include <cstdio>
#include <string>

int main()
{
    const Tivrel::Codec rfc("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
    const bool ok = rfc.Encode("foobar") == "Zm9vYmFy" && rfc.Decode("Zm9vYg==") == "foob"
                    && Tivrel::Key == Tivrel::DefaultKey
                    && Tivrel::Decode(Tivrel::Encode("a very secret string.")) == "a very secret string.";
    std::puts(ok ? "consumer: ok" : "consumer: wrong results");
    return ok ? 0 : 1;
}
