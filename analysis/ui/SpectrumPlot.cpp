#include "analysis/ui/SpectrumPlot.h"

#include "analysis/ui/PlotFile.h"

#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

// The value drawn for a row: L(f), or S_y.
double Value(const TSpectrumRow& r, bool phaseNoise)
{
    return phaseNoise ? r.Lf.value_or(std::numeric_limits<double>::quiet_NaN()) : r.Sy;
}

// The fit at a row, averaged over its bins like the row itself.
double FitValue(const TPhaseSpectrum& s, const TSpectrumRow& r, bool phaseNoise)
{
    double sy = 0.0;
    for (size_t j = 0; j < s.H.size(); ++j)
        sy += s.H[j] * r.Shapes[j];
    if (!phaseNoise)
        return sy;
    const double sphi = sy / (TwoPi * TwoPi * r.F * r.F) * TwoPi * TwoPi * s.Carrier * s.Carrier;
    return sphi > 0 ? DbcPerHz(sphi) : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

TSpectrumPlot::TSpectrumPlot(QWidget* parent) : QWidget(parent), plot_(new QCustomPlot(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    plot_->setObjectName("SpectrumPlot");
    // A replot paints with the rest of its window in the next paint cycle,
    // not at once with a flush to the screen of its own.
    plot_->setPlottingHint(QCP::phImmediateRefresh, false);
    plot_->setNotAntialiasedElements(QCP::aeAll);
    plot_->setAntialiasedElements(QCP::aePlottables);
    SetupLogPlotAxis(plot_->xAxis, QStringLiteral("Fourier frequency f (Hz)"));
    plot_->xAxis2->setVisible(true);
    plot_->yAxis2->setVisible(true);
    plot_->xAxis2->setTickLabels(false);
    plot_->yAxis2->setTickLabels(false);
    plot_->xAxis2->setScaleType(QCPAxis::stLogarithmic);
    plot_->xAxis2->setTicker(plot_->xAxis->ticker());
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot_->xAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(plot_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot_->yAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    plot_->xAxis->setRange(0.01, 100.0);
    PlaceLegendBeside(plot_, font());
    SetQuantity(true);
}

TSpectrumPlot::~TSpectrumPlot() = default;

QCPGraph* TSpectrumPlot::Graph(int i) const
{
    return i >= 0 && i < static_cast<int>(graphs_.size()) ? graphs_[static_cast<size_t>(i)] : nullptr;
}

QCPGraph* TSpectrumPlot::FitGraph(int i) const
{
    return i >= 0 && i < static_cast<int>(fits_.size()) ? fits_[static_cast<size_t>(i)] : nullptr;
}

void TSpectrumPlot::SetQuantity(bool phaseNoise)
{
    phaseNoise_ = phaseNoise;
    for (QCPAxis* axis : {plot_->yAxis, plot_->yAxis2}) {
        if (phaseNoise) {
            axis->setScaleType(QCPAxis::stLinear);
            axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
            axis->setNumberFormat("f");
            axis->setNumberPrecision(0);
            axis->grid()->setSubGridVisible(false);
        } else {
            SetupLogPlotAxis(axis, QString());
        }
    }
    plot_->yAxis->setLabel(phaseNoise ? QStringLiteral("L(f) (dBc/Hz)") : QStringLiteral("S_y(f) (1/Hz)"));
}

void TSpectrumPlot::SetTraces(const std::vector<TSpectrumTrace>& traces, const TSpectrumPlotOptions& options)
{
    // Without traces the axis stays as it was: a view waiting for its first
    // segment does not flip between L(f) and S_y.
    const bool phaseNoise =
        traces.empty() ? phaseNoise_ : std::all_of(traces.begin(), traces.end(), [](const TSpectrumTrace& t) {
            return t.Spectrum.Carrier > 0;
        });
    if (phaseNoise != phaseNoise_)
        SetQuantity(phaseNoise);
    plot_->legend->setVisible(!traces.empty());
    while (graphs_.size() > traces.size()) {
        plot_->removeGraph(graphs_.back());
        plot_->removeGraph(fits_.back());
        graphs_.pop_back();
        fits_.pop_back();
    }
    while (graphs_.size() < traces.size()) {
        graphs_.push_back(plot_->addGraph());
        fits_.push_back(plot_->addGraph());
        fits_.back()->removeFromLegend();
    }
    double fLow = std::numeric_limits<double>::infinity(), fHigh = 0.0;
    double vLow = std::numeric_limits<double>::infinity(), vHigh = -std::numeric_limits<double>::infinity();
    QVector<double> f, v, fit;
    for (size_t i = 0; i < traces.size(); ++i) {
        const TSpectrumTrace& t = traces[i];
        f.clear();
        v.clear();
        fit.clear();
        for (const TSpectrumRow& r : t.Spectrum.Rows) {
            const double value = Value(r, phaseNoise);
            if (!std::isfinite(value) || (!phaseNoise && !(value > 0)))
                continue;
            f.push_back(r.F);
            v.push_back(value);
            fit.push_back(FitValue(t.Spectrum, r, phaseNoise));
            fLow = std::min(fLow, r.F);
            fHigh = std::max(fHigh, r.F);
            vLow = std::min(vLow, value);
            vHigh = std::max(vHigh, value);
        }
        QCPGraph* g = graphs_[i];
        g->setName(t.Name);
        g->setPen(QPen(t.Colour, 1.5));
        g->setLineStyle(QCPGraph::lsLine);
        g->setData(f, v, true);
        QCPGraph* h = fits_[i];
        QPen dashed(t.Colour, 1.0, Qt::DashLine);
        h->setPen(dashed);
        h->setVisible(options.Fit);
        if (options.Fit)
            h->setData(f, fit, true);
        else
            h->data()->clear();
    }
    if (fHigh > 0) {
        plot_->xAxis->setRange(std::pow(10.0, std::floor(std::log10(fLow))),
                               std::pow(10.0, std::ceil(std::log10(fHigh))));
        if (phaseNoise)
            plot_->yAxis->setRange(10.0 * std::floor(vLow / 10.0) - 10.0,
                                   10.0 * std::ceil(vHigh / 10.0) + 10.0);
        else
            plot_->yAxis->setRange(std::pow(10.0, std::floor(std::log10(vLow))),
                                   std::pow(10.0, std::ceil(std::log10(vHigh))));
    }
    if (!options.Title.isEmpty() && !titleElement_) {
        plot_->plotLayout()->insertRow(0);
        titleElement_ = new QCPTextElement(plot_, options.Title);
        plot_->plotLayout()->addElement(0, 0, titleElement_);
    } else if (titleElement_) {
        titleElement_->setText(options.Title);
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

QString RenderSpectrumPlot(const QString& fileName, const std::vector<TSpectrumTrace>& traces,
                           const TSpectrumPlotOptions& options, int width, int height)
{
    return RenderPlotFile(fileName, width, height,
                          options.Title.isEmpty() ? QStringLiteral("Phase noise") : options.Title,
                          [&](std::unique_ptr<QWidget>& holder) {
                              auto view = std::make_unique<TSpectrumPlot>();
                              view->resize(width, height);
                              view->SetTraces(traces, options);
                              QCustomPlot* plot = view->Plot();
                              holder = std::move(view);
                              return plot;
                          });
}
