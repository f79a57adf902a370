#pragma once
// White frequency noise of a known level, for the cornered-hat tests.

#include <cstddef>
#include <random>
#include <vector>

namespace hattest {

/// Phase of white FM whose Allan deviation at tau0 = 1 s is level: the
/// fractional frequency of each second is normal with that deviation, and
/// the phase is its running sum (x[0] = 0).
inline std::vector<double> WhiteFmPhase(double level, size_t points, std::mt19937_64& rng)
{
    std::normal_distribution<double> normal(0.0, level);
    std::vector<double> x(points);
    double sum = 0.0;
    for (double& v : x) {
        v = sum;
        sum += normal(rng);
    }
    return x;
}

} // namespace hattest
