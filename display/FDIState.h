#pragma once
// The LED rules of the digital-input window without the window: which
// colour each LED shows for the input bits of a graph column, what the
// mouse clicks do, and which card panels are visible. The states live in
// the program-wide LEDInactive and LEDWasHigh arrays.

#include "base/CounterLimits.h"
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct TProgramValues;

/// What an LED shows; the window maps these to its colours.
enum class TLedColour : uint8_t {
    Inactive, ///< switched off by the user: grey
    High,     ///< input high: red
    WasHigh,  ///< input low, high since last cleared: yellow
    Low,      ///< input low: lime green
};

/// The fixed colours as 0xRRGGBB; Inactive uses the system's scroll-bar colour.
inline constexpr uint32_t LedHighRgb = 0xFF0000;
inline constexpr uint32_t LedWasHighRgb = 0xFFFF00;
inline constexpr uint32_t LedLowRgb = 0x00FF00;

inline constexpr int FDICards = MaxCards;
inline constexpr int FDIBits = 32;

class TFDIState {
public:
    explicit TFDIState(TProgramValues& values);

    /// LED number 100 x card + bit, card 0..3, bit 0..31.
    static constexpr int LedNumber(int card, int bit) { return 100 * card + bit; }
    /// The LED number of a shape named "LED" + three digits; nullopt for any
    /// other name or a number that is no LED.
    static std::optional<int> LedNumberFromName(std::string_view name);

    /// Sets the 32 LEDs of card 1..4 from the input bits (bit 0 = LED bit 0)
    /// and returns their colours by bit. A card outside 1..4 changes nothing
    /// and returns nullopt.
    std::optional<std::array<TLedColour, FDIBits>> UpdateCard(int card, uint32_t bits);

    /// Left click: an active LED turns green and forgets that it was high.
    /// Returns the new colour, nullopt when nothing changes.
    std::optional<TLedColour> LeftClick(int ledNumber);
    /// Right click: toggles the LED between switched off (grey) and active (green).
    std::optional<TLedColour> RightClick(int ledNumber);

    /// "All on" / "All off": every LED of the four cards switched on (each
    /// forgetting that it was high) or off at once.
    void SetAllActive(bool active);

    /// The colour an LED shows now: switched off, or from the input bit of
    /// the last graph column drawn for its card and whether it was high
    /// since last cleared.
    TLedColour CurrentColour(int ledNumber) const;

    /// Highest card whose panel is visible: the smaller of the last
    /// reported card and the cards the "Bits" menu allows; -1 shows none.
    static int HighestVisibleCard(int lastCard, int cardsShown);

private:
    static bool IsLed(int ledNumber);

    TProgramValues& values_;
    /// Input bits of the last column per card; none before the first.
    std::array<std::optional<uint32_t>, FDICards> lastBits_{};
};
