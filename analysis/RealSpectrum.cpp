#include "analysis/RealSpectrum.h"

#include "analysis/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct TFftwFree {
    void operator()(void* p) const { fftw_free(p); }
};

// One plan per length and direction for the life of the program: planning
// (twiddle factors, the planner's bookkeeping) costs more than a transform of
// a few thousand points, and the total deviations ask for the same lengths
// again and again. Plans are executed on other arrays through FFTW's
// new-array interface, which is safe from several threads at once.
fftw_plan CachedPlan(size_t length, bool forward)
{
    static std::map<std::pair<size_t, bool>, fftw_plan> plans;
    // FFTW's planner is not reentrant (the spectra plan too); executing
    // distinct plans is.
    const std::lock_guard lock(FftwPlannerLock());
    fftw_plan& plan = plans[{length, forward}];
    if (!plan) {
        std::unique_ptr<double, TFftwFree> real(fftw_alloc_real(length));
        std::unique_ptr<fftw_complex, TFftwFree> complex(fftw_alloc_complex(length / 2 + 1));
        const int n = static_cast<int>(length);
        plan = forward ? fftw_plan_dft_r2c_1d(n, real.get(), complex.get(), FFTW_ESTIMATE)
                       : fftw_plan_dft_c2r_1d(n, complex.get(), real.get(), FFTW_ESTIMATE);
    }
    return plan;
}

/// One transform of length N between a real and a half-complex buffer.
class TTransform {
public:
    TTransform(size_t n, bool forward)
        : N_(n), Forward_(forward), Real_(fftw_alloc_real(n)), Complex_(fftw_alloc_complex(n / 2 + 1)),
          Plan_(CachedPlan(n, forward))
    {
    }

    double* Real() { return Real_.get(); }
    std::complex<double>* Complex() { return reinterpret_cast<std::complex<double>*>(Complex_.get()); }
    void Run()
    {
        if (Forward_)
            fftw_execute_dft_r2c(Plan_, Real_.get(), Complex_.get());
        else
            fftw_execute_dft_c2r(Plan_, Complex_.get(), Real_.get());
    }
    size_t Bins() const { return N_ / 2 + 1; }

private:
    size_t N_;
    bool Forward_;
    std::unique_ptr<double, TFftwFree> Real_;
    std::unique_ptr<fftw_complex, TFftwFree> Complex_;
    fftw_plan Plan_;
};

std::vector<std::complex<double>> Forward(std::span<const double> v, size_t n)
{
    TTransform t(n, true);
    std::fill(std::copy(v.begin(), v.end(), t.Real()), t.Real() + n, 0.0);
    t.Run();
    return {t.Complex(), t.Complex() + t.Bins()};
}

} // namespace

size_t TRealSpectrum::GoodSize(size_t n)
{
    size_t best = 1;
    while (best < n)
        best *= 2;
    for (size_t p7 = 1; p7 <= best; p7 *= 7)
        for (size_t p5 = p7; p5 <= best; p5 *= 5)
            for (size_t p3 = p5; p3 <= best; p3 *= 3) {
                size_t v = p3;
                while (v < n)
                    v *= 2;
                best = std::min(best, v);
            }
    return best;
}

TRealSpectrum::TRealSpectrum(std::span<const double> v, size_t minSize)
    : Size_(GoodSize(std::max({minSize, v.size(), size_t{1}}))), Spectrum_(Forward(v, Size_))
{
}

std::vector<double> TRealSpectrum::Inverse(std::vector<std::complex<double>> spectrum, size_t count) const
{
    TTransform t(Size_, false);
    std::copy(spectrum.begin(), spectrum.end(), t.Complex());
    t.Run();
    const double scale = 1.0 / static_cast<double>(Size_);
    std::vector<double> out(std::min(count, Size_));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = t.Real()[i] * scale;
    out.resize(count, 0.0);
    return out;
}

std::vector<double> TRealSpectrum::LaggedProducts(std::span<const double> other, size_t lags) const
{
    std::vector<std::complex<double>> a = Forward(other, Size_);
    for (size_t k = 0; k < a.size(); ++k)
        a[k] = std::conj(a[k]) * Spectrum_[k];
    return Inverse(std::move(a), lags);
}

std::vector<double> TRealSpectrum::AutoProducts(size_t lags) const
{
    std::vector<std::complex<double>> p(Spectrum_.size());
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = std::norm(Spectrum_[k]);
    return Inverse(std::move(p), lags);
}

std::vector<double> TRealSpectrum::SelfConvolution(size_t count) const
{
    std::vector<std::complex<double>> p(Spectrum_.size());
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = Spectrum_[k] * Spectrum_[k];
    return Inverse(std::move(p), count);
}
