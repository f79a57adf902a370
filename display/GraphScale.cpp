#include "display/GraphScale.h"

#include <cmath>

double GraphDeflection(TGraphQuantity quantity, double scale, double phaDiff, double frequConv,
                       double nomFrequ)
{
    switch (quantity) {
    case TGraphQuantity::PhaDiff:
        // periods / Hz * 1E12 gives ps; / (ps per division) * 100 pixels per division
        if (frequConv == 0)
            return 0;
        return phaDiff * (1e7 / frequConv) * (1e7 / scale);
    case TGraphQuantity::RelFre:
        // the channel has no nominal frequency yet: keep it on the centre line
        if (nomFrequ == 0)
            return 0;
        return (frequConv - nomFrequ) / nomFrequ * 1e14 / scale;
    case TGraphQuantity::AbsFre:
        return (frequConv - nomFrequ) * 1e8 / scale;
    }
    return 0;
}

int GraphTraceRow(double deflection, int channel, int height)
{
    const double half = height * 0.5;
    const double limit = half - channel;
    double v = deflection;
    // A value that is no number at all (0/0 from a zero scale) is shown on
    // the centre line instead of ending up as an undefined pixel row.
    if (std::isnan(v))
        v = 0;
    if (v > limit)
        v = limit;
    if (v < -limit)
        v = -limit;
    // nearbyint rounds halves to even, as the row rule has always done
    return static_cast<int>(std::nearbyint(half - v));
}

int GraphCentreRow(int height)
{
    return static_cast<int>(std::nearbyint(height * 0.5));
}

TGraphUnitLabels GraphUnitLabels(TGraphQuantity quantity, double scale, const TFormatSettings& fmt)
{
    // Whole number, halves away from zero.
    const std::string s = FormatFixed(std::round(scale), 0, fmt);
    const std::string minus = "-" + s;
    switch (quantity) {
    case TGraphQuantity::PhaDiff:
        return {"   0ps   ", s + "ps   ", minus + "ps   "};
    case TGraphQuantity::RelFre:
        return {"   0   ", s + "E-12   ", minus + "E-12   "};
    case TGraphQuantity::AbsFre:
        break;
    }
    return {"   0   ", s + "\xB5Hz   ", minus + "\xB5Hz   "};
}

std::string GraphTimeLabel(int x, int intervalMs, const TFormatSettings& fmt)
{
    const double seconds = (x + 1.0) * intervalMs / 1000.0;
    if (intervalMs >= 10)
        return FormatFixed(std::nearbyint(seconds), 0, fmt) + "s";
    return FormatGrouped2(seconds, fmt) + "s";
}
