#pragma once
// Running sums over one decimated phase series (every m-th point) and its
// first three differences: what the noise identification needs, gathered one
// point at a time for the live view.

#include "analysis/CompensatedSum.h"
#include "analysis/NoiseStatistics.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

class TNoiseAccumulator final : public INoiseStatistics {
public:
    static constexpr int kOrders = 4; ///< phase, first, second and third differences

    /// Next decimated phase point; NaN for a missing one (differences across
    /// it are missing too).
    void Add(double x);
    void Clear();

    int64_t Count(int d) const override { return N_[static_cast<size_t>(d)]; }
    std::optional<double> Lag1(int d) const override;
    std::optional<double> Variance(int d) const override;
    std::optional<double> MeanSquare(int d) const override;

private:
    /// The totals of one order with the short run added.
    struct TSettled {
        double S1, S2, S11, PairSum;
    };
    TSettled Settled(int d) const;
    void AddEdge(double x);
    void Flush();

    template <typename T>
    using TPerOrder = std::array<T, kOrders>;
    static constexpr int kFlush = 64;

    // One entry per order, side by side, so that the four orders of a
    // point are added together. Each order is summed about its first value
    // (Shift), which keeps the sums small.
    TPerOrder<int64_t> N_{};
    TPerOrder<int64_t> Pairs_{};
    TPerOrder<double> Shift_{};
    TPerOrder<double> Last_{};                        ///< the order's last value, shifted
    TPerOrder<double> P1_{}, P2_{}, P11_{}, PPair_{}; ///< the current short run
    TPerOrder<TCompensatedSum> S1_{}, S2_{}, S11_{}, PairSum_{};
    TPerOrder<double> Prev_{}; ///< the last value handed to each order
    TPerOrder<bool> HasShift_{};
    TPerOrder<bool> LastValid_{};
    TPerOrder<bool> PrevValid_{};
    /// Every order's last value is valid (so each has its shift, and each
    /// difference the value before): a valid point takes the straight way.
    bool Steady_ = false;
    int Pending_ = 0; ///< points in the short run
};

// Inline: the live analysis calls it for every point of every series.
inline void TNoiseAccumulator::Add(double x)
{
    if (Steady_ && !std::isnan(x)) {
        const double v1 = x - Prev_[0];
        const double v2 = v1 - Prev_[1];
        const double v3 = v2 - Prev_[2];
        const TPerOrder<double> v = {x, v1, v2, v3};
        Prev_ = v;
        for (size_t d = 0; d < kOrders; ++d) {
            const double u = v[d] - Shift_[d];
            ++N_[d];
            ++Pairs_[d];
            P1_[d] += u;
            P2_[d] += u * u;
            P11_[d] += Last_[d] * u;
            PPair_[d] += Last_[d] + u;
            Last_[d] = u;
        }
    } else {
        AddEdge(x);
    }
    // Plain partial sums over a short run, then into the compensated totals.
    if (++Pending_ == kFlush)
        Flush();
}
