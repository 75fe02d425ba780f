/*
 * Runs IsValidKey over a table of accepted and refused texts, then holds the built-in key to the
 * same rule and to two further demands: printable characters only, and digits that differ from the
 * RFC 4648 order.
 */
#include <tivrel/tivrel.h>

#include <gtest/gtest.h>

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
    // Both neighbours of the required length, 64 and 66, are refused, and the duplicates are tried
    // at exactly 65 characters.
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
        {"a repeated NUL", std::string(1, '\0') + TestKeys::Run(1).substr(0, 63) + std::string(1, '\0'),
            false},
        {"65 copies of one character", std::string(65, 'x'), false},
    };
    for (const auto& c : candidates) {
        EXPECT_EQ(Tivrel::IsValidKey(c.text), c.valid) << c.what;
    }
}

TEST(DefaultKey, IsSixtyFiveDistinctPrintableCharactersNotInBase64Order)
{
    EXPECT_TRUE(Tivrel::IsValidKey(Tivrel::DefaultKey));
    for (const char c : Tivrel::DefaultKey) {
        // Accepts 0x21 to 0x7E. A byte above 127 fails either way: as a signed char it is negative
        // and below the space, as an unsigned one it is above 0x7F.
        EXPECT_TRUE(c > ' ' && c < '\x7F') << c;
    }
    // Only the 64 digits are compared, so a different pad alone would not satisfy this.
    EXPECT_NE(Tivrel::DefaultKey.substr(0, 64), std::string_view(TestKeys::Rfc4648).substr(0, 64));
}

} // namespace
