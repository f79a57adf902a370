/*
 * Checks the escaping of command bytes: byte 00 becomes `01 01`, byte 01 becomes `01 02`, and
 * every other byte passes through, so an encoded command holds no NUL. `DecodeCommand` reverses
 * this and returns an empty optional for any text that `EncodeCommand` could not have produced.
 */
#include <gtest/gtest.h>

#include "device/QZ_CommandEncoding.h"

namespace {

struct TEncodingCase {
    std::string command;
    std::string encoded;
};

TEST(CommandEncoding, EscapesTheTwoLowBytes)
{
    const TEncodingCase cases[] = {
        {"\xA9", "\xA9"},
        {"\x3F\x0C", "\x3F\x0C"},
        {std::string("\x00", 1), "\x01\x01"},
        {"\x01", "\x01\x02"},
        {std::string("\x00\x01", 2), "\x01\x01\x01\x02"},
        {std::string("\x02\x00\xFF", 3), "\x02\x01\x01\xFF"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeCommand(c.command), c.encoded);
        EXPECT_EQ(EncodeCommand(c.command).find('\0'), std::string::npos);
        EXPECT_EQ(DecodeCommand(c.encoded), c.command);
    }
}

TEST(CommandEncoding, EveryByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string encoded = EncodeCommand(all);
    // Of the 256 bytes only 00 and 01 grow by one byte each: 256 + 2 = 258.
    EXPECT_EQ(encoded.size(), 258u);
    EXPECT_EQ(DecodeCommand(encoded), all);
}

TEST(CommandEncoding, RefusesWhatNoEncodingProduces)
{
    // Refused inputs: an escape byte at the end, an escape followed by a byte other than 01 or 02,
    // and a raw NUL.
    for (std::string bad : {std::string("\x01"), std::string("\xA0\x01"), std::string("\x01\x03"),
                            std::string("\x01\x00", 2), std::string("\xA0\x00", 2)})
        EXPECT_FALSE(DecodeCommand(bad).has_value()) << bad.size();
}

} // namespace
