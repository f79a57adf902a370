/*
 * Checks the byte strings that `TQZ_Commands` builds for interval, mode, scrambler and channel
 * choices. An index outside a table gives an empty optional, and the channel table also supplies
 * the log text shown for each entry. The last test ties the table to the command encoding, since
 * none of these bytes needs escaping.
 */
#include <gtest/gtest.h>

#include "device/QZ_Commands.h"
#include "base/CommonTypes.h"

namespace {

// Renders a command as hex text, or `none` for an empty optional, so a refused index can be
// compared as a string.
std::string Hex(const std::optional<std::string>& bytes)
{
    return bytes ? HexText(*bytes) : "none";
}

TEST(Commands, IntervalModeAndScramblerBytes)
{
    // An interval index n from 0 to 13 gives the single byte A0 + n, for example 13 gives AD;
    // anything else is refused.
    EXPECT_EQ(Hex(TQZ_Commands::IntervalCommand(0)), "A0");
    EXPECT_EQ(Hex(TQZ_Commands::IntervalCommand(9)), "A9");
    EXPECT_EQ(Hex(TQZ_Commands::IntervalCommand(13)), "AD");
    EXPECT_EQ(Hex(TQZ_Commands::IntervalCommand(14)), "none");
    EXPECT_EQ(Hex(TQZ_Commands::IntervalCommand(-1)), "none");
    EXPECT_EQ(Hex(TQZ_Commands::ModeCommand(6)), "C6");
    EXPECT_EQ(Hex(TQZ_Commands::ModeCommand(7)), "none");
    EXPECT_EQ(Hex(TQZ_Commands::ScramblerCommand(0)), "50");
    EXPECT_EQ(Hex(TQZ_Commands::ScramblerCommand(1)), "5E");
    EXPECT_EQ(Hex(TQZ_Commands::ScramblerCommand(2)), "5F");
    EXPECT_EQ(Hex(TQZ_Commands::ScramblerCommand(3)), "none"); // the transient "fixed" entry
}

TEST(Commands, ChannelTableRows)
{
    struct Case {
        int entry;
        const char* hex;
        const char* log;
    };
    // Entries 0 to 11 give one byte, 30 + entry; from 12 on the command is 3F followed by the
    // entry itself, so 12 gives `3F 0C` and 24 gives `3F 18`.
    const Case cases[] = {{0, "30", "    all"},    {1, "31", "#1 only"},     {2, "32", "#1 , #2"},
                          {11, "3B", "#1...#11"},  {12, "3F0C", "#1...#12"}, {23, "3F17", "#1...#23"},
                          {24, "3F18", "#1...#24"}};
    for (const Case& c : cases) {
        const auto row = TQZ_Commands::ChannelRow(c.entry);
        ASSERT_TRUE(row) << c.entry;
        EXPECT_EQ(HexText(TQZ_Commands::ChannelCommand(*row)), c.hex) << c.entry;
        EXPECT_EQ(row->LogText, c.log) << c.entry;
        // The item list indexed by entry holds the same text as the row's `LogText`.
        EXPECT_EQ(TQZ_Commands::ChannelItems[static_cast<size_t>(c.entry)], c.log);
    }
    EXPECT_FALSE(TQZ_Commands::ChannelRow(25));
}

TEST(Commands, NoTableCommandNeedsEscaping)
{
    // Every byte is above 01, so `EncodeCommand` would pass each channel command through
    // unchanged.
    for (int i = 0; i < TQZ_Commands::ChannelEntries; ++i)
        for (char b : TQZ_Commands::ChannelCommand(*TQZ_Commands::ChannelRow(i)))
            EXPECT_GT(static_cast<uint8_t>(b), 1) << i;
}

} // namespace
