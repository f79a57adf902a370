#pragma once
// What Stable32's Check, Drift and Statistics functions do to a record before
// the analysis: a range of points, outliers made gaps, a frequency offset or a
// linear frequency drift removed, and the statistics of what is analysed. It
// works on the series as read (phase or fractional frequency), before it
// becomes the phase the estimators take.

#include "analysis/SeriesData.h"

#include <cstdint>
#include <optional>
#include <vector>

/// Frequency, Drift on phase or frequency; LogDrift and Diffusion (Stable32's
/// frequency drift models) on frequency only.
enum class TRemoval { None, Frequency, Drift, LogDrift, Diffusion };

/// A nonlinear frequency drift model, t in days: log y = A ln(B t + 1) + C,
/// diffusion y = A + B sqrt(t + C).
struct TDriftModel {
    TRemoval Kind = TRemoval::LogDrift;
    double A = 0.0;
    double B = 0.0;
    double C = 0.0;
};

struct TPreparationOptions {
    /// Points From .. To (1-based, inclusive); 0 for the first or last.
    int64_t From = 0;
    int64_t To = 0;
    /// Frequency values further than this many median absolute deviations
    /// from the median become gaps; 0 keeps them all.
    double OutlierMads = 0.0;
    TRemoval Remove = TRemoval::None;
};

/// Statistics of the analysed record and what the preparation did to it.
struct TDataSummary {
    int64_t First = 1; ///< first point analysed, 1-based in the record as read
    int64_t Last = 0;
    int64_t Points = 0; ///< points analysed, missing ones included
    int64_t Gaps = 0;
    bool Frequency = false; ///< the record as read is fractional frequency
    /// Of the fractional frequency (the phase's differences over tau0), after
    /// the outliers and before any removal.
    double MeanFrequency = 0.0;
    double MedianFrequency = 0.0;
    double StandardDeviation = 0.0;
    double DriftPerDay = 0.0;      ///< slope of a straight line through the frequency
    std::vector<int64_t> Outliers; ///< 1-based positions of the frequency values made gaps
    double OutlierMads = 0.0;
    /// What --remove took off: the frequency offset (fractional) and, for
    /// drift, the linear frequency drift per day.
    std::optional<double> RemovedFrequency;
    std::optional<double> RemovedDriftPerDay;
    std::optional<TDriftModel> RemovedModel;
};

/// Applies the options to Series in place (range, outliers, removal) and
/// returns the summary. Throws EStabilityInput for a range outside the record.
TDataSummary PrepareSeries(TSeriesData& series, const TPreparationOptions& options);
