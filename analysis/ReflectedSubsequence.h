#pragma once
// The core of the modified and Hadamard total variances (Howe; NIST SP 1065,
// sections 5.2.12 and 5.2.14): every 3m-point subsequence of a series loses
// its linear trend (slope from the means of its two halves), is extended at
// both ends by an uninverted even reflection to 9m points, and contributes
// the mean over the 6m central starts of the squared m-point averages of the
// second difference at lag m. Applied to phase it gives the modified total
// variance, to fractional frequency the Hadamard total variance.

#include "analysis/PhaseSeries.h"
#include "analysis/RunTransforms.h"
#include "analysis/SquareSums.h"

#include <memory>
#include <span>
#include <vector>

/// One series' subsequence sums at any averaging factor. The transforms of
/// its gap-free runs are made on the first long factor and kept.
class TReflectedSubsequences {
public:
    explicit TReflectedSubsequences(const TPhaseSeries& series);
    ~TReflectedSubsequences();
    TReflectedSubsequences(const TReflectedSubsequences&) = delete;
    TReflectedSubsequences& operator=(const TReflectedSubsequences&) = delete;

    /// Sum over the gap-free 3M-point subsequences of
    ///   (1 / 6M) sum_{i=0}^{6M-1} z_i^2,  z_i = (1/M) sum_{k<M} (e[i+k+2M] - 2 e[i+k+M] + e[i+k])
    /// with e the detrended, reflected subsequence; Terms counts them.
    TTermSum Squares(int64_t m) const;

private:
    const std::vector<TRunTransform>& Runs() const;

    const TPhaseSeries& Series_;
    mutable std::vector<TRunTransform> Runs_;
    mutable bool RunsDone_ = false;
};

/// The same sum one subsequence at a time, as the definition reads (cost:
/// subsequences times 3M). Squares takes this path for short subsequences.
TTermSum ReflectedSubsequenceSquaresDirect(const TPhaseSeries& series, int64_t m);
