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

    int64_t Count(int d) const override { return Orders_[static_cast<size_t>(d)].N; }
    std::optional<double> Lag1(int d) const override;
    std::optional<double> Variance(int d) const override;
    std::optional<double> MeanSquare(int d) const override;

private:
    struct TOrder {
        static constexpr int kFlush = 64;
        int64_t N = 0;
        int64_t Pairs = 0;
        bool HasShift = false;
        double Shift = 0.0; ///< the first value, subtracted from all to keep the sums small
        double Last = 0.0;
        bool LastValid = false;
        int Pending = 0;
        double P1 = 0.0, P2 = 0.0, P11 = 0.0, PPair = 0.0; ///< the current short run
        TCompensatedSum S1, S2, S11, PairSum;
        void Push(double z);
        void Flush();
        /// A copy with the short run moved into the totals.
        TOrder Settled() const;
    };
    std::array<TOrder, kOrders> Orders_{};
    std::array<double, kOrders> Prev_{};
    std::array<bool, kOrders> PrevValid_{};
};

// Inline: the live analysis calls it for every point of every series.
inline void TNoiseAccumulator::TOrder::Push(double z)
{
    if (std::isnan(z)) {
        LastValid = false;
        return;
    }
    if (!HasShift) {
        Shift = z;
        HasShift = true;
    }
    const double u = z - Shift;
    ++N;
    P1 += u;
    P2 += u * u;
    if (LastValid) {
        ++Pairs;
        P11 += Last * u;
        PPair += Last + u;
    }
    Last = u;
    LastValid = true;
    // Plain partial sums over a short run, then into the compensated totals.
    if (++Pending == kFlush)
        Flush();
}

inline void TNoiseAccumulator::Add(double x)
{
    double v = x;
    bool valid = !std::isnan(x);
    for (size_t d = 0; d < kOrders; ++d) {
        Orders_[d].Push(valid ? v : NAN);
        const double next = v - Prev_[d];
        const bool nextValid = valid && PrevValid_[d];
        Prev_[d] = v;
        PrevValid_[d] = valid;
        v = next;
        valid = nextValid;
    }
}
