#pragma once
// Everything one analysis shares across its averaging factors: the prepared
// series, the sums of one sweep over all factors, the noise statistics, and
// the assembly of one table row (deviation, count, noise type, EDF, limits).

#include "analysis/DecimatedStatistics.h"
#include "analysis/HadamardTotalVariance.h"
#include "analysis/PhaseSeries.h"
#include "analysis/SquareSums.h"
#include "analysis/StabilityTypes.h"
#include "analysis/Theo1Sums.h"
#include "analysis/TheoVariance.h"
#include "analysis/TotalVariance.h"

#include <memory>
#include <optional>
#include <vector>

class TRowBuilder {
public:
    /// FixedAlpha, when given, stands for the identified noise type in every
    /// row's interval and bias correction (Stable32's noise type choice).
    TRowBuilder(const TPhaseSeries& series, double tau0, double cf,
                std::optional<int> fixedAlpha = std::nullopt)
        : Series_(series), Tau0_(tau0), Cf_(cf), FixedAlpha_(fixedAlpha)
    {
    }

    std::optional<TStabilityRow> Row(TDeviation d, int64_t factor, int64_t stride) const;
    std::vector<TStabilityRow> MtieOctaveRows(const std::vector<int64_t>& factors) const;
    /// Computes, for all factors at once, the noise statistics and the
    /// stride-1 sums of an overlapping estimator (one sweep over the record);
    /// Row then takes them from here instead of computing its own.
    void Prepare(TDeviation d, const std::vector<int64_t>& factors);

private:
    /// Records from this length on compute the noise statistics on a second thread.
    static constexpr int64_t ParallelPoints = int64_t{1} << 20;
    void PrepareSums(TDeviation d, const std::vector<int64_t>& factors);

    struct TNoise {
        int Alpha = 0;
        std::optional<int64_t> From; ///< as TStabilityRow::AlphaAf
    };
    TNoise Alpha(TDeviation d, int64_t m, int64_t stride) const;
    /// The total and Theo deviations: variance and EDF at factor for noise alpha;
    /// nullopt where no term fits.
    struct TVarianceEdf {
        TTermSum Sum;
        double Variance = 0.0;
        double Edf = 0.0;
        double Tau = 0.0;
    };
    std::optional<TVarianceEdf> NewFamilyRow(TDeviation d, int64_t factor, int alpha) const;
    const TTheo1Sums& Theo1Sums() const
    {
        if (!Theo1Sums_)
            Theo1Sums_ = std::make_unique<TTheo1Sums>(Series_);
        return *Theo1Sums_;
    }
    const TReflectedSubsequences& PhaseSubsequences() const
    {
        if (!PhaseSubsequences_)
            PhaseSubsequences_ = std::make_unique<TReflectedSubsequences>(Series_);
        return *PhaseSubsequences_;
    }
    const THadamardTotal& HadamardTotal() const
    {
        if (!HadamardTotal_)
            HadamardTotal_ = std::make_unique<THadamardTotal>(Series_, Tau0_);
        return *HadamardTotal_;
    }
    std::optional<double> TheoRatio() const
    {
        if (!TheoRatioDone_) {
            TheoRatio_ = TheoBiasRatio(Series_, Tau0_);
            TheoRatioDone_ = true;
        }
        return TheoRatio_;
    }

    const TReflectedSeries& Reflected() const
    {
        if (!Reflected_)
            Reflected_ = std::make_unique<TReflectedSeries>(Series_);
        return *Reflected_;
    }

    /// The stride-1 sum for M if Prepare computed it.
    std::optional<TTermSum> Prepared(int64_t m, int64_t stride) const
    {
        if (stride != 1)
            return std::nullopt;
        const auto it = std::lower_bound(PreparedFactors_.begin(), PreparedFactors_.end(), m);
        if (it == PreparedFactors_.end() || *it != m)
            return std::nullopt;
        return PreparedSums_[static_cast<size_t>(it - PreparedFactors_.begin())];
    }

    const TPhaseSeries& Series_;
    double Tau0_;
    double Cf_;
    std::optional<int> FixedAlpha_;
    mutable std::unique_ptr<TReflectedSeries> Reflected_;
    mutable std::unique_ptr<THadamardTotal> HadamardTotal_;
    mutable std::unique_ptr<TReflectedSubsequences> PhaseSubsequences_;
    mutable std::unique_ptr<TTheo1Sums> Theo1Sums_;
    mutable std::optional<double> TheoRatio_;
    mutable bool TheoRatioDone_ = false;
    std::vector<int64_t> PreparedFactors_;
    std::vector<TTermSum> PreparedSums_;
    std::vector<int64_t> NoiseFactors_;
    std::vector<TDecimatedStatistics> Noise_;
};
