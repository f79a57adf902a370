#include <gtest/gtest.h>

#include <QFile>
#include <qcustomplot.h>

#include "analysis/PhaseSpectrum.h"
#include "analysis/ui/SpectrumPlot.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <random>

namespace {

// The spectrum of white phase noise of 1 ps at 1 ms, at Carrier (0: none).
TPhaseSpectrum WhiteSpectrum(double carrier)
{
    std::mt19937_64 random(6);
    std::normal_distribution<double> normal(0.0, 1e-12);
    TPhaseData data;
    data.Tau0 = 1e-3;
    data.X.resize(1 << 14);
    for (double& x : data.X)
        x = normal(random);
    TSpectrumOptions options;
    options.Carrier = carrier;
    return ComputePhaseSpectrum(data, options);
}

TEST(SpectrumPlot, LfAtACarrierElseSyWithTheFitOnRequest)
{
    TSpectrumPlot plot;
    const TPhaseSpectrum atCarrier = WhiteSpectrum(1e7);
    plot.SetTraces({{"Ch 2", QColor(0x008000), atCarrier}}, {});
    EXPECT_TRUE(plot.ShowsPhaseNoise());
    EXPECT_EQ(plot.Plot()->yAxis->scaleType(), QCPAxis::stLinear);
    ASSERT_EQ(plot.Graph(0)->dataCount(), static_cast<int>(atCarrier.Rows.size()));
    // The points are the rows' L(f); white PM at 10 MHz lies near -114 dBc/Hz.
    EXPECT_DOUBLE_EQ(plot.Graph(0)->data()->at(3)->value, *atCarrier.Rows[3].Lf);
    EXPECT_NEAR(plot.Graph(0)->data()->at(20)->value, -114.0, 3.0);
    EXPECT_FALSE(plot.FitGraph(0)->visible());

    // One trace without a carrier turns the axis to S_y, log scaled.
    TSpectrumPlotOptions fit;
    fit.Fit = true;
    plot.SetTraces({{"Ch 2", QColor(0x008000), atCarrier}, {"Ch 3", QColor(0x0000ff), WhiteSpectrum(0)}},
                   fit);
    EXPECT_FALSE(plot.ShowsPhaseNoise());
    EXPECT_EQ(plot.Plot()->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_TRUE(plot.Plot()->yAxis->label().contains("S_y"));
    // The same record (one seed) without a carrier: its rows S_y.
    EXPECT_DOUBLE_EQ(plot.Graph(1)->data()->at(3)->value, atCarrier.Rows[3].Sy);
    // The fit of white PM follows h2 f^2 through the rows.
    ASSERT_TRUE(plot.FitGraph(1)->visible());
    EXPECT_NEAR(plot.FitGraph(1)->data()->at(20)->value / plot.Graph(1)->data()->at(20)->value, 1.0, 0.3);
}

TEST(SpectrumPlot, FilesAreWrittenOrRefusedWithAReason)
{
    zvtest::TempDir dir;
    const std::vector<TSpectrumTrace> traces{{"measured", QColor(0x005ab4), WhiteSpectrum(1e7)}};
    for (const char* name : {"lf.png", "lf.svg"}) {
        const QString file = QString::fromStdString(dir.File(name));
        EXPECT_EQ(RenderSpectrumPlot(file, traces, {}), "") << name;
        EXPECT_GT(QFile(file).size(), 1000) << name;
    }
    EXPECT_TRUE(
        RenderSpectrumPlot(QString::fromStdString(dir.File("lf.jpg")), traces, {}).contains(".png or .svg"));
}

} // namespace
