#pragma once
// Sizes and places of the digital-input window's two layouts, computed from
// the LED size and the measured size of the text "33". Vertical: one column
// of 32 LEDs per card, side by side, bit numbers at the left. Horizontal:
// one row per card, stacked, bit numbers on top.

#include <array>

#include "display/FDIState.h"

struct TFDIRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TFDIPoint {
    int X = 0, Y = 0;
};

struct TFDILayout {
    bool Vertical = true;
    int LedWidth = 0, LedHeight = 0;
    int ClientWidth = 0, ClientHeight = 0;
    std::array<TFDIRect, FDICards> Panels{};
    /// Place of LED bit B inside its card's panel (the same for every card).
    std::array<TFDIPoint, FDIBits> Leds{};
    /// Where the bit number B ("%2d") is drawn on the window's background.
    std::array<TFDIPoint, FDIBits> BitLabels{};

    /// LEDs lower than the text "33" grow to a square of its height.
    static int LedSize(int ledSize, int labelHeight);
    static TFDILayout Compute(bool vertical, int ledWidth, int ledHeight, int labelWidth, int labelHeight);
};
