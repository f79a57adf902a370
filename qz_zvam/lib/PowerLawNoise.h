#pragma once
// Power-law noise of one simulated oscillator: white and flicker phase noise,
// white, flicker and random-walk frequency noise, each set by the Allan
// deviation it contributes at tau = 1 s, generated one gate at a time.
//
// The discrete model is Kasdin and Walter's: white noise filtered by
// (1 - B)^(-alpha/2) on the phase, B the one-gate delay. Whole exponents need
// no filter (white, or a running sum); the flicker filter (1 - B)^(-1/2) is
// an infinite impulse response, and a truncated FIR of it costs a multiply per
// sample per tau decade squared. We use its Stieltjes form instead,
//   (1 - B)^(-1/2) = (1/pi) * integral over t in (0, 1) of t^(-1/2) (1 - t)^(-1/2) / (1 - t B) dt,
// a continuous sum of first-order sections. The trapezoidal rule in
// u = ln(t / (1 - t)) turns it into a few first-order sections with
// geometrically spaced poles that all take the same white sample, so a
// flicker sample costs one multiply-add per section; the impulse response
// stays within about 1 % of Kasdin's coefficients for seven decades of lag.

#include "Prng.h"

#include <array>
#include <cstdint>

namespace qzsim {

/// The five power-law types by their exponent alpha of S_y(f) ~ f^alpha:
/// 2, 1, 0, -1, -2 in this order.
enum class ENoiseType { WhitePm, FlickerPm, WhiteFm, FlickerFm, RandomWalkFm };
inline constexpr int NoiseTypeCount = 5;
constexpr int NoiseAlpha(ENoiseType type)
{
    return 2 - static_cast<int>(type);
}

/// Allan deviation at tau = 1 s of each type (index: ENoiseType); 0 = off.
using TNoiseLevels = std::array<double, NoiseTypeCount>;

/// A unit flicker sequence: (1 - B)^(-1/2) applied to the white samples given
/// to Step, as a sum of first-order sections. Starts at rest.
class TFlickerFilter {
public:
    static constexpr int Sections = 20;

    /// The next sample for the white sample w.
    double Step(double w);

    /// The sample n steps on, with one white sample standing for the n
    /// innovations: each section keeps its exact decay and variance, the
    /// correlation between sections is approximate. For skipped reports only.
    double Jump(int64_t n, double w);

    /// Allan variance at averaging factor m (unit sample interval) of the
    /// stationary sequence when it is taken as phase (x = sequence), and when
    /// it is taken as the fractional frequency of each interval.
    static double PhaseAllanVariance(int64_t m);
    static double FrequencyAllanVariance(int64_t m);
    /// The flat Allan variance the frequency sequence reaches from about 4
    /// samples of averaging on: the floor of flicker FM.
    static double FlatFrequencyAllanVariance();

    /// The impulse response at lag k >= 0 (Kasdin's h_k = Gamma(k + 1/2) / (Gamma(1/2) k!) in the ideal
    /// filter).
    static double ImpulseResponse(int64_t k);

private:
    std::array<double, Sections> state_{};
};

class TPowerLawNoise {
public:
    /// Levels in Allan deviation at 1 s; seed makes the noise reproducible.
    TPowerLawNoise(const TNoiseLevels& levels, uint64_t seed);

    /// Sets the gate (the sample interval) in seconds. Every type keeps its
    /// ADEV at tau = 1 s; see the conventions of the phase types in the
    /// source. The flicker states carry over.
    void SetInterval(double tau0);
    double Interval() const { return tau0_; }

    /// Moves on by steps gates (more than one after reports were lost).
    void Advance(int64_t steps = 1);

    /// Time error in seconds of the phase types at the current reading.
    double PhaseNoise() const { return phase_; }
    /// Time error in seconds the frequency types added over the last Advance.
    double FrequencyStep() const { return frequencyStep_; }

    const TNoiseLevels& Levels() const { return levels_; }

private:
    TNoiseLevels levels_;
    TPrng prng_;
    double tau0_ = 0.0;
    // Scale of each type at the current gate.
    double whitePm_ = 0.0;   ///< s per unit white sample
    double flickerPm_ = 0.0; ///< s per unit flicker sample
    double whiteFm_ = 0.0;   ///< s of time error per gate per unit white sample
    double flickerFm_ = 0.0; ///< fractional frequency per unit flicker sample
    double walkRate_ = 0.0;  ///< random-walk FM diffusion, (fractional frequency)^2 per s
    double walkStep_ = 0.0;  ///< its standard deviation of the frequency step over one gate
    TFlickerFilter flickerPmFilter_;
    TFlickerFilter flickerFmFilter_;
    double walkFrequency_ = 0.0; ///< current random-walk part of the fractional frequency
    double phase_ = 0.0;
    double frequencyStep_ = 0.0;
};

} // namespace qzsim
