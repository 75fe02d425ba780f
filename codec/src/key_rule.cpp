// SPDX-License-Identifier: MIT
#include <tivrel/codec.h>

#include <bitset>

namespace Tivrel {

bool IsValidKey(std::string_view candidate) noexcept
{
    if (candidate.size() != KeySize) {
        return false;
    }
    std::bitset<256> seen;
    for (const char c : candidate) {
        // Where char is signed, an uncast 0xE9 would become a huge index and make test throw
        // inside this noexcept function.
        const auto byte = static_cast<unsigned char>(c);
        if (seen.test(byte)) {
            return false;
        }
        seen.set(byte);
    }
    return true;
}

} // namespace Tivrel
