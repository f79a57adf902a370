/*
 * Scales a TTermSum into modified total variance and then time total variance, multiplying by
 * tau^2/3, with tau = m tau0.
 */
#include "analysis/ModifiedTotalVariance.h"

double ModifiedTotalVariance(const TTermSum& sum, int64_t m, double tau0)
{
    const double tau = static_cast<double>(m) * tau0;
    return sum.SumSquares / (2.0 * tau * tau * static_cast<double>(sum.Terms));
}

double TimeTotalVariance(const TTermSum& sum, int64_t m, double tau0)
{
    const double tau = static_cast<double>(m) * tau0;
    return tau * tau / 3.0 * ModifiedTotalVariance(sum, m, tau0);
}
