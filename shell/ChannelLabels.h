#pragma once
// Where the channel labels sit in the "Graph" group box and how a label or
// the connection field is coloured: the readability rule decides between
// white bold text on dark colours and black text on light ones.

#include <cstdint>

struct TLabelStyle {
    uint32_t Background; ///< 0xRRGGBB
    uint32_t Text;       ///< 0xRRGGBB
    bool Bold;
};

struct TLabelPlace {
    int Left;
    int Top;
};

class TChannelLabels {
public:
    static constexpr int Width = 37;
    static constexpr int Height = 13;

    /// Position of LabelCh<channel> (0..24) inside the "Graph" group box.
    static constexpr TLabelPlace Place(int channel)
    {
        if (channel <= 0)
            return {12, 25};
        return {56 + 44 * ((channel - 1) / 4), 25 + 16 * ((channel - 1) % 4)};
    }
    /// Enabled channel: its colour, bold text, white on dark colours.
    static TLabelStyle On(uint32_t colour, uint32_t desktopColour);
    /// Disabled channel: silver background, gray normal text.
    static TLabelStyle Off();
    /// The connection field: white bold text on dark colours, black otherwise.
    static TLabelStyle Edit(uint32_t colour, uint32_t desktopColour);
};
