// SPDX-License-Identifier: MIT
#include "bench_inputs.h"

#include <cstdint>
#include <map>
#include <random>

#include <tivrel/codec.h>

namespace BenchInputs {

std::string_view Source()
{
    static const std::string source = [] {
        std::string bytes(MaxSize, '\0');
        std::mt19937_64 rng(20240401);
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t word = rng();
            for (std::size_t b = 0; b < 8 && i + b < bytes.size(); ++b) {
                // The low byte goes first whatever the host's byte order: 0x0201 stores 0x01, then
                // 0x02.
                bytes[i + b] = static_cast<char>(word >> (8 * b));
            }
        }
        return bytes;
    }();
    return source;
}

std::string_view Encoded(std::string_view key)
{
    // Map nodes never move, so views returned earlier survive later insertions.
    static std::map<std::string, std::string, std::less<>> texts;
    auto found = texts.find(key);
    if (found == texts.end()) {
        const Tivrel::Codec plain(key, "plain");
        found = texts.emplace(std::string(key), plain.Encode(Source())).first;
    }
    return found->second;
}

// Callers share one buffer, so each use overwrites the last result.
char* Output()
{
    // Filling the buffer writes every byte, which faults every page in.
    static std::vector<char> buffer(Tivrel::Codec::EncodedSize(MaxSize), '\x5A');
    return buffer.data();
}

} // namespace BenchInputs
