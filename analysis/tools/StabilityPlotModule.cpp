// The sigma-tau plot of zvam_stability, built as a module that the tool loads
// only for --plot: the tool itself does not link Qt, so it starts in a few
// milliseconds instead of tens.

#include "analysis/StabilityTypes.h"
#include "analysis/ui/SigmaTauPlot.h"

#include <string>
#include <vector>

namespace {

constexpr const char* TraceColours[] = {"#005ab4", "#c83c1e", "#28963c", "#823caa",
                                        "#dc9600", "#0096a0", "#787878", "#b41e78"};

} // namespace

/// Writes the plot of Results to File (.png or .svg) under Title; returns an
/// empty text, or why the file was not written.
extern "C" __attribute__((visibility("default"))) void
ZvamStabilityWritePlot(const std::vector<TStabilityResult>* results, const std::string* file,
                       const std::string* title, std::string* why)
{
    std::vector<TSigmaTauTrace> traces;
    for (size_t i = 0; i < results->size(); ++i) {
        const TStabilityResult& r = (*results)[i];
        const QString name =
            r.Label.empty() ? QString::fromUtf8(std::string(DeviationName(r.Deviation)).c_str()).toUpper()
                            : QString::fromStdString(r.Label);
        traces.push_back({name, QColor(TraceColours[i % 8]), r});
    }
    TSigmaTauOptions options;
    if (!results->empty())
        options.Deviation = results->front().Deviation;
    options.Title = QString::fromStdString(*title);
    *why = RenderSigmaTauPlot(QString::fromStdString(*file), traces, options).toStdString();
}
