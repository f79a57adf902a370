#pragma once
// What the noise identification reads from one decimated phase series (every
// m-th point) and its differences. The live view gathers these point by
// point (TNoiseAccumulator); the batch engine computes them in passes over
// the record (TDecimatedStatistics). Orders: 0 the phase, 1 its first
// differences (m tau0 times the m-averaged frequencies), 2 and 3 the next.

#include <cstdint>
#include <optional>

class INoiseStatistics {
public:
    virtual ~INoiseStatistics() = default;
    /// Valid values in the series of differences of order D.
    virtual int64_t Count(int d) const = 0;
    /// Lag-1 autocorrelation of the order-D series; nullopt below three
    /// values or for a constant series.
    virtual std::optional<double> Lag1(int d) const = 0;
    /// Sample variance (n - 1) of the order-D series.
    virtual std::optional<double> Variance(int d) const = 0;
    /// Mean square of the order-D series (about zero, not about the mean).
    virtual std::optional<double> MeanSquare(int d) const = 0;
};
