#pragma once
// zvam_stability --psd: the phase-noise spectrum of the record the options
// name, at the carrier they give or the log's nominal frequency, with the
// measured OADEV beside the ADEV the power-law fit implies.

#include "analysis/StabilityTool.h"

/// Reads, computes and formats. Throws EStabilityInput for bad input.
TStabilityToolRun RunSpectrumTool(const TStabilityToolOptions& options, const TReadProgress& progress);
