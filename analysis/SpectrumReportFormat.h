#pragma once
// The tool's output of a phase-noise spectrum: a table (the log-spaced rows,
// then the h_alpha fit and the ADEV it implies beside the measured OADEV),
// one JSON array and CSV. Numbers go through std::to_chars only.

#include "analysis/PhaseSpectrum.h"
#include "analysis/StabilityTypes.h"

#include <string>

/// The rows under a title line, then the fit and, when Oadev has rows, the
/// comparison at its taus.
std::string FormatSpectrumTable(const TPhaseSpectrum& spectrum, const TStabilityResult& oadev);

/// [{"spectrum": "psd", "tau0": .., "points": .., "averages": .., "rows": [{"f": .., "sx": ..,
/// "sy": .., "sphi": .., "lf": .., "n": ..}, ...], "h": {"-2": .., "-1": .., "0": .., "1": .., "2": ..}}]
/// with "sphi" and "lf" null without a carrier.
std::string FormatSpectrumJson(const TPhaseSpectrum& spectrum);

/// f,sx,sy,sphi,lf,n,dof,low,high (sphi and lf empty without a carrier; low
/// and high the confidence factors of the densities).
std::string FormatSpectrumCsv(const TPhaseSpectrum& spectrum);
