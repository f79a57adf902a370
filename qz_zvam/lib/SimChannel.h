#pragma once
// One input channel of the simulated counter: a phase in periods that
// advances at the nominal frequency plus a small offset, with random-walk
// frequency noise; the white phase noise is added to what is reported.

#include "Prng.h"

#include <cmath>
#include <cstdint>

namespace qzsim {

struct TSimChannel {
    int64_t nominalHz = 10'000'000;
    double offset = 0.0;      ///< fixed relative frequency offset
    double walk = 0.0;        ///< current random-walk part of the relative offset
    int64_t phaseWhole = 0;   ///< true phase at the end of the last gate
    double phaseFrac = 0.0;   ///< in [0, 1)
    double lastFracInc = 0.0; ///< phase advance beyond the nominal one over the last gate
    double noise = 0.0;       ///< white phase noise of the last reading
    double lastNoise = 0.0;   ///< ... and of the reading before

    /// Advances the phase over gateMs milliseconds and draws new noise.
    /// extraPeriods is added to the phase advance and extraNoise to the
    /// reading's noise (the power-law noise, in periods).
    void Advance(int64_t gateMs, double walkStep, double noiseSigma, TPrng& prng, double extraPeriods = 0.0,
                 double extraNoise = 0.0)
    {
        const int64_t wholeInc = nominalHz * gateMs / 1000;
        lastFracInc = static_cast<double>(nominalHz) * (offset + walk) * static_cast<double>(gateMs) * 1e-3 +
                      extraPeriods;
        phaseFrac += lastFracInc;
        const double carry = std::floor(phaseFrac);
        phaseWhole += wholeInc + static_cast<int64_t>(carry);
        phaseFrac -= carry;
        walk += walkStep * prng.Normal();
        lastNoise = noise;
        noise = noiseSigma * prng.Normal() + extraNoise;
    }

    /// Actual frequency in Hz.
    double Hz() const { return static_cast<double>(nominalHz) * (1.0 + offset + walk); }
};

} // namespace qzsim
