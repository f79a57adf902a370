#include "analysis/PhaseTimeError.h"

#include <cmath>

int64_t PhaseWrapTurns(const TSplitValue& rawStep, double expectedPeriods)
{
    const double turns =
        std::nearbyint((expectedPeriods - AsDouble(rawStep)) / static_cast<double>(PhaseFieldModulus));
    // A step beyond a million turns is no wrap but nonsense; the caller's
    // checks of the advance report it.
    if (!(std::fabs(turns) < 1e6))
        return 0;
    return static_cast<int64_t>(turns);
}

TPhaseTimeError::TPhaseTimeError(double nominalHz, double tau0) : nominal_(nominalHz)
{
    const double ms = std::nearbyint(tau0 * 1000.0);
    if (ms >= 1.0 && ms < 9.0e15 && std::fabs(tau0 * 1000.0 - ms) <= 1e-9 * ms) {
        // f ms / 1000: the product is exact as two doubles, and the division
        // by 1000 keeps its remainder, so the advance is exact to ~1e-32.
        const double p = nominalHz * ms;
        const double pErr = std::fma(nominalHz, ms, -p);
        const double q = p / 1000.0;
        const double r = std::fma(-q, 1000.0, p);
        advanceHi_ = q;
        advanceLo_ = (r + pErr) / 1000.0;
    } else {
        advanceHi_ = nominalHz * tau0;
        advanceLo_ = std::fma(nominalHz, tau0, -advanceHi_);
    }
}

double TPhaseTimeError::TimeError(int64_t count, const TSplitValue& phase) const
{
    // Count advances: c (hi + lo) = p + e + c lo exactly to a few 1e-32 of it.
    const double c = static_cast<double>(count);
    const double p = c * advanceHi_;
    const double e = std::fma(c, advanceHi_, -p);
    const double pWhole = std::floor(p);
    if (!(std::fabs(pWhole) < 9.0e18))
        return std::nan(""); // beyond any count the phase field can hold
    const auto whole = static_cast<int64_t>(static_cast<uint64_t>(phase.Int) -
                                            static_cast<uint64_t>(static_cast<int64_t>(pWhole)));
    // Whole periods cancel exactly; the fractions are all below a few periods.
    const double frac = (phase.Frac - (p - pWhole)) - (e + c * advanceLo_);
    return (static_cast<double>(whole) + frac) / nominal_;
}
