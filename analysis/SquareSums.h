#pragma once
// The one loop every difference estimator runs: the sum of squared terms over
// a range of start indices, at a stride. Stride 1 runs eight lanes of packed
// doubles in GCC's generic vectors: the estimators that use it are built
// twice (ZVAM_KERNEL: AVX2 and baseline x86-64, chosen at load time), and the
// baseline build splits each vector into SSE2 halves, so both add the same
// terms in the same order. The lanes are summed in blocks short enough that
// rounding stays near one ulp, and the block totals go into a compensated
// sum so that weeks of terms add up without drift.

#include "analysis/CompensatedSum.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace squaresums {

using TV4 = double __attribute__((vector_size(32)));

// Returning a 32-byte vector changes the calling convention between AVX and
// baseline builds. The kernels' helpers and lambdas that do so are always
// inlined into the kernel, so no call crosses that line; the warning about it
// is noise in every file that builds a kernel.
#pragma GCC diagnostic ignored "-Wpsabi"

inline __attribute__((always_inline)) TV4 Load4(const double* p)
{
    TV4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/// Terms per block summed in plain arithmetic before the compensated add.
constexpr int64_t kBlock = 1024;

/// Adds Term(i)^2 for i = First, First + Stride, ... < Last to Total.
/// Four(i) returns the terms at i .. i + 3 as a vector (used at stride 1).
template <class TFour, class TTerm>
inline __attribute__((always_inline)) void AddSquares(TCompensatedSum& total, int64_t first, int64_t last,
                                                      int64_t stride, TFour four, TTerm term)
{
    int64_t i = first;
    if (stride == 1) {
        while (i + 8 <= last) {
            const int64_t blockEnd = std::min(last, i + kBlock);
            TV4 a0 = {0.0, 0.0, 0.0, 0.0};
            TV4 a1 = {0.0, 0.0, 0.0, 0.0};
            for (; i + 8 <= blockEnd; i += 8) {
                const TV4 d0 = four(i);
                const TV4 d1 = four(i + 4);
                a0 += d0 * d0;
                a1 += d1 * d1;
            }
            const TV4 s = a0 + a1;
            total.Add(((s[0] + s[1]) + s[2]) + s[3]);
        }
        for (; i < last; ++i) {
            const double d = term(i);
            total.Add(d * d);
        }
        return;
    }
    while (i < last) {
        double block = 0.0;
        for (int64_t k = 0; k < kBlock && i < last; ++k, i += stride) {
            const double d = term(i);
            block += d * d;
        }
        total.Add(block);
    }
}

/// Lags up to this share one sweep over the record: their terms read a few
/// hundred kilobytes ahead at most, which the cache holds.
constexpr int64_t kSharedLag = int64_t{1} << 62;
/// Start indices per tile of that sweep.
constexpr int64_t kTile = 65536;

/// Stride-1 sweep over the starts [Begin, SegmentEnd - Span(Ms[k])) for every
/// lag Ms[k]: Run(k, First, Last) for consecutive ranges of starts. The short
/// lags go through the record together, tile by tile, so the record streams
/// from memory once for all of them; each long lag sweeps it alone.
template <class TSpan, class TRun>
inline __attribute__((always_inline)) void SweepLags(int64_t begin, int64_t segmentEnd, const int64_t* ms,
                                                     size_t count, TSpan span, TRun run)
{
    for (int64_t t = begin; t < segmentEnd; t += kTile)
        for (size_t k = 0; k < count; ++k)
            if (ms[k] <= kSharedLag) {
                const int64_t last = std::min(t + kTile, segmentEnd - span(ms[k]));
                if (t < last)
                    run(k, t, last);
            }
    for (size_t k = 0; k < count; ++k)
        if (ms[k] > kSharedLag) {
            const int64_t last = segmentEnd - span(ms[k]);
            if (begin < last)
                run(k, begin, last);
        }
}

/// First index >= From that is a multiple of Stride.
inline int64_t AlignUp(int64_t from, int64_t stride)
{
    const int64_t r = from % stride;
    return r == 0 ? from : from + (stride - r);
}

} // namespace squaresums

/// Builds an estimator core for AVX2 and for baseline x86-64; the loader
/// picks the one the processor runs. Only with GCC: clang (the fuzz build)
/// does not clone function templates.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) &&                          \
    !defined(__SANITIZE_THREAD__)
#define ZVAM_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define ZVAM_KERNEL
#endif

/// A sum of squared terms and how many terms went into it.
struct TTermSum {
    double SumSquares = 0.0;
    int64_t Terms = 0;
};
