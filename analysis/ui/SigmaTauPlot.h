#pragma once
// The sigma-tau plot shared by the live stability window and the stability
// tool's --plot: log-log axes with decade grid lines, one trace per series
// with markers and confidence error bars, a legend, and optional guide lines
// for the slopes of the five power-law noise types.

#include "analysis/StabilityTypes.h"

#include <QColor>
#include <QHash>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QCustomPlot;
class QCPGraph;
class QCPErrorBars;
class QCPItemStraightLine;
class QCPScatterStyle;

struct TSigmaTauTrace {
    QString Name;
    QColor Colour;
    TStabilityResult Result;
    /// Points known only from above, (tau, bound): an estimate that came out
    /// negative, drawn at its upper limit as an open downward triangle.
    std::vector<std::pair<double, double>> UpperBounds{};
    /// Taus (rising) of estimates left out of the rows: the curve does not run
    /// across them, as if the points on either side were neighbours.
    std::vector<double> Breaks{};
};

struct TSigmaTauOptions {
    /// Deviation of the axis label when there are no traces to take it from.
    TDeviation Deviation = TDeviation::Oadev;
    bool NoiseGuides = false;
    QString Title;
};

/// Axis label of a deviation: its name and unit ("TDEV (s)").
QString SigmaAxisLabel(TDeviation d);
/// Axis label of deviations of one unit: the one's label, or their names.
QString AxisLabelOf(const std::vector<TDeviation>& devs);

class TSigmaTauPlot : public QWidget {
    Q_OBJECT

public:
    explicit TSigmaTauPlot(QWidget* parent = nullptr);
    ~TSigmaTauPlot() override;

    /// Replaces the traces and redraws. Existing graphs are reused, so a
    /// window refreshing the same set of traces does not rebuild the plot.
    void SetTraces(const std::vector<TSigmaTauTrace>& traces, const TSigmaTauOptions& options);
    /// Markers as vector circles (for files) instead of copies of one
    /// drawing per colour (on screen, where the plot is redrawn every second).
    void SetVectorMarkers(bool on) { vectorMarkers_ = on; }

    QCustomPlot* Plot() const { return plot_; }
    int TraceCount() const { return static_cast<int>(traces_.size()); }
    /// The graph and error bars of trace i (for tests).
    QCPGraph* Graph(int i) const;
    QCPErrorBars* ErrorBars(int i) const;
    /// The upper-bound markers of trace i (nullptr while it has none yet).
    QCPGraph* Bounds(int i) const;
    /// Noise guides currently drawn, as their label texts.
    QStringList GuideLabels() const;

private:
    struct TTraceItems {
        QCPGraph* Graph = nullptr;
        QCPErrorBars* Bars = nullptr;
        QCPGraph* Bounds = nullptr; // made when a trace first has bounds
    };
    void SetSecondAxis(bool on);
    void ClearGuides();
    void DrawGuides(const std::vector<TSigmaTauTrace>& traces, TDeviation d);
    QCPScatterStyle CircleMarker(const QColor& border, const QColor& fill);

    QCustomPlot* plot_;
    std::vector<TTraceItems> traces_;
    std::vector<QCPItemStraightLine*> guideLines_;
    QStringList guideLabels_;
    std::vector<class QCPItemText*> guideTexts_;
    QString title_;
    class QCPTextElement* titleElement_ = nullptr;
    bool vectorMarkers_ = false;
    bool secondAxis_ = false;                   // the right axis has a unit of its own
    QHash<QPair<QRgb, QRgb>, QPixmap> markers_; // by border and fill colour
};

/// Renders the plot to a file without a window: PNG for ".png", SVG for
/// ".svg" (case-insensitive), Width x Height pixels. Creates an offscreen Qt
/// application when the program has none (a command-line tool). Returns an
/// empty text on success, otherwise why the file was not written.
QString RenderSigmaTauPlot(const QString& fileName, const std::vector<TSigmaTauTrace>& traces,
                           const TSigmaTauOptions& options, int width = 900, int height = 650);
