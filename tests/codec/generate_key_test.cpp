// SPDX-License-Identifier: MIT
#include <tivrel/tivrel.h>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace {

// The letters, the digits and the punctuation that a POSIX shell word needs no quotes for.
bool Allowed(char c)
{
    const bool alphanumeric =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return alphanumeric
           || (c != '\0' && std::string_view("%+,-./:=@_").find(c) != std::string_view::npos);
}

TEST(GenerateKey, DrawsFromSeventyTwoCharacters)
{
    int allowed = 0;
    for (int c = 0; c < 256; ++c) {
        allowed += Allowed(static_cast<char>(c)) ? 1 : 0;
    }
    EXPECT_EQ(allowed, 72);
    // None of what a shell reads as syntax.
    for (const char c : std::string_view("!\"#$&'()*;<>?[\\]^`{|}~ ")) {
        EXPECT_FALSE(Allowed(c)) << c;
    }
}

TEST(GenerateKey, EveryKeyKeepsTheRule)
{
    for (int i = 0; i < 2000; ++i) {
        const std::string key = Tivrel::GenerateKey();
        ASSERT_TRUE(Tivrel::IsValidKey(key)) << key;
        for (const char c : key) {
            ASSERT_TRUE(Allowed(c)) << "character " << int(c) << " in " << key;
        }
        ASSERT_NO_THROW(Tivrel::Codec{key});
    }
}

TEST(GenerateKey, KeysDiffer)
{
    EXPECT_NE(Tivrel::GenerateKey(), Tivrel::GenerateKey());
}

// A draw that favoured some characters, or left a position to few of them, would leave some
// character out of some position; with every choice uniform, 3000 keys put each of the 72
// characters in each of the 65 positions but with a chance of about 1e-14.
TEST(GenerateKey, EveryCharacterTurnsUpInEveryPosition)
{
    std::array<std::array<bool, 128>, Tivrel::KeySize> seen{};
    for (int i = 0; i < 3000; ++i) {
        const std::string key = Tivrel::GenerateKey();
        for (std::size_t p = 0; p < key.size(); ++p) {
            seen[p][static_cast<unsigned char>(key[p]) & 0x7Fu] = true;
        }
    }
    for (std::size_t p = 0; p < Tivrel::KeySize; ++p) {
        for (char c = '!'; c <= '~'; ++c) {
            if (Allowed(c)) {
                EXPECT_TRUE(seen[p][static_cast<unsigned char>(c)])
                    << "'" << c << "' never at " << p;
            }
        }
    }
}

} // namespace
