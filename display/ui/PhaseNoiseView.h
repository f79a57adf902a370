#pragma once
// The "Phase noise" view of the stability window: L(f) at each channel's
// nominal frequency (S_y while none is known) of the chosen channels and
// source, averaged over the run, each channel in its colour, with the
// power-law fit on request. The window calls Refresh once a second; the
// spectra are computed only while the view is on screen.

#include "analysis/LivePhaseNoise.h"
#include "analysis/ui/SpectrumPlot.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class TLiveStability;

class TPhaseNoiseView : public QWidget {
    Q_OBJECT

public:
    explicit TPhaseNoiseView(QWidget* parent = nullptr);

    /// Takes the new segments of Channels, and redraws when Visible.
    void Refresh(const TLiveStability& live, const std::vector<int>& channels, TLiveSource source,
                 bool visible);

    const TLivePhaseNoise& Spectra() const { return spectra_; }
    const std::vector<TSpectrumTrace>& Traces() const { return traces_; }

    TSpectrumPlot* Plot = nullptr;
    QCheckBox* CheckFit = nullptr;
    QLabel* LabelStatus = nullptr;

private:
    static QString FitText(const TSpectrumTrace& trace);

    TLivePhaseNoise spectra_;
    std::vector<TSpectrumTrace> traces_;
};
