#include "display/ui/PhaseNoiseView.h"

#include "analysis/LiveStability.h"
#include "base/ProgramValues.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

TPhaseNoiseView::TPhaseNoiseView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* row = new QHBoxLayout;
    CheckFit = new QCheckBox(QStringLiteral("Power-law fit (h-2 .. h2)"), this);
    CheckFit->setObjectName(QStringLiteral("CheckPhaseNoiseFit"));
    row->addWidget(CheckFit);
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelPhaseNoise"));
    // A long line of levels wraps rather than widen the window.
    LabelStatus->setWordWrap(true);
    row->addWidget(LabelStatus, 1);
    layout->addLayout(row);
    Plot = new TSpectrumPlot(this);
    Plot->setObjectName(QStringLiteral("SpectrumPlot"));
    Plot->setMinimumHeight(240);
    layout->addWidget(Plot, 1);
}

void TPhaseNoiseView::Refresh(const TLiveStability& live, const std::vector<int>& channels,
                              TLiveSource source, bool visible)
{
    spectra_.Update(live, channels, source);
    if (!visible)
        return;
    if (source == TLiveSource::CorneredHat) {
        traces_.clear();
        Plot->SetTraces(traces_, {});
        LabelStatus->setText(
            QStringLiteral("Phase noise: choose the phase difference or the phase against the "
                           "time base as the source"));
        return;
    }
    traces_.clear();
    const bool fit = CheckFit->isChecked();
    int64_t averages = -1;
    for (const int k : channels) {
        TSpectrumTrace t;
        t.Name = QStringLiteral("Ch %1").arg(k);
        t.Colour = QColor(QRgb(ChannelColour[static_cast<size_t>(k)]));
        t.Spectrum = spectra_.Spectrum(k, live.NominalFrequency(k), fit);
        if (t.Spectrum.Rows.empty())
            continue;
        averages = averages < 0 ? t.Spectrum.Averages : std::min(averages, t.Spectrum.Averages);
        traces_.push_back(std::move(t));
    }
    TSpectrumPlotOptions options;
    options.Fit = fit;
    Plot->SetTraces(traces_, options);
    const int64_t length = TLivePhaseNoise::SegmentLength(live.Run().Tau0);
    if (traces_.empty())
        LabelStatus->setText(
            QStringLiteral("Phase noise: waiting for the first segment of %1 points").arg(length));
    else
        LabelStatus->setText(
            QStringLiteral("Segments of %1 points, %2 averaged so far").arg(length).arg(averages) +
            (fit ? FitText(traces_.front()) : QString()));
}

QString TPhaseNoiseView::FitText(const TSpectrumTrace& trace)
{
    // The first channel's levels the fit found room for (1/Hz).
    QString text = QStringLiteral("   |   %1:").arg(trace.Name);
    for (size_t a = 0; a < trace.Spectrum.H.size(); ++a)
        if (trace.Spectrum.H[a] > 0)
            text +=
                QStringLiteral(" h%1 %2").arg(static_cast<int>(a) - 2).arg(trace.Spectrum.H[a], 0, 'e', 2);
    return text;
}
