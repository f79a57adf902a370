#include "analysis/ModifiedTotalVariance.h"

double ModifiedTotalVariance(const TTermSum& Sum, int64_t M, double Tau0)
{
    const double tau = static_cast<double>(M) * Tau0;
    return Sum.SumSquares / (2.0 * tau * tau * static_cast<double>(Sum.Terms));
}

double TimeTotalVariance(const TTermSum& Sum, int64_t M, double Tau0)
{
    const double tau = static_cast<double>(M) * Tau0;
    return tau * tau / 3.0 * ModifiedTotalVariance(Sum, M, Tau0);
}
