#pragma once
// The work of zvam_stability between the command line and the output: read
// the files into one phase series, compute the deviations asked for, and
// format them; with the notes for standard error and the exit status.

#include "analysis/CorneredHat.h"
#include "analysis/PhaseSpectrum.h"
#include "analysis/SeriesData.h"
#include "analysis/SeriesPreparation.h"
#include "analysis/StabilityToolOptions.h"
#include "analysis/StabilityTypes.h"

#include <optional>
#include <string>
#include <vector>

struct TStabilityToolRun {
    TPhaseData Data;
    /// The record's statistics and what --from, --to, --outliers and --remove did.
    TDataSummary Summary;
    std::vector<TStabilityResult> Results;
    /// With --hat: one result per deviation, each with a table per source.
    std::vector<THatResult> Hats;
    /// With --psd: the spectrum (Results then holds the OADEV beside it).
    std::optional<TPhaseSpectrum> Spectrum;
    /// For standard error: how tau0 and the nominal were found, rows left out.
    std::vector<std::string> Notes;
    /// 0, or 2 when an averaging factor asked for was left out for too few points.
    int ExitStatus = 0;
    /// Table, JSON or CSV as asked.
    std::string Output;
};

/// Reads the files of the options (plain series or the program's logs, by
/// their contents) into one phase series, prepared as the options ask (range,
/// outliers, removal); summaryOut, when given, gets the record's statistics;
/// nominal, when given, receives the log's nominal frequency (0 for plain
/// files). Throws EStabilityInput.
TPhaseData ReadStabilityInput(const TStabilityToolOptions& options, const TReadProgress& progress,
                              std::vector<std::string>& notes, TDataSummary* summaryOut = nullptr,
                              double* nominal = nullptr);

/// With --hat: the sources' phases against their common reference, on one
/// grid, with their names and the reference's. Throws EStabilityInput.
struct THatInput {
    std::vector<TPhaseData> Series;
    std::vector<std::string> Names;
    std::string Reference;
};
THatInput ReadHatInput(const TStabilityToolOptions& options, const TReadProgress& progress,
                       std::vector<std::string>& notes);

/// The hat results as sigma-tau results, one per source and deviation, named
/// for a plot; the negative estimates are left out.
std::vector<TStabilityResult> HatTraces(const std::vector<THatResult>& hats);

/// Reads, computes and formats. Throws EStabilityInput for bad input.
TStabilityToolRun RunStabilityTool(const TStabilityToolOptions& options, const TReadProgress& progress = {});
