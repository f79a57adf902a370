#include "display/FDILayout.h"

int TFDILayout::LedSize(int ledSize, int labelHeight)
{
    return ledSize < labelHeight ? labelHeight : ledSize;
}

TFDILayout TFDILayout::Compute(bool vertical, int w, int h, int labelWidth, int labelHeight)
{
    TFDILayout l;
    l.Vertical = vertical;
    l.LedWidth = w;
    l.LedHeight = h;
    if (vertical) {
        l.ClientHeight = (h + 4) * FDIBits + 4;
        const int panelWidth = w + 8;
        l.ClientWidth = labelWidth + 8 + FDICards * panelWidth + labelWidth;
        int left = labelWidth + 8;
        for (auto& p : l.Panels) {
            p = {left, 0, panelWidth, l.ClientHeight};
            left += panelWidth;
        }
        for (int b = 0; b < FDIBits; ++b) {
            l.BitLabels[static_cast<size_t>(b)] = {4, b * (h + 4) + 4};
            l.Leds[static_cast<size_t>(b)] = {4, b * (h + 4) + 4};
        }
    } else {
        l.ClientWidth = (w + 4) * FDIBits + 4;
        const int panelHeight = h + 8;
        l.ClientHeight = labelHeight + 8 + FDICards * panelHeight;
        int top = labelHeight + 8;
        for (auto& p : l.Panels) {
            p = {0, top, l.ClientWidth, panelHeight};
            top += panelHeight;
        }
        for (int b = 0; b < FDIBits; ++b) {
            l.BitLabels[static_cast<size_t>(b)] = {b * (w + 4) + 4, 4};
            l.Leds[static_cast<size_t>(b)] = {b * (w + 4) + 4, 4};
        }
    }
    return l;
}
