/*
 * Reads the input and computes the phase-noise spectrum with the segment length, confidence factor
 * and carrier from the options. It then computes OADEV at the chosen taus and formats the
 * requested output. Notes from reading and from the spectrum are gathered into the run.
 */
#include "analysis/SpectrumTool.h"

#include "analysis/SpectrumReportFormat.h"
#include "analysis/Stability.h"
#include "analysis/StabilityInputError.h"
#include "analysis/StabilityReportFormat.h"

#include <stdexcept>

TStabilityToolRun RunSpectrumTool(const TStabilityToolOptions& options, const TReadProgress& progress)
{
    TStabilityToolRun run;
    double nominal = 0.0;
    run.Data = ReadStabilityInput(options, progress, run.Notes, nullptr, &nominal);
    TSpectrumOptions so;
    so.SegmentLength = options.Segment;
    so.Cf = options.Cf;
    // The carrier is only a scale from time error to radians: the log's
    // values stay referred to its nominal frequency whatever is given here.
    so.Carrier = options.Carrier > 0 ? options.Carrier : nominal;
    // The note appears only when no carrier was given and the log supplied a nominal frequency.
    if (options.Carrier == 0 && nominal > 0) {
        std::string note = "carrier ";
        AppendShortest(note, nominal);
        run.Notes.push_back(note + " Hz for S_phi and L(f): the log's nominal frequency");
    }
    // Checked before the spectrum, so the message names --segment and the record's length.
    if (so.SegmentLength > static_cast<int64_t>(run.Data.X.size()))
        throw EStabilityInput("--segment " + std::to_string(so.SegmentLength) + ": the record has only " +
                              std::to_string(run.Data.X.size()) + " points");
    try {
        run.Spectrum = ComputePhaseSpectrum(run.Data, so);
    } catch (const std::invalid_argument& e) {
        // The spectrum's argument errors become input errors prefixed with the first file's name.
        throw EStabilityInput(options.Files.front() + ": " + e.what());
    }
    for (const std::string& n : run.Spectrum->Notes)
        run.Notes.push_back("psd: " + n);
    // Computed for every output, though only the table uses it.
    run.Results.push_back(ComputeStability(TDeviation::Oadev, run.Data, options.Taus, options.Cf));
    switch (options.Output) {
    case TStabilityOutput::Table:
        run.Output = FormatSpectrumTable(*run.Spectrum, run.Results.front());
        break;
    case TStabilityOutput::Json:
        run.Output = FormatSpectrumJson(*run.Spectrum);
        break;
    case TStabilityOutput::Csv:
        run.Output = FormatSpectrumCsv(*run.Spectrum);
        break;
    }
    return run;
}
