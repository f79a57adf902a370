// The graph view copies what a tick changed: every range of columns, each on
// its own, and the screen then shows the image as it is.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QtTest/QtTest>

#include "display/GraphImage.h"
#include "display/ui/GraphView.h"

namespace {

QImage ScreenOf(QWidget& widget)
{
    return widget.screen()->grabWindow(widget.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(GraphView, ShowsEveryChangedRangeOfATick)
{
    constexpr int Height = 120;
    TGraphImage graph(Height);
    TGraphView view(graph);
    view.resize(TGraphImage::Width, Height);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(20);
    const QImage blank = graph.Image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(ScreenOf(view), blank);

    // Two ranges far apart, as a tick's swept columns and the unit labels at
    // the left: the paint region holds two rectangles.
    graph.BeginPass();
    for (int x = 700; x < 720; ++x) {
        graph.DrawGridColumn(x, true, 1, TFormatSettings{}, x == 719);
        graph.DrawTrace(1, x, 20 + x % 7);
    }
    for (int x = 3; x < 6; ++x)
        graph.DrawTrace(2, x, 90 - 10 * x);
    graph.EndPass();
    const QImage drawn = graph.Image().convertToFormat(QImage::Format_RGB32);
    ASSERT_NE(drawn, blank);
    view.ShowChanged();
    QTest::qWait(50);
    const QImage shown = ScreenOf(view);
    ASSERT_EQ(shown.size(), drawn.size());
    int wrong = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < TGraphImage::Width; ++x)
            if (shown.pixel(x, y) != drawn.pixel(x, y) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y;
    EXPECT_EQ(wrong, 0);
}

} // namespace
