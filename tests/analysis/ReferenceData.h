#pragma once
// The published test sets of NIST SP 1065 (Riley, Handbook of Frequency
// Stability Analysis, section 12) and the phase file Stable32 ships with.

#include "analysis/StabilityTypes.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace reference {

/// The NBS 9-point fractional-frequency set (NBS Monograph 140, Annex 8.E).
inline std::vector<double> Nbs9Frequency()
{
    return {892, 809, 823, 798, 671, 644, 883, 903, 677};
}

/// The 1000-point frequency set: n(i+1) = 16807 n(i) mod 2147483647 from
/// n(0) = 1234567890, y(i) = n(i) / 2147483647.
inline std::vector<double> Thousand()
{
    std::vector<double> y;
    int64_t n = 1234567890;
    for (int i = 0; i < 1000; ++i) {
        y.push_back(static_cast<double>(n) / 2147483647.0);
        n = (16807 * n) % 2147483647;
    }
    return y;
}

/// Stable32's PHASE.DAT: the 1000-point set integrated to phase with its mean
/// frequency removed, x(0) = 0, x(i+1) = x(i) + y(i) - mean(y), tau0 = 1 s.
inline TPhaseData StablePhaseFile()
{
    const std::vector<double> y = Thousand();
    double mean = 0.0;
    for (double v : y)
        mean += v;
    mean /= static_cast<double>(y.size());
    TPhaseData d;
    d.Tau0 = 1.0;
    d.X.push_back(0.0);
    for (double v : y)
        d.X.push_back(d.X.back() + (v - mean));
    return d;
}

/// How far Value lies from Published in units of its last printed digit
/// (Published printed to Digits significant digits).
inline double PrintedUnits(double value, double published, int digits)
{
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(published))) - (digits - 1));
    return std::fabs(value - published) / unit;
}

/// True when Value rounds to Published at Digits significant digits (the
/// difference is within half a unit of the last printed digit).
inline bool MatchesPrinted(double value, double published, int digits)
{
    return PrintedUnits(value, published, digits) <= 0.5 * (1.0 + 1e-9);
}

} // namespace reference
