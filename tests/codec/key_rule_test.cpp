// SPDX-License-Identifier: MIT
#include <tivrel/tivrel.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "test_keys.h"

namespace {

struct Candidate {
    const char* what;
    std::string text;
    bool valid;
};

TEST(IsValidKey, FollowsTheKeyRule)
{
    const std::string rfc = TestKeys::Rfc4648;
    const std::vector<Candidate> candidates = {
        {"the built-in key", std::string(Tivrel::DefaultKey), true},
        {"the RFC alphabet and its pad", rfc, true},
        {"bytes above 127", TestKeys::HighBytes(), true},
        {"a NUL byte and a space", TestKeys::WithNulAndSpace(), true},
        {"a space as the pad", rfc.substr(0, 64) + " ", true},
        {"letters that differ only in case", TestKeys::Run('A'), true},
        {"empty", "", false},
        {"64 characters", rfc.substr(0, 64), false},
        {"66 characters", rfc + "!", false},
        {"a repeated digit", rfc.substr(0, 64) + "A", false},
        {"the pad repeated as a digit", rfc.substr(0, 63) + "==", false},
        {"a repeated byte above 127", TestKeys::HighBytes().substr(0, 64) + "\xFF", false},
        {"a repeated NUL",
         std::string(1, '\0') + TestKeys::Run(1).substr(0, 63) + std::string(1, '\0'), false},
        {"65 copies of one character", std::string(65, 'x'), false},
    };
    for (const auto& c : candidates) {
        EXPECT_EQ(Tivrel::IsValidKey(c.text), c.valid) << c.what;
    }
}

TEST(DefaultKey, IsSixtyFiveDistinctPrintableCharactersNotInBase64Order)
{
    EXPECT_TRUE(Tivrel::IsValidKey(Tivrel::DefaultKey));
    int lower = 0;
    int upper = 0;
    int digits = 0;
    int punctuation = 0;
    for (const char c : Tivrel::DefaultKey) {
        lower += c >= 'a' && c <= 'z';
        upper += c >= 'A' && c <= 'Z';
        digits += c >= '0' && c <= '9';
        // The cast matters where char is signed: std::ispunct is undefined for negative values
        // other than EOF.
        punctuation += std::ispunct(static_cast<unsigned char>(c)) != 0;
    }
    // 26 + 26 + 10 + 3 = 65, so the four classes account for the whole key.
    EXPECT_EQ(lower, 26);
    EXPECT_EQ(upper, 26);
    EXPECT_EQ(digits, 10);
    EXPECT_EQ(punctuation, 3);
    EXPECT_NE(Tivrel::DefaultKey.substr(0, 64), std::string_view(TestKeys::Rfc4648).substr(0, 64));
}

} // namespace
