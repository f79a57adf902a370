#pragma once
// What the sweeping graph shows and how its numbers become pixels and label
// texts. Pure arithmetic and text, so the pixel rules can be checked without
// drawing anything.

#include <string>

#include "base/CommonTypes.h"
#include "base/GraphQuantity.h"

/// Deflection in pixels above the centre line (100 pixels per division) for
/// one channel's values in one column. frequConv and nomFrequ are in Hz,
/// phaDiff in periods, scale the value per division. Not yet clamped.
double GraphDeflection(TGraphQuantity quantity, double scale, double phaDiff, double frequConv,
                       double nomFrequ);

/// Pixel row of a channel's point: the deflection clamped so that a channel
/// off the scale sits channel pixels inside the border, then rounded.
int GraphTraceRow(double deflection, int channel, int height);

/// Row of the centre line used for the unit labels: height / 2 rounded to even.
int GraphCentreRow(int height);

/// Whether a scale can be a value per division: positive and finite.
bool GraphScaleValid(double scale);

/// A scale as text with at least minDecimals decimals and as many more as it
/// needs (up to 12), so that 50.5 reads 50.5 and 0.002 reads 0.002.
std::string GraphScaleText(double scale, int minDecimals, const TFormatSettings& fmt);

/// Unit label texts at the left edge, in the program's byte encoding (Latin-1).
struct TGraphUnitLabels {
    std::string Zero;  ///< at the centre line
    std::string Plus;  ///< one division above it
    std::string Minus; ///< one division below it
};
TGraphUnitLabels GraphUnitLabels(TGraphQuantity quantity, double scale, const TFormatSettings& fmt);

/// Elapsed-time label of the grid line drawn after column x.
std::string GraphTimeLabel(int x, int intervalMs, const TFormatSettings& fmt);
