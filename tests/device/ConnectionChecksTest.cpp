/*
 * Checks the text validators used for connection fields against tables of accepted and refused
 * input. An address must be exactly four decimal parts from 0 to 255, and leading zeros are
 * allowed. Blanks, signs, `$` hex, empty parts, extra characters, NULs and high bytes are all
 * refused. A port is a decimal number from 0 to 65535, and an address with a port joins the two
 * with a single colon.
 */
#include <gtest/gtest.h>

#include <string>

#include "device/QZ_ConnectionChecks.h"

namespace {

struct TCheckCase {
    const char* Text;
    bool Valid;
};

// Each case pairs an input text with the answer expected from `IsValidIP`.
class IsValidIPTest : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(IsValidIPTest, MatchesTable)
{
    EXPECT_EQ(IsValidIP(GetParam().Text), GetParam().Valid) << GetParam().Text;
}

INSTANTIATE_TEST_SUITE_P(Addresses, IsValidIPTest,
                         ::testing::Values(TCheckCase{"10.0.0.1", true}, TCheckCase{"010.000.000.001", true},
                                           TCheckCase{"255.255.255.255", true}, TCheckCase{"0.0.0.0", true},
                                           TCheckCase{"10.0.0", false}, TCheckCase{"10.0.0.1.2", false},
                                           TCheckCase{"10..0.1", false}, TCheckCase{"10.0.0.256", false},
                                           TCheckCase{"10.0.0.1 ", false}, TCheckCase{" 10.0.0.1", false},
                                           TCheckCase{"", false}, TCheckCase{".10.0.0.1", false},
                                           TCheckCase{"10.0.0.1.", false}, TCheckCase{"10.0.-1.1", false},
                                           TCheckCase{"10.0.$F.1", false},
                                           TCheckCase{"10.0.0.99999999999999999999", false},
                                           TCheckCase{"a.b.c.d", false}, TCheckCase{"10.0.0.1:80", false}));

class IsValidIPPortTest : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(IsValidIPPortTest, MatchesTable)
{
    EXPECT_EQ(IsValidIPPort(GetParam().Text), GetParam().Valid) << GetParam().Text;
}

// The port part is required and must be in range; a second colon or a three-part address is
// refused.
INSTANTIATE_TEST_SUITE_P(Addresses, IsValidIPPortTest,
                         ::testing::Values(TCheckCase{"10.0.0.1:0", true}, TCheckCase{"10.0.0.1:65535", true},
                                           TCheckCase{"10.0.0.1:", false},
                                           TCheckCase{"10.0.0.1:65536", false}, TCheckCase{":80", false},
                                           TCheckCase{"10.0.0.1", false}, TCheckCase{"10.0.0.1:80:81", false},
                                           TCheckCase{"10.0.0:80", false}));

TEST(IsValidPortTest, RangeAndEmpty)
{
    EXPECT_TRUE(IsValidPort("0"));
    EXPECT_TRUE(IsValidPort("65535"));
    // Leading zeros are accepted for ports as they are for address parts.
    EXPECT_TRUE(IsValidPort("08081"));
    EXPECT_FALSE(IsValidPort("65536"));
    EXPECT_FALSE(IsValidPort("-1"));
    EXPECT_FALSE(IsValidPort(""));
    EXPECT_FALSE(IsValidPort("80x"));
    EXPECT_FALSE(IsValidPort("4294967376")); // 2^32 + 80 must not wrap to 80
}

TEST(IsValidByteTest, Range)
{
    EXPECT_TRUE(IsValidByte("0"));
    EXPECT_TRUE(IsValidByte("255"));
    EXPECT_TRUE(IsValidByte("007"));
    EXPECT_FALSE(IsValidByte("256"));
    EXPECT_FALSE(IsValidByte("-1"));
    EXPECT_FALSE(IsValidByte(""));
    EXPECT_FALSE(IsValidByte("1.5"));
}

// A trailing NUL, a high byte after the port digits, and a lone high byte are all refused.
TEST(ConnectionChecksTest, BytesWithNulAndHighBitsAreInvalid)
{
    const std::string withNul("10.0.0.1\0", 9);
    EXPECT_FALSE(IsValidIP(withNul));
    EXPECT_FALSE(IsValidIPPort(std::string("10.0.0.1:8\xFF", 11)));
    EXPECT_FALSE(IsValidPort(std::string("\xB9", 1)));
}

} // namespace
