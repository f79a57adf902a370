/*
 * Keeps running sums for four orders, the decimated phase and its first three differences: count,
 * sum and sum of squares about a shift, lag-1 products and neighbour sums. Add takes the straight
 * path when Steady_ holds; otherwise AddEdge handles starts and gaps. Flush folds each
 * kFlush-point plain run into the compensated totals, and the statistics add the unflushed run
 * through Settled.
 */
#include "analysis/NoiseAccumulator.h"

#include <algorithm>
#include <cmath>

void TNoiseAccumulator::AddEdge(double x)
{
    // The order-D value is valid when the point and the D points before it are.
    double v = x;
    bool valid = !std::isnan(x);
    for (size_t d = 0; d < kOrders; ++d) {
        if (valid) {
            // The first valid value becomes the shift; MeanSquare adds it back.
            if (!HasShift_[d]) {
                Shift_[d] = v;
                HasShift_[d] = true;
            }
            const double u = v - Shift_[d];
            ++N_[d];
            P1_[d] += u;
            P2_[d] += u * u;
            // A pair counts only if the previous value of that order was valid, so lag products
            // never cross a gap.
            if (LastValid_[d]) {
                ++Pairs_[d];
                P11_[d] += Last_[d] * u;
                PPair_[d] += Last_[d] + u;
            }
            Last_[d] = u;
        }
        // An invalid value clears this flag, so the next valid one starts no pair.
        LastValid_[d] = valid;
        const double next = v - Prev_[d];
        const bool nextValid = valid && PrevValid_[d];
        Prev_[d] = v;
        PrevValid_[d] = valid;
        v = next;
        valid = nextValid;
    }
    Steady_ = std::all_of(LastValid_.begin(), LastValid_.end(), [](bool b) { return b; });
}

void TNoiseAccumulator::Flush()
{
    for (size_t d = 0; d < kOrders; ++d) {
        S1_[d].Add(P1_[d]);
        S2_[d].Add(P2_[d]);
        S11_[d].Add(P11_[d]);
        PairSum_[d].Add(PPair_[d]);
        P1_[d] = P2_[d] = P11_[d] = PPair_[d] = 0.0;
    }
    Pending_ = 0;
}

TNoiseAccumulator::TSettled TNoiseAccumulator::Settled(int d) const
{
    const auto D = static_cast<size_t>(d);
    // The totals are taken by copy, so the method stays const.
    const auto total = [](TCompensatedSum s, double run) {
        s.Add(run);
        return s.Value();
    };
    return {total(S1_[D], P1_[D]), total(S2_[D], P2_[D]), total(S11_[D], P11_[D]),
            total(PairSum_[D], PPair_[D])};
}

void TNoiseAccumulator::Clear()
{
    *this = TNoiseAccumulator{};
}

std::optional<double> TNoiseAccumulator::Lag1(int d) const
{
    const auto D = static_cast<size_t>(d);
    if (N_[D] < 3 || Pairs_[D] < 1)
        return std::nullopt;
    const TSettled s = Settled(d);
    const double n = static_cast<double>(N_[D]);
    const double mean = s.S1 / n;
    const double den = s.S2 - n * mean * mean;
    // Zero when every value is equal; no ratio is then returned.
    if (!(den > 0.0))
        return std::nullopt;
    // Sum over pairs of (a-mean)(b-mean) expands to S11 - mean*PairSum + pairs*mean^2, using the
    // mean over all points.
    const double num = s.S11 - mean * s.PairSum + static_cast<double>(Pairs_[D]) * mean * mean;
    return num / den;
}

std::optional<double> TNoiseAccumulator::Variance(int d) const
{
    const auto D = static_cast<size_t>(d);
    if (N_[D] < 2)
        return std::nullopt;
    const TSettled s = Settled(d);
    const double n = static_cast<double>(N_[D]);
    const double mean = s.S1 / n;
    return (s.S2 - n * mean * mean) / (n - 1.0);
}

std::optional<double> TNoiseAccumulator::MeanSquare(int d) const
{
    const auto D = static_cast<size_t>(d);
    if (N_[D] < 1)
        return std::nullopt;
    const TSettled s = Settled(d);
    const double n = static_cast<double>(N_[D]);
    // The sums hold u = value - c.
    const double c = Shift_[D];
    // sum (u + c)^2 = S2 + 2 c S1 + n c^2
    return (s.S2 + 2.0 * c * s.S1 + n * c * c) / n;
}
