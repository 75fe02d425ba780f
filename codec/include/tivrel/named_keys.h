// SPDX-License-Identifier: MIT
// Keys that have names of their own: the alphabets of RFC 4648, which other programs write.
#pragma once

#include <string_view>

namespace Tivrel {

struct NamedKey {
    std::string_view name;
    std::string_view key;
};

// The named keys, in the order that a search for the key of a text tries them.
inline constexpr NamedKey NamedKeys[] = {
    {"base64", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="},
    {"base64url", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_="},
};

} // namespace Tivrel
