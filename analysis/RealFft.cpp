/*
 * Makes one FFTW real-to-complex plan per TRealFft under the shared planner lock, and hands out
 * FFTW-aligned buffers that TFree releases. Execute runs that plan on whatever buffer pair the
 * caller passes.
 */
#include "analysis/RealFft.h"

#include <fftw3.h>

#include <new>
#include <stdexcept>

namespace {

// Turns a null from fftw_malloc into std::bad_alloc, so a buffer never holds null.
void* Allocate(size_t bytes)
{
    void* p = fftw_malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

std::mutex& FftwPlannerLock()
{
    static std::mutex lock;
    return lock;
}

void TRealFft::TFree::operator()(void* p) const
{
    fftw_free(p);
}

TRealFft::TRealFft(int64_t length) : length_(length)
{
    // The upper bound keeps the later cast to int in range.
    if (length < 2 || length > (int64_t{1} << 30))
        throw std::invalid_argument("transform length out of range");
    // These buffers exist only for planning and are freed when the constructor returns.
    TRealBuffer in = AllocateInput();
    TComplexBuffer out = AllocateOutput();
    // FFTW_ESTIMATE: measuring a plan for millions of points takes seconds,
    // more than the transforms it would speed up; it also leaves the buffers
    // alone, so planning needs no data.
    std::lock_guard guard(FftwPlannerLock());
    plan_ =
        fftw_plan_dft_r2c_1d(static_cast<int>(length), in.get(), reinterpret_cast<fftw_complex*>(out.get()),
                             FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    if (!plan_)
        throw std::runtime_error("FFTW made no plan");
}

TRealFft::~TRealFft()
{
    // Destroying a plan also touches planner state, so it takes the same lock.
    std::lock_guard guard(FftwPlannerLock());
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
}

TRealFft::TRealBuffer TRealFft::AllocateInput() const
{
    return TRealBuffer(static_cast<double*>(Allocate(sizeof(double) * static_cast<size_t>(length_))));
}

TRealFft::TComplexBuffer TRealFft::AllocateOutput() const
{
    // Sized by Bins, not Length: a length of 8 needs 5 complex values.
    return TComplexBuffer(static_cast<std::complex<double>*>(
        Allocate(sizeof(std::complex<double>) * static_cast<size_t>(Bins()))));
}

void TRealFft::Execute(double* in, std::complex<double>* out) const
{
    // The plan is only read here, so threads may run it at once on distinct buffers.
    fftw_execute_dft_r2c(static_cast<fftw_plan>(plan_), in, reinterpret_cast<fftw_complex*>(out));
}
