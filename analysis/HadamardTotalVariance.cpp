#include "analysis/HadamardTotalVariance.h"

#include <cmath>

namespace {

std::vector<double> FrequencyOf(const TPhaseSeries& Phase, double Tau0)
{
    const auto x = Phase.X();
    std::vector<double> y(x.size() > 0 ? x.size() - 1 : 0);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = (x[i + 1] - x[i]) / Tau0; // NaN on either side makes a gap
    return y;
}

} // namespace

THadamardTotal::THadamardTotal(const TPhaseSeries& Phase, double Tau0)
    : Y_(FrequencyOf(Phase, Tau0)), Frequency_(Y_), Sums_(Frequency_)
{
}

TTermSum THadamardTotal::Squares(int64_t M) const
{
    return Sums_.Squares(M);
}

double HadamardTotalVariance(const TTermSum& Sum)
{
    return Sum.SumSquares / (6.0 * static_cast<double>(Sum.Terms));
}

double HadamardTotalBiasFactor(int Alpha)
{
    switch (Alpha) {
    case 0:
        return 1.0 / (1.0 - 0.005);
    case -1:
        return 1.0 / (1.0 - 0.149);
    case -2:
        return 1.0 / (1.0 - 0.229);
    default:
        return 1.0;
    }
}
