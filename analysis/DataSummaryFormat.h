#pragma once
// The record's statistics and what the preparation did, as the tool prints
// them: lines of text before the tables (or "# " comment lines before the
// CSV) and one JSON object. Numbers through std::to_chars, never the locale.

#include "analysis/SeriesPreparation.h"

#include <string>

/// Lines each starting with prefix and ending in a line break.
std::string FormatDataSummaryText(const TDataSummary& summary, const std::string& prefix);

/// {"first": 1, "last": 1001, "points": 1001, "gaps": 0, "mean_frequency": ...,
/// "median_frequency": ..., "standard_deviation": ..., "drift_per_day": ...,
/// "outliers": [..], "removed_frequency": ..., "removed_drift_per_day": ...}
/// (the last two null when nothing was removed), and "removed_model":
/// {"model": "log" or "diffusion", "a": .., "b": .., "c": ..} (t in days) after
/// --remove drift:log or drift:diffusion.
std::string FormatDataSummaryJson(const TDataSummary& summary);
