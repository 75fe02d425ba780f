// SPDX-License-Identifier: MIT
// Samples for measuring key recovery: text that nobody on the project wrote and that the text
// model never saw (Debian's common licences, CMake's documentation and modules, the Python
// standard library, the JSON of iso-codes, CMake and Vulkan), under random keys, drawn by a seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace RecoveryCorpus {

enum class Kind { Prose, Code, Json };
enum class KeyKind { Reordered, RandomBytes };

[[nodiscard]] std::string_view KindName(Kind kind);
[[nodiscard]] std::string_view KeyKindName(KeyKind kind);

struct Sample {
    Kind kind;
    KeyKind keyKind;
    std::string source; // the file it was cut from
    std::string plain;
    std::string key;
    std::string encoded;
};

class Corpus {
public:
    // Lists the files of each kind; empty where the machine holds none.
    Corpus();
    [[nodiscard]] bool Has(Kind kind) const
    {
        return !files_[static_cast<std::size_t>(kind)].empty();
    }
    // A sample of about size bytes (size to size + 2, so that every kind of last group occurs),
    // starting at the start of a line, encoded under a random key of keyKind.
    [[nodiscard]] Sample Draw(Kind kind, KeyKind keyKind, std::size_t size,
                              std::mt19937_64& random) const;

private:
    std::vector<std::string> files_[3];
};

// A random key: the RFC 4648 characters in a random order, or 65 random different bytes.
[[nodiscard]] std::string RandomKey(KeyKind kind, std::mt19937_64& random);

} // namespace RecoveryCorpus
