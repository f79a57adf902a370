#pragma once
// The noise identification's statistics of a whole record, decimated by m:
// each order is computed on first use in one pass over the record, about its
// first value, the sums kept in blocks with a compensated total.

#include "analysis/NoiseStatistics.h"

#include <array>
#include <span>
#include <vector>

class TDecimatedStatistics final : public INoiseStatistics {
public:
    /// Statistics of X[0], X[M], X[2M], ...; NaN marks a missing point.
    /// Complete says that X holds no NaN, which allows the faster sweep.
    TDecimatedStatistics(std::span<const double> x, int64_t m, bool complete);

    int64_t Count(int d) const override { return Order(d).N; }
    std::optional<double> Lag1(int d) const override;
    std::optional<double> Variance(int d) const override;
    std::optional<double> MeanSquare(int d) const override;

    /// Statistics for each factor in Ms. On a complete record the factors up
    /// to kShortFactor get orders 0 and 1 in one shared pass: decimated by
    /// so little, each would otherwise read the whole record from memory.
    static std::vector<TDecimatedStatistics> ForFactors(std::span<const double> x,
                                                        std::span<const int64_t> ms, bool complete);
    static constexpr int64_t kShortFactor = 16;

    struct TOrder {
        bool Done = false;
        int64_t N = 0;
        double Mean = 0.0;
        double SumSquares = 0.0; ///< about the mean
        double LagProducts = 0.0;
    };

private:
    const TOrder& Order(int d) const;

    std::span<const double> X_;
    int64_t M_;
    bool Complete_;
    mutable std::array<TOrder, 4> Orders_{};
};
