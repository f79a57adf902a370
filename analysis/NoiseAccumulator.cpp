#include "analysis/NoiseAccumulator.h"

#include <cmath>

void TNoiseAccumulator::TOrder::Flush()
{
    S1.Add(P1);
    S2.Add(P2);
    S11.Add(P11);
    PairSum.Add(PPair);
    P1 = P2 = P11 = PPair = 0.0;
    Pending = 0;
}

TNoiseAccumulator::TOrder TNoiseAccumulator::TOrder::Settled() const
{
    TOrder o = *this;
    o.Flush();
    return o;
}

void TNoiseAccumulator::Clear()
{
    *this = TNoiseAccumulator{};
}

std::optional<double> TNoiseAccumulator::Lag1(int d) const
{
    const TOrder o = Orders_[static_cast<size_t>(d)].Settled();
    if (o.N < 3 || o.Pairs < 1)
        return std::nullopt;
    const double n = static_cast<double>(o.N);
    const double mean = o.S1.Value() / n;
    const double den = o.S2.Value() - n * mean * mean;
    if (!(den > 0.0))
        return std::nullopt;
    const double num = o.S11.Value() - mean * o.PairSum.Value() + static_cast<double>(o.Pairs) * mean * mean;
    return num / den;
}

std::optional<double> TNoiseAccumulator::Variance(int d) const
{
    const TOrder o = Orders_[static_cast<size_t>(d)].Settled();
    if (o.N < 2)
        return std::nullopt;
    const double n = static_cast<double>(o.N);
    const double mean = o.S1.Value() / n;
    return (o.S2.Value() - n * mean * mean) / (n - 1.0);
}

std::optional<double> TNoiseAccumulator::MeanSquare(int d) const
{
    const TOrder o = Orders_[static_cast<size_t>(d)].Settled();
    if (o.N < 1)
        return std::nullopt;
    const double n = static_cast<double>(o.N);
    // sum (u + c)^2 = S2 + 2 c S1 + n c^2
    return (o.S2.Value() + 2.0 * o.Shift * o.S1.Value() + n * o.Shift * o.Shift) / n;
}
