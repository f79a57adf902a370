#include "analysis/ui/SigmaTauPlot.h"

#include "analysis/ui/PlotFile.h"

#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace {

struct TDeviationLabel {
    TDeviation Deviation;
    const char* Axis;
};

constexpr std::array<TDeviationLabel, 15> DeviationLabels = {{
    {TDeviation::Adev, "ADEV  \u03c3y(\u03c4)"},
    {TDeviation::Oadev, "OADEV  \u03c3y(\u03c4)"},
    {TDeviation::Mdev, "MDEV  Mod \u03c3y(\u03c4)"},
    {TDeviation::Tdev, "TDEV  \u03c3x(\u03c4) (s)"},
    {TDeviation::Hdev, "HDEV  H\u03c3y(\u03c4)"},
    {TDeviation::Ohdev, "OHDEV  H\u03c3y(\u03c4)"},
    {TDeviation::Totdev, "TOTDEV  Tot\u03c3y(\u03c4)"},
    {TDeviation::Mtie, "MTIE (s)"},
    {TDeviation::Mtotdev, "MTOTDEV  Mod Tot\u03c3y(\u03c4)"},
    {TDeviation::Ttotdev, "TTOTDEV  Tot\u03c3x(\u03c4) (s)"},
    {TDeviation::Htotdev, "HTOTDEV  HTot\u03c3y(\u03c4)"},
    {TDeviation::Theo1, "Theo1  \u03c3y(\u03c4)"},
    {TDeviation::Theobr, "TheoBR  \u03c3y(\u03c4)"},
    {TDeviation::Theoh, "TheoH  \u03c3y(\u03c4)"},
    {TDeviation::Tierms, "TIE rms (s)"},
}};

// Log-log slope of each power-law noise type, by deviation family: the
// Allan and Hadamard deviations cannot tell white from flicker PM (both
// tau^-1), the modified ones can, and TDEV is tau times MDEV.
struct TNoiseSlope {
    const char* Name;
    double Allan;
    double Modified;
    double Time;
};

constexpr std::array<TNoiseSlope, 5> NoiseSlopes = {{
    {"WPM", -1.0, -1.5, -0.5},
    {"FPM", -1.0, -1.0, 0.0},
    {"WFM", -0.5, -0.5, 0.5},
    {"FFM", 0.0, 0.0, 1.0},
    {"RWFM", 0.5, 0.5, 1.5},
}};

double SlopeOf(const TNoiseSlope& n, TDeviation d)
{
    switch (d) {
    case TDeviation::Mdev:
    case TDeviation::Mtotdev:
        return n.Modified;
    case TDeviation::Tdev:
    case TDeviation::Ttotdev:
        return n.Time;
    default:
        return n.Allan;
    }
}

QString SlopeText(double slope)
{
    if (slope == 0.0)
        return QStringLiteral("\u03c4^0");
    const double half = slope * 2.0;
    if (std::fabs(half - std::round(half)) < 1e-9 && std::fabs(std::fmod(half, 2.0)) > 0.5)
        return QStringLiteral("\u03c4^%1/2").arg(static_cast<int>(std::round(half)));
    return QStringLiteral("\u03c4^%1").arg(static_cast<int>(std::round(slope)));
}

// Light channel colours (white, cream, light yellow) vanish on the white
// plot: their markers get a dark outline and their lines a darker shade.
bool IsLight(const QColor& c)
{
    return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF() > 0.7;
}

// Decade bounds around [lo, hi] (both > 0): whole decades, at least two,
// so that the log ticks always fall on decades. A short span grows upward
// (Grow > 0, taus to come) or downward (sigmas fall with tau).
std::pair<double, double> DecadeRange(double lo, double hi, int grow)
{
    if (!(lo > 0.0) || !(hi > 0.0) || !std::isfinite(lo) || !std::isfinite(hi))
        return {1e-1, 1e1};
    double a = std::floor(std::log10(lo) + 1e-9);
    double b = std::ceil(std::log10(hi) - 1e-9);
    if (b - a < 2.0) {
        if (grow > 0)
            b = a + 2.0;
        else
            a = b - 2.0;
    }
    return {std::pow(10.0, a), std::pow(10.0, b)};
}

} // namespace

QString SigmaAxisLabel(TDeviation d)
{
    for (const auto& l : DeviationLabels)
        if (l.Deviation == d)
            return QString::fromUtf8(l.Axis);
    return QStringLiteral("\u03c3(\u03c4)");
}

QString AxisLabelOf(const std::vector<TDeviation>& devs)
{
    if (devs.size() == 1)
        return SigmaAxisLabel(devs.front());
    QStringList names;
    for (TDeviation d : devs)
        names << QString::fromUtf8(std::string(DeviationName(d)).c_str()).toUpper();
    return names.join(QStringLiteral(", ")) +
           (IsTimeDeviation(devs.front()) ? QStringLiteral(" (s)") : QString());
}

TSigmaTauPlot::TSigmaTauPlot(QWidget* parent) : QWidget(parent), plot_(new QCustomPlot(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    plot_->setObjectName("SigmaTauPlot");
    // A replot paints with the rest of its window in the next paint cycle,
    // not at once with a flush to the screen of its own.
    plot_->setPlottingHint(QCP::phImmediateRefresh, false);
    plot_->setNoAntialiasingOnDrag(true);
    // On screen the circles are copies of one smooth drawing (CircleMarker);
    // other markers are drawn without antialiasing, which is twice as fast.
    plot_->setNotAntialiasedElements(QCP::aeAll);
    plot_->setAntialiasedElements(QCP::aePlottables);
    plot_->setNotAntialiasedElement(QCP::aeScatters);
    SetupLogPlotAxis(plot_->xAxis, QStringLiteral("Tau (s)"));
    SetupLogPlotAxis(plot_->yAxis, SigmaAxisLabel(TDeviation::Oadev));
    plot_->xAxis2->setVisible(true);
    plot_->yAxis2->setVisible(true);
    plot_->xAxis2->setTickLabels(false);
    plot_->yAxis2->setTickLabels(false);
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot_->xAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(plot_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot_->yAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    plot_->xAxis2->setScaleType(QCPAxis::stLogarithmic);
    plot_->yAxis2->setScaleType(QCPAxis::stLogarithmic);
    plot_->xAxis2->setTicker(plot_->xAxis->ticker());
    plot_->yAxis2->setTicker(plot_->yAxis->ticker());
    plot_->xAxis->setRange(0.1, 10.0);
    plot_->yAxis->setRange(0.1, 10.0);

    PlaceLegendBeside(plot_, font());
}

TSigmaTauPlot::~TSigmaTauPlot() = default;

QCPGraph* TSigmaTauPlot::Graph(int i) const
{
    return i >= 0 && i < TraceCount() ? traces_[i].Graph : nullptr;
}

QCPErrorBars* TSigmaTauPlot::ErrorBars(int i) const
{
    return i >= 0 && i < TraceCount() ? traces_[i].Bars : nullptr;
}

QCPGraph* TSigmaTauPlot::Bounds(int i) const
{
    return i >= 0 && i < TraceCount() ? traces_[i].Bounds : nullptr;
}

QStringList TSigmaTauPlot::GuideLabels() const
{
    return guideLabels_;
}

void TSigmaTauPlot::SetTraces(const std::vector<TSigmaTauTrace>& traces, const TSigmaTauOptions& options)
{
    // Reuse the plottables of a previous call; add or remove only the difference.
    while (traces_.size() > traces.size()) {
        plot_->removePlottable(traces_.back().Bars);
        plot_->removePlottable(traces_.back().Graph);
        if (traces_.back().Bounds)
            plot_->removePlottable(traces_.back().Bounds);
        traces_.pop_back();
    }
    while (traces_.size() < traces.size()) {
        TTraceItems items;
        items.Graph = plot_->addGraph(plot_->xAxis, plot_->yAxis);
        items.Bars = new QCPErrorBars(plot_->xAxis, plot_->yAxis);
        items.Bars->setDataPlottable(items.Graph);
        items.Bars->setErrorType(QCPErrorBars::etValueError);
        items.Bars->setWhiskerWidth(6);
        items.Bars->removeFromLegend();
        traces_.push_back(items);
    }

    TDeviation deviation = options.Deviation;
    // Deviations in seconds (TDEV, TTOTDEV, TIE rms, MTIE) and dimensionless
    // ones never share an axis: with both, the seconds go on the right.
    bool anyTime = false, anyRatio = false;
    std::vector<TDeviation> leftDevs, rightDevs;
    for (const TSigmaTauTrace& trace : traces) {
        if (trace.Result.Rows.empty())
            continue;
        const bool time = IsTimeDeviation(trace.Result.Deviation);
        (time ? anyTime : anyRatio) = true;
        auto& list = time ? rightDevs : leftDevs;
        if (std::find(list.begin(), list.end(), trace.Result.Deviation) == list.end())
            list.push_back(trace.Result.Deviation);
    }
    const bool twoUnits = anyTime && anyRatio;
    if (!twoUnits && !leftDevs.empty())
        deviation = leftDevs.front();
    else if (!twoUnits && !rightDevs.empty())
        deviation = rightDevs.front();
    SetSecondAxis(twoUnits);
    double tauLo = std::numeric_limits<double>::infinity(), tauHi = 0.0;
    double sigLo = std::numeric_limits<double>::infinity(), sigHi = 0.0;
    double secLo = std::numeric_limits<double>::infinity(), secHi = 0.0;
    QVector<double> keys, values, minus, plus;
    for (size_t t = 0; t < traces.size(); ++t) {
        const TSigmaTauTrace& trace = traces[t];
        const bool right = twoUnits && IsTimeDeviation(trace.Result.Deviation);
        QCPAxis* valueAxis = right ? plot_->yAxis2 : plot_->yAxis;
        double& lowest = right ? secLo : sigLo;
        double& highest = right ? secHi : sigHi;
        keys.clear();
        values.clear();
        minus.clear();
        plus.clear();
        size_t nextBreak = 0;
        for (const TStabilityRow& row : trace.Result.Rows) {
            const double sigma = row.Sigma.value_or(0.0);
            if (!(sigma > 0.0) || !(row.Tau > 0.0) || !std::isfinite(sigma))
                continue; // a log axis has no place for zero
            // A point with no value (NaN) is where the graph lifts its pen.
            bool broken = false;
            while (nextBreak < trace.Breaks.size() && trace.Breaks[nextBreak] < row.Tau) {
                broken = true;
                ++nextBreak;
            }
            if (broken && !keys.isEmpty()) {
                keys.push_back(trace.Breaks[nextBreak - 1]);
                values.push_back(std::numeric_limits<double>::quiet_NaN());
                minus.push_back(0.0);
                plus.push_back(0.0);
            }
            keys.push_back(row.Tau);
            values.push_back(sigma);
            const double lo = row.Min && *row.Min > 0.0 ? *row.Min : sigma;
            const double hi = row.Max && std::isfinite(*row.Max) ? *row.Max : sigma;
            minus.push_back(std::max(0.0, sigma - lo));
            plus.push_back(std::max(0.0, hi - sigma));
            tauLo = std::min(tauLo, row.Tau);
            tauHi = std::max(tauHi, row.Tau);
            lowest = std::min(lowest, lo);
            highest = std::max(highest, hi);
        }
        QCPGraph* graph = traces_[t].Graph;
        QCPErrorBars* bars = traces_[t].Bars;
        graph->setValueAxis(valueAxis);
        bars->setValueAxis(valueAxis);
        graph->setData(keys, values, true);
        bars->setData(minus, plus);
        const bool light = IsLight(trace.Colour);
        const QColor line = light ? trace.Colour.darker(135) : trace.Colour;
        graph->setPen(QPen(line, 1.5));
        graph->setScatterStyle(
            CircleMarker(light ? QColor(0x60, 0x60, 0x60) : trace.Colour.darker(115), trace.Colour));
        graph->setName(trace.Name);
        bars->setPen(QPen(light ? trace.Colour.darker(160) : trace.Colour, 1));

        if (!trace.UpperBounds.empty() && !traces_[t].Bounds) {
            traces_[t].Bounds = plot_->addGraph(plot_->xAxis, plot_->yAxis);
            traces_[t].Bounds->setLineStyle(QCPGraph::lsNone);
            traces_[t].Bounds->removeFromLegend();
        }
        if (QCPGraph* bounds = traces_[t].Bounds) {
            bounds->setValueAxis(valueAxis);
            keys.clear();
            values.clear();
            for (const auto& [tau, bound] : trace.UpperBounds) {
                if (!(bound > 0.0) || !(tau > 0.0) || !std::isfinite(bound))
                    continue;
                keys.push_back(tau);
                values.push_back(bound);
                tauLo = std::min(tauLo, tau);
                tauHi = std::max(tauHi, tau);
                lowest = std::min(lowest, bound);
                highest = std::max(highest, bound);
            }
            bounds->setData(keys, values, true);
            // Open, so that it never reads as a measured value.
            bounds->setScatterStyle(
                QCPScatterStyle(QCPScatterStyle::ssTriangleInverted, QPen(line, 1.5), QBrush(Qt::white), 9));
        }
    }

    if (tauHi > 0.0) {
        const auto [x0, x1] = DecadeRange(tauLo, tauHi, +1);
        plot_->xAxis->setRange(x0, x1);
        if (sigHi > 0.0) {
            const auto [y0, y1] = DecadeRange(sigLo, sigHi, -1);
            plot_->yAxis->setRange(y0, y1);
        }
        if (twoUnits && secHi > 0.0) {
            const auto [y0, y1] = DecadeRange(secLo, secHi, -1);
            plot_->yAxis2->setRange(y0, y1);
        }
    }
    plot_->yAxis->setLabel(twoUnits ? AxisLabelOf(leftDevs) : SigmaAxisLabel(deviation));
    plot_->yAxis2->setLabel(twoUnits ? AxisLabelOf(rightDevs) : QString());

    if (options.Title != title_) {
        title_ = options.Title;
        if (title_.isEmpty()) {
            if (titleElement_) {
                plot_->plotLayout()->remove(titleElement_);
                plot_->plotLayout()->simplify();
                titleElement_ = nullptr;
            }
        } else if (titleElement_) {
            titleElement_->setText(title_);
        } else {
            plot_->plotLayout()->insertRow(0);
            titleElement_ = new QCPTextElement(plot_, title_,
                                               QFont(font().family(), font().pointSize() + 1, QFont::Bold));
            plot_->plotLayout()->addElement(0, 0, titleElement_);
        }
    }

    ClearGuides();
    if (options.NoiseGuides)
        DrawGuides(traces, deviation);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TSigmaTauPlot::SetSecondAxis(bool on)
{
    if (on == secondAxis_)
        return;
    secondAxis_ = on;
    // One unit: the right axis mirrors the left one without labels; two: it
    // has its own range, ticks and label.
    plot_->yAxis2->setTickLabels(on);
    if (on) {
        disconnect(plot_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot_->yAxis2,
                   qOverload<const QCPRange&>(&QCPAxis::setRange));
        QSharedPointer<QCPAxisTickerLog> ticker(new QCPAxisTickerLog);
        ticker->setLogBase(10);
        ticker->setSubTickCount(8);
        plot_->yAxis2->setTicker(ticker);
        plot_->yAxis2->setNumberFormat("eb");
        plot_->yAxis2->setNumberPrecision(0);
    } else {
        connect(plot_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot_->yAxis2,
                qOverload<const QCPRange&>(&QCPAxis::setRange));
        plot_->yAxis2->setTicker(plot_->yAxis->ticker());
        plot_->yAxis2->setRange(plot_->yAxis->range());
    }
}

QCPScatterStyle TSigmaTauPlot::CircleMarker(const QColor& border, const QColor& fill)
{
    constexpr double Size = 7.0;
    QCPScatterStyle style(QCPScatterStyle::ssCircle, border, fill, Size);
    if (vectorMarkers_)
        return style;
    // Two dozen traces of circles through the rasterizer's curves took a
    // third of every replot; a smooth circle drawn once and copied is cheap.
    QPixmap& marker = markers_[qMakePair(border.rgba(), fill.rgba())];
    if (marker.isNull()) {
        constexpr int Side = 9; // the circle, its pen and a pixel of margin
        marker = QPixmap(Side, Side);
        marker.fill(Qt::transparent);
        QPainter painter(&marker);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, 1.0));
        painter.setBrush(fill);
        painter.drawEllipse(QPointF(Side / 2.0, Side / 2.0), Size / 2.0, Size / 2.0);
    }
    // The pixmap is what is drawn; the pen and brush say what it was drawn with.
    style.setPixmap(marker);
    style.setPen(QPen(border));
    style.setBrush(fill);
    return style;
}

void TSigmaTauPlot::ClearGuides()
{
    for (auto* line : guideLines_)
        plot_->removeItem(line);
    for (auto* text : guideTexts_)
        plot_->removeItem(text);
    guideLines_.clear();
    guideTexts_.clear();
    guideLabels_.clear();
}

void TSigmaTauPlot::DrawGuides(const std::vector<TSigmaTauTrace>& traces, TDeviation d)
{
    // The guides run through the first point of the first trace with data,
    // so the eye can compare the curve's slope with each noise type's.
    double tau = 0.0, sigma = 0.0;
    for (const auto& trace : traces) {
        for (const auto& row : trace.Result.Rows)
            if (row.Sigma.value_or(0.0) > 0.0 && row.Tau > 0.0) {
                tau = row.Tau;
                sigma = *row.Sigma;
                break;
            }
        if (tau > 0.0)
            break;
    }
    if (!(tau > 0.0)) {
        const QCPRange x = plot_->xAxis->range(), y = plot_->yAxis->range();
        tau = x.lower;
        sigma = std::sqrt(y.lower * y.upper);
    }
    const double xRight = plot_->xAxis->range().upper;
    const QCPRange yRange = plot_->yAxis->range();
    const QPen pen(QColor(0x70, 0x70, 0x70), 1, Qt::DashLine);

    // Types with the same slope share one line and one label.
    std::vector<std::pair<double, QString>> slopes;
    for (const auto& n : NoiseSlopes) {
        const double s = SlopeOf(n, d);
        auto it = std::find_if(slopes.begin(), slopes.end(), [&](const auto& p) { return p.first == s; });
        if (it == slopes.end())
            slopes.emplace_back(s, QString::fromLatin1(n.Name));
        else
            it->second += QLatin1Char('/') + QString::fromLatin1(n.Name);
    }
    for (const auto& [slope, names] : slopes) {
        auto* line = new QCPItemStraightLine(plot_);
        line->setPen(pen);
        line->setClipToAxisRect(true);
        line->point1->setCoords(tau, sigma);
        line->point2->setCoords(tau * 10.0, sigma * std::pow(10.0, slope));
        guideLines_.push_back(line);

        // Label where the line leaves the plot on the right, or at the top
        // or bottom edge when it leaves there first.
        double x = xRight, y = sigma * std::pow(xRight / tau, slope);
        if (y > yRange.upper && slope != 0.0) {
            y = yRange.upper;
            x = tau * std::pow(y / sigma, 1.0 / slope);
        } else if (y < yRange.lower && slope != 0.0) {
            y = yRange.lower;
            x = tau * std::pow(y / sigma, 1.0 / slope);
        }
        const QString label = names + QLatin1Char(' ') + SlopeText(slope);
        auto* text = new QCPItemText(plot_);
        text->setClipToAxisRect(true);
        text->position->setCoords(x, y);
        text->setPositionAlignment(Qt::AlignRight | (y >= yRange.upper ? Qt::AlignTop : Qt::AlignBottom));
        text->setText(label);
        text->setColor(QColor(0x50, 0x50, 0x50));
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 0.8);
        text->setFont(f);
        guideTexts_.push_back(text);
        guideLabels_.push_back(label);
    }
}

QString RenderSigmaTauPlot(const QString& fileName, const std::vector<TSigmaTauTrace>& traces,
                           const TSigmaTauOptions& options, int width, int height)
{
    return RenderPlotFile(fileName, width, height,
                          options.Title.isEmpty() ? QStringLiteral("Sigma-tau plot") : options.Title,
                          [&](std::unique_ptr<QWidget>& holder) {
                              auto view = std::make_unique<TSigmaTauPlot>();
                              view->SetVectorMarkers(true);
                              view->resize(width, height);
                              view->SetTraces(traces, options);
                              QCustomPlot* plot = view->Plot();
                              holder = std::move(view);
                              return plot;
                          });
}
