#pragma once
// Values the whole program shares with the main window: the counter's gate
// interval, the graph trace switches, the constant channel colours, the LED
// states of the digital inputs and the program-wide number format. All of
// them live on the GUI thread.

#include "base/CounterLimits.h"
#include <array>
#include <cstdint>

#include "base/CommonTypes.h"

/// LED numbers are 100 x card + bit, card 0..3, bit 0..31.
inline constexpr int LEDCount = 332;

/// Constant channel colours as 0xRRGGBB, index 0..24.
inline constexpr std::array<uint32_t, MaxChannels + 1> ChannelColour = {
    0x000000, 0x000000, 0x008000, 0x0000FF, 0xFF0000, 0x808080, 0x808000, 0xFF00FF, 0x800000,
    0x800080, 0x00FF00, 0xFFFF00, 0x00FFFF, 0xFFFFFF, 0xC0DCC0, 0xA6CAF0, 0xA0A0A4, 0x804000,
    0x00C000, 0xFFFF80, 0x008080, 0x000080, 0xFFFBF0, 0xFF8000, 0xFF0080};

/// The dark colours of the readability rule (white text on them).
inline constexpr std::array<uint32_t, 9> DarkColours = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                                        0x800080, 0x008080, 0x808080, 0x0000FF};

/// True for a colour on which labels use white text. desktopColour is the
/// system's desktop background colour, which also counts as dark.
constexpr bool IsDarkColour(uint32_t rgb, uint32_t desktopColour = 0x000000)
{
    if (rgb == desktopColour)
        return true;
    for (uint32_t c : DarkColours)
        if (c == rgb)
            return true;
    return false;
}

struct TProgramValues {
    /// Gate interval in ms as last reported by the counter.
    int IntervalMs = 1000;
    /// Graph trace switches, index 0..24.
    std::array<bool, MaxChannels + 1> ChannelEnabled{};
    /// LED states by LED number (100 x card + bit).
    std::array<bool, LEDCount> LEDInactive{};
    std::array<bool, LEDCount> LEDWasHigh{};
    /// Highest card the LED window shows, and the number of cards the
    /// counter reports minus one (-1: none reported, no panel shown).
    int FDICardsShown = 3;
    int FDILastCard = -1;
    /// The program-wide number format; the user chooses its decimal separator.
    TFormatSettings NumberFormat = SystemFormatSettings();

    TProgramValues()
    {
        ChannelEnabled.fill(true);
        LEDInactive.fill(true);
    }
};

/// The one set of program-wide values (GUI thread only).
extern TProgramValues ProgramValues;
