/*
 * Turns a phase series into fractional frequency, sums squares over its reflected subsequences,
 * and scales a sum into Htotvar. The constructor initialises the members in declaration order, so
 * Y_ is filled before Frequency_ and Sums_ are built after it.
 */
#include "analysis/HadamardTotalVariance.h"

#include <cmath>

namespace {

std::vector<double> FrequencyOf(const TPhaseSeries& phase, double tau0)
{
    const auto x = phase.X();
    // An empty phase series gives no frequency values instead of a wrapped size.
    std::vector<double> y(x.size() > 0 ? x.size() - 1 : 0);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = (x[i + 1] - x[i]) / tau0; // NaN on either side makes a gap
    return y;
}

} // namespace

THadamardTotal::THadamardTotal(const TPhaseSeries& phase, double tau0)
    : Y_(FrequencyOf(phase, tau0)), Frequency_(Y_), Sums_(Frequency_)
{
}

TTermSum THadamardTotal::Squares(int64_t m) const
{
    return Sums_.Squares(m);
}

double HadamardTotalVariance(const TTermSum& sum)
{
    return sum.SumSquares / (6.0 * static_cast<double>(sum.Terms));
}

double HadamardTotalBiasFactor(int alpha)
{
    switch (alpha) {
    case 0:
        // Each case divides by 1 + a; for flicker FM (alpha -1) that is 1 / 0.851, about 1.175.
        return 1.0 / (1.0 - 0.005);
    case -1:
        return 1.0 / (1.0 - 0.149);
    case -2:
        return 1.0 / (1.0 - 0.229);
    default:
        return 1.0;
    }
}
