#include <gtest/gtest.h>

#include <cmath>

#include <QFile>
#include <QImage>
#include <qcustomplot.h>

#include "analysis/ui/SigmaTauPlot.h"
#include "tests/support/TestSupport.h"

namespace {

// A white-FM-like result: sigma falls as tau^-1/2, 10 % confidence limits.
TStabilityResult Result(TDeviation d, double sigma1, int rows)
{
    TStabilityResult r;
    r.Deviation = d;
    r.Tau0 = 1.0;
    r.Points = 1 << rows;
    for (int i = 0; i < rows; ++i) {
        TStabilityRow row;
        row.Af = int64_t{1} << i;
        row.Tau = static_cast<double>(row.Af);
        row.N = r.Points - row.Af;
        row.Alpha = 0;
        row.Sigma = sigma1 / std::sqrt(row.Tau);
        row.Min = *row.Sigma * 0.9;
        row.Max = *row.Sigma * 1.2;
        r.Rows.push_back(row);
    }
    return r;
}

TEST(SigmaTauPlot, TracesCarryPointsErrorBarsColoursAndDecadeRanges)
{
    TSigmaTauPlot plot;
    std::vector<TSigmaTauTrace> traces = {{"Ch 2", QColor(0x008000), Result(TDeviation::Oadev, 1e-11, 8)},
                                          {"Ch 13", QColor(0xFFFFFF), Result(TDeviation::Oadev, 3e-12, 5)}};
    // A zero sigma (the reference channel against itself) has no place on a log axis.
    traces[1].Result.Rows[2].Sigma = 0.0;
    plot.SetTraces(traces, {});
    ASSERT_EQ(plot.TraceCount(), 2);
    QCPGraph* g = plot.Graph(0);
    ASSERT_EQ(g->dataCount(), 8);
    EXPECT_DOUBLE_EQ(g->data()->at(3)->key, 8.0);
    EXPECT_DOUBLE_EQ(g->data()->at(3)->value, 1e-11 / std::sqrt(8.0));
    QCPErrorBars* bars = plot.ErrorBars(0);
    ASSERT_EQ(bars->dataCount(), 8);
    EXPECT_NEAR(bars->data()->at(3).errorMinus, 0.1 * 1e-11 / std::sqrt(8.0), 1e-24);
    EXPECT_NEAR(bars->data()->at(3).errorPlus, 0.2 * 1e-11 / std::sqrt(8.0), 1e-24);
    EXPECT_EQ(g->pen().color(), QColor(0x008000));
    EXPECT_EQ(g->name(), "Ch 2");
    EXPECT_EQ(plot.Graph(1)->dataCount(), 4);
    // White on white would vanish: the marker keeps the colour, its outline is dark.
    EXPECT_EQ(plot.Graph(1)->scatterStyle().brush().color(), QColor(0xFFFFFF));
    EXPECT_LT(plot.Graph(1)->scatterStyle().pen().color().lightness(), 128);
    // On screen the marker is one drawing of that circle, copied to each point;
    // a file gets vector circles.
    const QImage marker = g->scatterStyle().pixmap().toImage();
    ASSERT_EQ(g->scatterStyle().shape(), QCPScatterStyle::ssPixmap);
    EXPECT_EQ(marker.pixelColor(marker.width() / 2, marker.height() / 2), QColor(0x008000));
    EXPECT_EQ(marker.pixelColor(0, 0).alpha(), 0);
    TSigmaTauPlot forFile;
    forFile.SetVectorMarkers(true);
    forFile.SetTraces(traces, {});
    EXPECT_EQ(forFile.Graph(0)->scatterStyle().shape(), QCPScatterStyle::ssCircle);

    QCustomPlot* p = plot.Plot();
    EXPECT_EQ(p->xAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(p->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(p->xAxis->label(), "Tau (s)");
    EXPECT_DOUBLE_EQ(p->xAxis->range().lower, 1.0);
    EXPECT_DOUBLE_EQ(p->xAxis->range().upper, 1000.0);
    EXPECT_NEAR(p->yAxis->range().lower, 1e-13, 1e-27);
    EXPECT_NEAR(p->yAxis->range().upper, 1e-10, 1e-24);
    EXPECT_TRUE(p->yAxis->label().startsWith("OADEV"));
    EXPECT_EQ(p->legend->itemCount(), 2); // error bars stay out of the legend

    // Fewer traces later: the extra graphs go, the rest are reused.
    QCPGraph* first = plot.Graph(0);
    plot.SetTraces({traces[0]}, {});
    EXPECT_EQ(plot.TraceCount(), 1);
    EXPECT_EQ(plot.Graph(0), first);
    EXPECT_EQ(p->graphCount(), 1);
    EXPECT_EQ(p->legend->itemCount(), 1);
}

TEST(SigmaTauPlot, NoLineRunsAcrossAnEstimateLeftOut)
{
    TSigmaTauPlot plot;
    TSigmaTauTrace trace{"Hat", QColor(0x0000FF), Result(TDeviation::Oadev, 1e-11, 5)};
    // The estimate at tau 4 came out negative: left out, the line breaks there.
    trace.Result.Rows.erase(trace.Result.Rows.begin() + 2);
    trace.Breaks = {4.0};
    trace.UpperBounds = {{4.0, 1e-11}};
    plot.SetTraces({trace}, {});
    QCPGraph* g = plot.Graph(0);
    ASSERT_EQ(g->dataCount(), 5);
    EXPECT_DOUBLE_EQ(g->data()->at(2)->key, 4.0);
    EXPECT_TRUE(std::isnan(g->data()->at(2)->value));
    EXPECT_DOUBLE_EQ(g->data()->at(3)->key, 8.0);
    EXPECT_EQ(plot.ErrorBars(0)->dataCount(), 5);
    // A break before the first point or after the last one adds nothing.
    trace.Breaks = {0.5, 4.0, 64.0};
    plot.SetTraces({trace}, {});
    EXPECT_EQ(plot.Graph(0)->dataCount(), 5);
}

TEST(SigmaTauPlot, AxisLabelNamesTheDeviationAndTdevInSeconds)
{
    EXPECT_TRUE(SigmaAxisLabel(TDeviation::Tdev).startsWith("TDEV"));
    EXPECT_TRUE(SigmaAxisLabel(TDeviation::Tdev).endsWith("(s)"));
    EXPECT_TRUE(SigmaAxisLabel(TDeviation::Mdev).startsWith("MDEV"));
    EXPECT_TRUE(SigmaAxisLabel(TDeviation::Ohdev).startsWith("OHDEV"));
    TSigmaTauPlot plot;
    TSigmaTauOptions options;
    options.Deviation = TDeviation::Mdev;
    plot.SetTraces({}, options); // no data yet: the label still follows the choice
    EXPECT_TRUE(plot.Plot()->yAxis->label().startsWith("MDEV"));
}

TEST(SigmaTauPlot, SecondsAndRatiosGetAnAxisEach)
{
    TSigmaTauPlot plot;
    const std::vector<TSigmaTauTrace> mixed = {
        {"OADEV", QColor(0x008000), Result(TDeviation::Oadev, 1e-11, 6)},
        {"TDEV", QColor(0x0000FF), Result(TDeviation::Tdev, 3e-9, 6)},
        {"TIERMS", QColor(0xFF0000), Result(TDeviation::Tierms, 1e-8, 6)},
    };
    plot.SetTraces(mixed, {});
    QCustomPlot* p = plot.Plot();
    EXPECT_EQ(plot.Graph(0)->valueAxis(), p->yAxis);
    EXPECT_EQ(plot.Graph(1)->valueAxis(), p->yAxis2);
    EXPECT_EQ(plot.Graph(2)->valueAxis(), p->yAxis2);
    EXPECT_TRUE(p->yAxis2->tickLabels());
    EXPECT_TRUE(p->yAxis->label().startsWith("OADEV"));
    EXPECT_EQ(p->yAxis2->label(), "TDEV, TIERMS (s)");
    // Each axis spans its own traces: the seconds reach 1e-8, the ratios stay below 1e-10.
    EXPECT_GE(p->yAxis2->range().upper, 1e-8);
    EXPECT_LE(p->yAxis->range().upper, 1e-10);
    EXPECT_EQ(p->legend->itemCount(), 3);

    plot.SetTraces({mixed[0]}, {}); // one unit again: the right axis only mirrors
    EXPECT_EQ(plot.Graph(0)->valueAxis(), p->yAxis);
    EXPECT_FALSE(p->yAxis2->tickLabels());
    EXPECT_EQ(p->yAxis2->range(), p->yAxis->range());
}

TEST(SigmaTauPlot, NoiseGuidesFollowTheDeviationsSlopes)
{
    struct TCase {
        TDeviation D;
        QStringList Labels;
    };
    const TCase cases[] = {
        {TDeviation::Oadev,
         {QString::fromUtf8("WPM/FPM \u03c4^-1"), QString::fromUtf8("WFM \u03c4^-1/2"),
          QString::fromUtf8("FFM \u03c4^0"), QString::fromUtf8("RWFM \u03c4^1/2")}},
        {TDeviation::Mdev,
         {QString::fromUtf8("WPM \u03c4^-3/2"), QString::fromUtf8("FPM \u03c4^-1"),
          QString::fromUtf8("WFM \u03c4^-1/2"), QString::fromUtf8("FFM \u03c4^0"),
          QString::fromUtf8("RWFM \u03c4^1/2")}},
        {TDeviation::Tdev,
         {QString::fromUtf8("WPM \u03c4^-1/2"), QString::fromUtf8("FPM \u03c4^0"),
          QString::fromUtf8("WFM \u03c4^1/2"), QString::fromUtf8("FFM \u03c4^1"),
          QString::fromUtf8("RWFM \u03c4^3/2")}},
    };
    for (const auto& c : cases) {
        TSigmaTauPlot plot;
        TSigmaTauOptions options;
        options.NoiseGuides = true;
        plot.SetTraces({{"Ch 2", Qt::blue, Result(c.D, 1e-11, 6)}}, options);
        EXPECT_EQ(plot.GuideLabels(), c.Labels) << SigmaAxisLabel(c.D).toStdString();
        options.NoiseGuides = false;
        plot.SetTraces({{"Ch 2", Qt::blue, Result(c.D, 1e-11, 6)}}, options);
        EXPECT_TRUE(plot.GuideLabels().isEmpty());
        EXPECT_EQ(plot.Plot()->itemCount(), 0);
    }
}

TEST(SigmaTauPlot, RendersPngAndSvgFilesAndRefusesOtherNames)
{
    zvtest::TempDir dir;
    const std::vector<TSigmaTauTrace> traces = {
        {"Ch 2", QColor(0x0000FF), Result(TDeviation::Oadev, 1e-11, 8)}};
    TSigmaTauOptions options;
    options.NoiseGuides = true;
    options.Title = "run 1";
    const QString png = QString::fromStdString(dir.File("plot.png"));
    EXPECT_EQ(RenderSigmaTauPlot(png, traces, options, 640, 480), "");
    QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 480));
    // The blue trace is drawn somewhere in the picture.
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            blue += image.pixelColor(x, y) == QColor(0x0000FF);
    EXPECT_GT(blue, 20);

    const QString svg = QString::fromStdString(dir.File("plot.SVG"));
    EXPECT_EQ(RenderSigmaTauPlot(svg, traces, options), "");
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("Tau (s)"));

    EXPECT_NE(RenderSigmaTauPlot(QString::fromStdString(dir.File("plot.jpg")), traces, options), "");
    EXPECT_NE(
        RenderSigmaTauPlot(QString::fromStdString(dir.File("no/such/folder/plot.png")), traces, options), "");
    EXPECT_NE(
        RenderSigmaTauPlot(QString::fromStdString(dir.File("no/such/folder/plot.svg")), traces, options), "");
}

} // namespace
