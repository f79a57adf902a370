#include "analysis/WelchAccumulator.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

TWelchAccumulator::TWelchAccumulator(int64_t length, double tau0)
    : fft_(std::make_shared<const TRealFft>(length)), tau0_(tau0), in_(fft_->AllocateInput()),
      out_(fft_->AllocateOutput()), sum_(static_cast<size_t>(fft_->Bins()), 0.0)
{
    if (length < 8 || length % 2 != 0)
        throw std::invalid_argument("segment length must be even and at least 8");
    if (!(tau0 > 0) || !std::isfinite(tau0))
        throw std::invalid_argument("tau0 must be positive");
    // The periodic Hann window: its overlap at half a segment sums to a
    // constant, so 50 % overlap weighs every point of the record alike.
    // Symmetric about the middle, so half of it is computed.
    auto shape = std::make_shared<TShape>();
    shape->Window.resize(static_cast<size_t>(length));
    const double step = 2.0 * std::numbers::pi / static_cast<double>(length);
    for (int64_t n = 0; n <= length / 2; ++n) {
        const double w = 0.5 - 0.5 * std::cos(step * static_cast<double>(n));
        shape->Window[static_cast<size_t>(n)] = w;
        shape->Window[static_cast<size_t>((length - n) % length)] = w;
    }
    const double centre = 0.5 * static_cast<double>(length - 1);
    shape->Ramp.resize(static_cast<size_t>(length));
    shape->RampWindow.resize(static_cast<size_t>(length));
    for (int64_t n = 0; n < length; ++n) {
        const auto i = static_cast<size_t>(n);
        const double w = shape->Window[i];
        const double t = static_cast<double>(n) - centre;
        shape->Ramp[i] = t;
        shape->RampWindow[i] = t * w;
        shape->WindowPower += w * w;
        shape->RampPower += t * t;
    }
    shape_ = std::move(shape);
}

TWelchAccumulator::TWelchAccumulator(const TWelchAccumulator& other, TSibling)
    : fft_(other.fft_), tau0_(other.tau0_), shape_(other.shape_), in_(fft_->AllocateInput()),
      out_(fft_->AllocateOutput()), sum_(other.sum_.size(), 0.0)
{
}

void TWelchAccumulator::AddSegment(std::span<const double> x)
{
    const std::vector<double>& window = shape_->Window;
    const size_t length = window.size();
    if (x.size() != length)
        throw std::invalid_argument("segment of the wrong length");
    // The line through a segment is the phase's arbitrary origin and the
    // mean frequency over it, far larger than the noise; through the window
    // it would leak into the low bins (all the more under random-walk FM,
    // whose frequency wanders far within a long segment). Taking it out
    // costs white noise 0.6 % of bin 2 and nothing measurable above.
    // Four lanes of sums keep the adder busy (the order of a sum is fixed
    // without them, and the compiler may not change it).
    const double* ramp = shape_->Ramp.data();
    double sum[4] = {}, moment[4] = {};
    size_t n = 0;
    for (; n + 4 <= length; n += 4)
        for (size_t j = 0; j < 4; ++j) {
            sum[j] += x[n + j];
            moment[j] += ramp[n + j] * x[n + j];
        }
    for (; n < length; ++n) {
        sum[0] += x[n];
        moment[0] += ramp[n] * x[n];
    }
    const double mean = (sum[0] + sum[1] + sum[2] + sum[3]) / static_cast<double>(length);
    const double slope = (moment[0] + moment[1] + moment[2] + moment[3]) / shape_->RampPower;
    const double* w = window.data();
    const double* rampWindow = shape_->RampWindow.data();
    double* in = in_.get();
    for (size_t i = 0; i < length; ++i)
        in[i] = (x[i] - mean) * w[i] - slope * rampWindow[i];
    fft_->Execute(in, out_.get());
    const std::complex<double>* out = out_.get();
    for (size_t k = 0; k < sum_.size(); ++k)
        sum_[k] += std::norm(out[k]);
    ++count_;
}

void TWelchAccumulator::Merge(const TWelchAccumulator& other)
{
    if (other.sum_.size() != sum_.size() || other.tau0_ != tau0_)
        throw std::invalid_argument("spectra of different segments");
    for (size_t k = 0; k < sum_.size(); ++k)
        sum_[k] += other.sum_[k];
    count_ += other.count_;
}

void TWelchAccumulator::Clear()
{
    std::fill(sum_.begin(), sum_.end(), 0.0);
    count_ = 0;
}

TLinearSpectrum TWelchAccumulator::Spectrum() const
{
    TLinearSpectrum s;
    s.SegmentLength = Length();
    s.Tau0 = tau0_;
    s.Df = 1.0 / (static_cast<double>(Length()) * tau0_);
    s.Averages = count_;
    s.Sx.assign(sum_.size(), 0.0);
    if (count_ == 0)
        return s;
    // One-sided density: |X_k|^2 tau0 / sum(w^2) per side, both sides folded
    // onto positive frequencies; bins 0 and N/2 have no mirror image.
    const double scale = 2.0 * tau0_ / (shape_->WindowPower * static_cast<double>(count_));
    for (size_t k = 0; k < sum_.size(); ++k)
        s.Sx[k] = sum_[k] * scale;
    s.Sx.front() *= 0.5;
    s.Sx.back() *= 0.5;
    return s;
}

size_t TWelchAccumulator::MemoryBytes() const
{
    const auto length = static_cast<size_t>(Length());
    return sizeof *this + (3 * shape_->Window.capacity() + sum_.capacity() + length) * sizeof(double) +
           static_cast<size_t>(fft_->Bins()) * sizeof(std::complex<double>);
}
