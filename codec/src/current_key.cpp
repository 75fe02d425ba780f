// SPDX-License-Identifier: MIT
#include <tivrel/tivrel.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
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

namespace {

// A program that switches among a few keys finds each one's codec here, built once, instead of
// rebuilding the tables at every switch. Each codec keeps its slot; a new key replaces the one
// least recently used.
constexpr std::size_t RecentKeys = 4;

struct RecentCodecs {
    std::array<std::optional<Codec>, RecentKeys> slots;
    std::array<std::uint64_t, RecentKeys> lastUse{};
    std::uint64_t clock = 0;
    std::size_t latest = 0;
};

bool HoldsKey(const std::optional<Codec>& slot)
{
    return slot && slot->Key() == Key;
}

} // namespace

const Codec& CurrentCodec()
{
    // Callers assign Key directly, so every call compares its text with the codecs at hand, the
    // latest first. Comparing 65 bytes costs far less than building the tables.
    thread_local RecentCodecs recent;
    if (HoldsKey(recent.slots[recent.latest])) {
        return *recent.slots[recent.latest];
    }
    std::size_t pick = RecentKeys;
    for (std::size_t i = 0; i < RecentKeys; ++i) {
        if (HoldsKey(recent.slots[i])) {
            pick = i;
            break;
        }
    }
    if (pick == RecentKeys) {
        pick =
            static_cast<std::size_t>(std::min_element(recent.lastUse.begin(), recent.lastUse.end())
                                     - recent.lastUse.begin());
        recent.slots[pick].emplace(Key);
    }
    recent.lastUse[pick] = ++recent.clock;
    recent.latest = pick;
    return *recent.slots[pick];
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
