#include "device/QZ_Commands.h"

namespace {

// Entries 0..11 are the single characters "0" to ";"; from 12 channels on the
// counter wants "?" followed by the channel count as a byte. The last entry,
// "#1...#24", is not in the counter's documented table; it follows the same
// form as 12..23, "?" followed by 24 ($18).
constexpr std::array<TQZ_ChannelCommandRow, TQZ_Commands::ChannelEntries> ChannelTable = {{
    {0x30, 0, "    all"},   {0x31, 0, "#1 only"},   {0x32, 0, "#1 , #2"},   {0x33, 0, "#1...#3"},
    {0x34, 0, "#1...#4"},   {0x35, 0, "#1...#5"},   {0x36, 0, "#1...#6"},   {0x37, 0, "#1...#7"},
    {0x38, 0, "#1...#8"},   {0x39, 0, "#1...#9"},   {0x3A, 0, "#1...#10"},  {0x3B, 0, "#1...#11"},
    {0x3F, 12, "#1...#12"}, {0x3F, 13, "#1...#13"}, {0x3F, 14, "#1...#14"}, {0x3F, 15, "#1...#15"},
    {0x3F, 16, "#1...#16"}, {0x3F, 17, "#1...#17"}, {0x3F, 18, "#1...#18"}, {0x3F, 19, "#1...#19"},
    {0x3F, 20, "#1...#20"}, {0x3F, 21, "#1...#21"}, {0x3F, 22, "#1...#22"}, {0x3F, 23, "#1...#23"},
    {0x3F, 24, "#1...#24"},
}};

constexpr std::array<uint8_t, 3> ScramblerBytes = {0x50, 0x5E, 0x5F};

} // namespace

const std::array<std::string_view, TQZ_Commands::IntervalEntries> TQZ_Commands::IntervalItems = {
    "  1ms", "  2ms", "  5ms", " 10ms", " 20ms", " 50ms", "100ms",
    "200ms", "500ms", "   1s", "   2s", "   5s", "  10s", "  20s"};

const std::array<std::string_view, TQZ_Commands::ModeEntries> TQZ_Commands::ModeItems = {
    "Phase",   "Phase Average", "Frequency", "Frequency Average", "Phase Difference", "Phase Avg Difference",
    "Raw Data"};

const std::array<std::string_view, 3> TQZ_Commands::ScramblerItems = {"   Off", " Auto", "  Trim"};

const std::array<std::string_view, TQZ_Commands::ChannelEntries> TQZ_Commands::ChannelItems = [] {
    std::array<std::string_view, ChannelEntries> items{};
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = ChannelTable[i].LogText;
    return items;
}();

std::optional<std::string> TQZ_Commands::IntervalCommand(int entry)
{
    if (entry < 0 || entry >= IntervalEntries)
        return std::nullopt;
    return Byte(static_cast<uint8_t>(0xA0 | entry));
}

std::optional<std::string> TQZ_Commands::ModeCommand(int entry)
{
    if (entry < 0 || entry >= ModeEntries)
        return std::nullopt;
    return Byte(static_cast<uint8_t>(0xC0 + entry));
}

std::optional<std::string> TQZ_Commands::ScramblerCommand(int entry)
{
    if (entry < 0 || entry >= static_cast<int>(ScramblerBytes.size()))
        return std::nullopt;
    return Byte(ScramblerBytes[static_cast<size_t>(entry)]);
}

std::optional<TQZ_ChannelCommandRow> TQZ_Commands::ChannelRow(int entry)
{
    if (entry < 0 || entry >= ChannelEntries)
        return std::nullopt;
    return ChannelTable[static_cast<size_t>(entry)];
}

std::string TQZ_Commands::ChannelCommand(const TQZ_ChannelCommandRow& row)
{
    std::string bytes = Byte(row.First);
    if (row.Second != 0)
        bytes.push_back(static_cast<char>(row.Second));
    return bytes;
}
