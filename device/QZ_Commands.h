#pragma once
// The counter's command set: which bytes each control of the main window
// sends. Pure table look-ups, so the window handlers stay thin and tests can
// check every byte without a window.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// One row of the channel table: first byte, second byte (0 = none) and the
/// text written to the debug log.
struct TQZ_ChannelCommandRow {
    uint8_t First;
    uint8_t Second;
    std::string_view LogText;
};

class TQZ_Commands {
public:
    static constexpr uint8_t ReCenter = 0x0A;
    static constexpr uint8_t SyncEnable = 0x0F;
    static constexpr uint8_t ClearBuffer = 0x80;
    static constexpr uint8_t Version = 0x81;

    static constexpr int IntervalEntries = 14;
    static constexpr int ModeEntries = 7;
    static constexpr int ChannelEntries = 25;

    /// Items of the interval, mode, scrambler and channels boxes, in list order.
    static const std::array<std::string_view, IntervalEntries> IntervalItems;
    static const std::array<std::string_view, ModeEntries> ModeItems;
    static const std::array<std::string_view, 3> ScramblerItems;
    static const std::array<std::string_view, ChannelEntries> ChannelItems;
    /// Entry the scrambler box holds only while the device reports value 3.
    static constexpr std::string_view ScramblerFixedItem = "fixed";

    /// $A0 + entry for entries 0..13, else nothing.
    static std::optional<std::string> IntervalCommand(int entry);
    /// $C0 + entry for entries 0..6, else nothing.
    static std::optional<std::string> ModeCommand(int entry);
    /// $50, $5E or $5F for the entries "   Off", " Auto", "  Trim"; nothing
    /// for any other entry (the transient "fixed" one).
    static std::optional<std::string> ScramblerCommand(int entry);
    /// The row of the channel table for entries 0..24, else nothing.
    static std::optional<TQZ_ChannelCommandRow> ChannelRow(int entry);
    /// The command bytes of a channel row (the second byte only when not 0).
    static std::string ChannelCommand(const TQZ_ChannelCommandRow& row);
    /// A one-byte command as a byte string.
    static std::string Byte(uint8_t value) { return std::string(1, static_cast<char>(value)); }
};
