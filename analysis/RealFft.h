#pragma once
// One real-to-complex transform of a fixed length, planned once by FFTW and
// executed on any pair of buffers that Allocate gave. FFTW's planner keeps
// global state and is not thread-safe; its execute functions are. So making
// and destroying plans goes through one lock, and the transforms themselves
// run on as many threads as like, each with its own buffers.

#include <complex>
#include <cstdint>
#include <memory>
#include <mutex>

/// The one lock around FFTW's planner for the whole program: whatever makes
/// or destroys an FFTW plan, here or elsewhere, holds it.
std::mutex& FftwPlannerLock();

class TRealFft {
public:
    /// A plan for Length real points (Length >= 2).
    explicit TRealFft(int64_t length);
    ~TRealFft();
    TRealFft(const TRealFft&) = delete;
    TRealFft& operator=(const TRealFft&) = delete;

    int64_t Length() const { return length_; }
    /// Length / 2 + 1 complex values from 0 to the Nyquist frequency.
    int64_t Bins() const { return length_ / 2 + 1; }

    struct TFree {
        void operator()(void* p) const;
    };
    using TRealBuffer = std::unique_ptr<double[], TFree>;
    using TComplexBuffer = std::unique_ptr<std::complex<double>[], TFree>;
    /// Buffers with the alignment the plan was made for.
    TRealBuffer AllocateInput() const;
    TComplexBuffer AllocateOutput() const;

    /// Out = DFT of In (sum of In[n] exp(-2 pi i k n / Length)), k up to Bins().
    /// In is left as it was.
    void Execute(double* in, std::complex<double>* out) const;

private:
    int64_t length_;
    void* plan_ = nullptr;
};
