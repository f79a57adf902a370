#pragma once
// The phase-noise plot shared by the stability window's "Phase noise" view
// and the tool's --psd --plot: L(f) in dBc/Hz against log f when every trace
// has a carrier frequency, otherwise S_y in 1/Hz on log-log axes; one trace
// per channel in its colour, and on request each trace's power-law fit as a
// dashed line in the same colour.

#include "analysis/PhaseSpectrum.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

class QCustomPlot;
class QCPGraph;

struct TSpectrumTrace {
    QString Name;
    QColor Colour;
    TPhaseSpectrum Spectrum;
};

struct TSpectrumPlotOptions {
    bool Fit = false;
    QString Title;
};

class TSpectrumPlot : public QWidget {
    Q_OBJECT

public:
    explicit TSpectrumPlot(QWidget* parent = nullptr);
    ~TSpectrumPlot() override;

    /// Replaces the traces and redraws; graphs are reused from call to call.
    void SetTraces(const std::vector<TSpectrumTrace>& traces, const TSpectrumPlotOptions& options);

    QCustomPlot* Plot() const { return plot_; }
    /// True while the y axis shows L(f), false for S_y.
    bool ShowsPhaseNoise() const { return phaseNoise_; }
    /// The measured and the fitted graph of trace i (for tests).
    QCPGraph* Graph(int i) const;
    QCPGraph* FitGraph(int i) const;

private:
    void SetQuantity(bool phaseNoise);

    QCustomPlot* plot_;
    std::vector<QCPGraph*> graphs_;
    std::vector<QCPGraph*> fits_;
    bool phaseNoise_ = false;
    class QCPTextElement* titleElement_ = nullptr;
};

/// Writes the plot to a file (.png or .svg) without a window; returns an
/// empty text, or why it was not written.
QString RenderSpectrumPlot(const QString& fileName, const std::vector<TSpectrumTrace>& traces,
                           const TSpectrumPlotOptions& options, int width = 900, int height = 650);
