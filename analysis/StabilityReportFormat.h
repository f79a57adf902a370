#pragma once
// The three forms of the tool's output: a table that reads like Stable32's
// (AF, Tau, #, Alpha, Min Sigma, Sigma, Max Sigma), one JSON array and CSV.
// Every number is written by std::to_chars, never through the C locale; JSON
// and CSV use the shortest text that reads back to the same double.

#include "analysis/CorneredHat.h"
#include "analysis/StabilityTypes.h"

#include <string>
#include <vector>

/// Tables one after the other, each under a title line with tau0, points,
/// gaps and the confidence factor Cf.
std::string FormatStabilityTable(const std::vector<TStabilityResult>& results, double cf);

/// [{"deviation": "oadev", "tau0": 1, "points": 1001, "gaps": 0, "rows": [{"af": 1,
/// "tau": 1, "n": 999, "alpha": 0, "min": ..., "sigma": ..., "max": ...}, ...]}, ...]
/// with null where a value does not apply (MTIE has no alpha or limits).
/// DataJson, when not empty, goes into every object as "data": DataJson.
std::string FormatStabilityJson(const std::vector<TStabilityResult>& results,
                                const std::string& dataJson = "");

/// deviation,af,tau,n,alpha,min,sigma,max with empty fields where a value does not apply.
std::string FormatStabilityCsv(const std::vector<TStabilityResult>& results);

/// The N-cornered hat: a table per source and deviation, titled with the
/// source; Sigma says "negative" where the variance estimate is, and the
/// last column holds the variance itself.
std::string FormatHatTable(const std::vector<THatResult>& results, double cf);

/// As FormatStabilityJson, one object per source and deviation, with
/// "deviation": "oadev-hat" (or mdev-hat, tdev-hat), a "source" field, and
/// "variance" in every row; "sigma" is null where the estimate is negative.
std::string FormatHatJson(const std::vector<THatResult>& results);

/// deviation,source,af,tau,n,min,sigma,max,variance
std::string FormatHatCsv(const std::vector<THatResult>& results);

/// Shortest text that reads back to the same double ("0.1", "1e-09", "1").
void AppendShortest(std::string& out, double value);
