#include <tivrel/tivrel.h>

#include <gtest/gtest.h>

#include <string>

#include "oracle.h"
#include "static_init_probe.h"
#include "test_keys.h"

namespace {

// Each test starts and ends with the built-in key, whatever it assigns in between.
class CurrentKeyTest : public testing::Test {
protected:
    void SetUp() override { Tivrel::Key = std::string(Tivrel::DefaultKey); }
    void TearDown() override { Tivrel::Key = std::string(Tivrel::DefaultKey); }
};

TEST_F(CurrentKeyTest, HoldsTheDefaultBeforeAnyStaticInitialiser)
{
    EXPECT_EQ(KeySeenByStaticInit(), Tivrel::DefaultKey);
    EXPECT_EQ(EncodingMadeByStaticInit(), Oracle::Encode(Tivrel::DefaultKey, "abc"));
}

TEST_F(CurrentKeyTest, EncodeAndDecodeUseTheKeyInForce)
{
    EXPECT_EQ(Tivrel::Encode("abc"), "om9z");
    EXPECT_EQ(Tivrel::Decode("om9z"), "abc");

    Tivrel::Key = TestKeys::Rfc4648;
    EXPECT_EQ(Tivrel::Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Tivrel::Decode("Zm9vYg=="), "foob");
}

TEST_F(CurrentKeyTest, OldTextReadsByTheNewKeysValuesWithoutError)
{
    const std::string source = "a very secret string.";
    const std::string encoded = Tivrel::Encode(source);
    Tivrel::Key = TestKeys::HighBytes();
    const std::string decoded = Tivrel::Decode(encoded);
    EXPECT_EQ(decoded, Oracle::Decode(TestKeys::HighBytes(), encoded));
    EXPECT_NE(decoded, source);

    Tivrel::Key = std::string(Tivrel::DefaultKey);
    EXPECT_EQ(Tivrel::Decode(encoded), source);
}

TEST_F(CurrentKeyTest, AKeyChangedInPlaceIsSeen)
{
    std::swap(Tivrel::Key[0], Tivrel::Key[1]);
    EXPECT_EQ(Tivrel::Encode(std::string(1, '\0')), "11..");
}

TEST_F(CurrentKeyTest, AKeyThatBreaksTheRuleIsRefusedNotUsed)
{
    Tivrel::Key = "too short";
    EXPECT_THROW((void)Tivrel::Encode("abc"), std::invalid_argument);
    EXPECT_THROW((void)Tivrel::Decode("abcd"), std::invalid_argument);
}

} // namespace
