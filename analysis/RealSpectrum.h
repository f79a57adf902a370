#pragma once
// The discrete Fourier transform of one real sequence, zero-padded, kept so
// that many lagged-product sums against it cost one transform each: the
// total deviations correlate every averaging factor's filter with the same
// record.

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

class TRealSpectrum {
public:
    /// V padded with zeros to a length FFTW handles fast, at least MinSize
    /// and at least V's length.
    TRealSpectrum(std::span<const double> v, size_t minSize);

    /// C[d] = sum_k A[k] V[k+d] for d < lags, A being other. Exact (to
    /// rounding) when the padded length is at least |A| + |V|.
    std::vector<double> LaggedProducts(std::span<const double> other, size_t lags) const;
    /// C[d] = sum_k V[k] V[k+d] for d < Lags.
    std::vector<double> AutoProducts(size_t lags) const;
    /// (V * V)[s] for s < Count: the self-convolution, exact when the padded
    /// length is at least 2|V| - 1.
    std::vector<double> SelfConvolution(size_t count) const;

    /// A length of at least N that is a product of 2, 3, 5 and 7.
    static size_t GoodSize(size_t n);

private:
    std::vector<double> Inverse(std::vector<std::complex<double>> spectrum, size_t count) const;

    size_t Size_ = 0;
    std::vector<std::complex<double>> Spectrum_;
};
