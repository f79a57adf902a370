// The phase-noise plot of zvam_stability --psd, in the same module as the
// sigma-tau plot: L(f) at the carrier, or S_y without one, with the fit.

#include "analysis/PhaseSpectrum.h"
#include "analysis/ui/SpectrumPlot.h"

#include <string>

/// Writes the plot of Spectrum to File (.png or .svg) under Title; returns
/// an empty text, or why the file was not written.
extern "C" __attribute__((visibility("default"))) void ZvamSpectrumWritePlot(const TPhaseSpectrum* spectrum,
                                                                             const std::string* file,
                                                                             const std::string* title,
                                                                             std::string* why)
{
    TSpectrumPlotOptions options;
    options.Fit = true;
    options.Title = QString::fromStdString(*title);
    const std::vector<TSpectrumTrace> traces{{QStringLiteral("measured"), QColor("#005ab4"), *spectrum}};
    *why = RenderSpectrumPlot(QString::fromStdString(*file), traces, options).toStdString();
}
