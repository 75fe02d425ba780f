// SPDX-License-Identifier: MIT
#include <tivrel/tivrel.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oracle.h"
#include "static_init_probe.h"
#include "test_keys.h"

namespace {

// Each test starts and ends with the built-in key, whatever it assigns in between.
class CurrentKeyTest : public testing::Test {
protected:
    // Tivrel::Key is shared by the whole program, so a key left by one test would change the
    // results of the next.
    void SetUp() override { Tivrel::Key = std::string(Tivrel::DefaultKey); }
    // googletest calls this even after a failed ASSERT has left the test early, so the key is put
    // back then too.
    void TearDown() override { Tivrel::Key = std::string(Tivrel::DefaultKey); }
};

TEST_F(CurrentKeyTest, HoldsTheDefaultBeforeAnyStaticInitialiser)
{
    // SetUp has just assigned the default, so reading Tivrel::Key here would prove nothing; the
    // probe supplies the values instead.
    EXPECT_EQ(KeySeenByStaticInit(), Tivrel::DefaultKey);
    EXPECT_EQ(EncodingMadeByStaticInit(), Oracle::Encode(Tivrel::DefaultKey, "abc"));
}

TEST_F(CurrentKeyTest, EncodeAndDecodeUseTheKeyInForce)
{
    // The values of "abc" are 24, 22, 9 and 35, which the default key writes as o, m, 9 and z.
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
    // Bytes of the old text that the new key lacks read as zero, so decoding gives other bytes
    // instead of throwing.
    EXPECT_EQ(decoded, Oracle::Decode(TestKeys::HighBytes(), encoded));
    EXPECT_NE(decoded, source);

    Tivrel::Key = std::string(Tivrel::DefaultKey);
    EXPECT_EQ(Tivrel::Decode(encoded), source);
}

// Each thread keeps the codecs of its last few keys; whatever the order of switches, and with more
// keys than it keeps, every call must use the key in force.
TEST_F(CurrentKeyTest, SwitchingAmongKeysUsesTheKeyInForceEveryTime)
{
    const std::vector<TestKeys::Named> keys = TestKeys::All();
    // The entries are indices into keys, so TestKeys::All() must return at least seven. The orders
    // alternate between two keys, then run forwards and back, with key 3 used twice in a row in
    // the second.
    const std::vector<std::vector<std::size_t>> orders = {
        {0, 1, 0, 1, 0, 1},
        {0, 1, 2, 3, 0, 1, 2, 3, 3, 2, 1, 0},
        {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0},
    };
    const std::string source = "a very secret string.";
    for (const auto& order : orders) {
        for (const std::size_t k : order) {
            Tivrel::Key = keys[k].key;
            const std::string encoded = Tivrel::Encode(source);
            ASSERT_EQ(encoded, Oracle::Encode(keys[k].key, source)) << keys[k].name;
            ASSERT_EQ(Tivrel::Decode(encoded), source) << keys[k].name;
            ASSERT_EQ(Tivrel::CurrentCodec().Key(), keys[k].key) << keys[k].name;
        }
    }
}

TEST_F(CurrentKeyTest, AKeyChangedInPlaceIsSeen)
{
    // No new string is assigned here, so the change shows only in the key's contents. A NUL byte
    // encodes as values 0, 0, 64 and 64, and value 0 is now written '1'.
    std::swap(Tivrel::Key[0], Tivrel::Key[1]);
    EXPECT_EQ(Tivrel::Encode(std::string(1, '\0')), "11..");
}

TEST_F(CurrentKeyTest, AKeyThatBreaksTheRuleIsRefusedNotUsed)
{
    // The assignment itself accepts any string; the rule is checked when the key is used, and both
    // calls must throw.
    Tivrel::Key = "too short";
    EXPECT_THROW((void)Tivrel::Encode("abc"), std::invalid_argument);
    EXPECT_THROW((void)Tivrel::Decode("abcd"), std::invalid_argument);
}

} // namespace
