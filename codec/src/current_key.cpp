#include <tivrel/tivrel.h>

#include <optional>

namespace Tivrel {

// Key must hold the default before any static initialiser of another translation unit can read
// it. A std::string of 65 bytes cannot be constant-initialised, so it gets the earliest dynamic
// initialisation that the toolchain offers to user code.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((init_priority(101))) std::string Key{DefaultKey};
#else
std::string Key{DefaultKey};
#endif

const Codec& CurrentCodec()
{
    // Callers assign Key directly, so the tables are rebuilt when its text has changed since the
    // last call on this thread. Comparing 65 bytes costs far less than building the tables.
    thread_local std::optional<Codec> cached;
    if (!cached || cached->Key() != Key) {
        cached.emplace(Key);
    }
    return *cached;
}

std::string Encode(std::string_view source)
{
    return CurrentCodec().Encode(source);
}

std::string Decode(std::string_view text)
{
    return CurrentCodec().Decode(text);
}

} // namespace Tivrel
