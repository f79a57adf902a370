// The phase-noise plot of zvam_stability --psd, in the same module as the
// sigma-tau plot: L(f) at the carrier, or S_y without one, with the fit.

#include "analysis/PhaseSpectrum.h"
#include "analysis/ui/SpectrumPlot.h"

#include <string>

/// Writes the plot of Spectrum to File (.png or .svg) under Title; returns
/// an empty text, or why the file was not written.
extern "C" __attribute__((visibility("default"))) void ZvamSpectrumWritePlot(const TPhaseSpectrum* Spectrum,
                                                                             const std::string* File,
                                                                             const std::string* Title,
                                                                             std::string* Why)
{
    TSpectrumPlotOptions options;
    options.Fit = true;
    options.Title = QString::fromStdString(*Title);
    const std::vector<TSpectrumTrace> traces{{QStringLiteral("measured"), QColor("#005ab4"), *Spectrum}};
    *Why = RenderSpectrumPlot(QString::fromStdString(*File), traces, options).toStdString();
}
