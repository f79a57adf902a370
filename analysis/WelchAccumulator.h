#pragma once
// Welch's averaged periodogram of a phase record, one segment at a time: each
// segment loses its straight line, is weighted by a Hann window and transformed, and
// its periodogram is added to the sum. The batch spectrum of a record and the
// live one of a running channel both feed segments here, so they agree.

#include "analysis/RealFft.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

/// An averaged one-sided spectrum on the transform's own bins: S_x(k df) for
/// k = 0 .. SegmentLength / 2, in s^2/Hz.
struct TLinearSpectrum {
    int64_t SegmentLength = 0;
    double Tau0 = 1.0;
    /// Bin spacing 1 / (SegmentLength tau0) in Hz.
    double Df = 0.0;
    std::vector<double> Sx;
    /// Segments averaged.
    int64_t Averages = 0;
    /// Segments left out because they held a missing point.
    int64_t Skipped = 0;
};

class TWelchAccumulator {
public:
    /// Segments of Length points (even, at least 8) at spacing Tau0 seconds.
    TWelchAccumulator(int64_t length, double tau0);
    /// An empty accumulator of Other's length and spacing that shares its
    /// plan and window (for the threads of one spectrum).
    struct TSibling {};
    TWelchAccumulator(const TWelchAccumulator& other, TSibling);

    int64_t Length() const { return fft_->Length(); }
    /// Adds the periodogram of one segment of Length() points (no NaN).
    void AddSegment(std::span<const double> x);
    /// Adds the sums of another accumulator of the same length and spacing.
    void Merge(const TWelchAccumulator& other);
    void Clear();
    int64_t Averages() const { return count_; }
    /// Bytes held (window, buffers and sums).
    size_t MemoryBytes() const;

    /// The average so far (all zeros before the first segment).
    TLinearSpectrum Spectrum() const;

private:
    struct TShape {
        std::vector<double> Window;
        std::vector<double> Ramp;       // n - centre
        std::vector<double> RampWindow; // (n - centre) times the window
        double WindowPower = 0.0;       // sum of the window's squares
        double RampPower = 0.0;         // sum of (n - centre)^2 over a segment
    };
    std::shared_ptr<const TRealFft> fft_;
    double tau0_;
    std::shared_ptr<const TShape> shape_;
    TRealFft::TRealBuffer in_;
    TRealFft::TComplexBuffer out_;
    std::vector<double> sum_; // sum of |X_k|^2 over the segments
    int64_t count_ = 0;
};
