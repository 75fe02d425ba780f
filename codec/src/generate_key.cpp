// SPDX-License-Identifier: MIT
#include <tivrel/tivrel.h>

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

namespace Tivrel {
namespace {

// The characters a generated key draws from: the letters, the digits and the punctuation that a
// POSIX shell gives no meaning to in a word (nor Markdown in a code span), so that a key pastes
// into a command unquoted.
constexpr std::array<char, 72> Alphabet = [] {
    std::array<char, 72> chars{};
    std::size_t n = 0;
    for (char c = '!'; c <= '~'; ++c) {
        const bool alphanumeric =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alphanumeric || std::string_view("%+,-./:=@_").find(c) != std::string_view::npos) {
            chars[n++] = c;
        }
    }
    if (n != chars.size()) {
        throw "the alphabet's size is wrong"; // stops the compilation, as this runs at compile time
    }
    return chars;
}();

// Random bytes from the kernel's generator, fetched a buffer at a time.
class RandomBytes {
public:
    std::uint8_t Next()
    {
        if (next_ == filled_) {
            Refill();
        }
        return buffer_[next_++];
    }

    // A number drawn uniformly from 0..bound-1, bound at most 256. Bytes from the top, incomplete
    // run of bound values are thrown away, since keeping them would favour the low numbers.
    unsigned Below(unsigned bound)
    {
        const unsigned limit = 256 - 256 % bound;
        for (;;) {
            const unsigned byte = Next();
            if (byte < limit) {
                return byte % bound;
            }
        }
    }

private:
    void Refill()
    {
        for (;;) {
            const ssize_t got = getrandom(buffer_.data(), buffer_.size(), 0);
            if (got > 0) {
                filled_ = static_cast<std::size_t>(got);
                next_ = 0;
                return;
            }
            if (got < 0 && errno != EINTR) {
                throw std::system_error(errno, std::generic_category(),
                                        "Tivrel::GenerateKey: getrandom");
            }
        }
    }

    std::array<std::uint8_t, 256> buffer_{};
    std::size_t filled_ = 0;
    std::size_t next_ = 0;
};

} // namespace

std::string GenerateKey()
{
    // The first KeySize steps of a Fisher-Yates shuffle: each position takes one of the characters
    // not yet taken, every one of them equally likely.
    std::array<char, Alphabet.size()> chars = Alphabet;
    RandomBytes random;
    for (std::size_t i = 0; i < KeySize; ++i) {
        const std::size_t j = i + random.Below(static_cast<unsigned>(chars.size() - i));
        std::swap(chars[i], chars[j]);
    }
    return std::string(chars.data(), KeySize);
}

} // namespace Tivrel
