#pragma once
// Pixel reading helpers of the graph tests.

#include <QImage>

#include <cstdint>

namespace graphtest {

constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Black = 0x000000;
constexpr uint32_t Silver = 0xC0C0C0;

inline uint32_t Pixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

/// Number of pixels of a colour in a rectangle (right and bottom included).
inline int CountColour(const QImage& image, uint32_t rgb, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (Pixel(image, x, y) == rgb)
                ++n;
    return n;
}

/// Number of pixels of a colour in the whole image.
inline int CountColour(const QImage& image, uint32_t rgb)
{
    return CountColour(image, rgb, 0, 0, image.width() - 1, image.height() - 1);
}

} // namespace graphtest
