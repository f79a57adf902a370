#include <gtest/gtest.h>

#include <vector>

#include "display/GraphImage.h"
#include "base/ProgramValues.h"
#include "tests/display/GraphPixels.h"

namespace {

using graphtest::Black;
using graphtest::CountColour;
using graphtest::Pixel;
using graphtest::Silver;
using graphtest::White;

constexpr uint32_t Blue = 0x0000FF; // channel 3
constexpr TFormatSettings Dot{'.', ','};

class GraphImageTest : public ::testing::Test {
protected:
    TGraphImage graph{314};
    const QImage& image() const { return graph.Image(); }
    /// Fills a column with channel 3's colour, standing for old traces.
    void Smear(int x)
    {
        TGraphPass pass(graph);
        for (int y = 0; y < graph.Height(); ++y) {
            graph.ForgetTrace(3);
            graph.DrawTrace(3, x, y);
        }
    }
};

TEST_F(GraphImageTest, GridDashesOnRows57_157_257InEveryOtherThreeColumns)
{
    for (int x = 0; x < 12; ++x)
        graph.DrawGridColumn(x, false, 1000, Dot);
    for (int row : {57, 157, 257}) {
        // columns 3..5 and 9..11 carry dashes two pixels wide
        for (int x : {3, 4, 5, 6, 9, 10, 11, 12})
            EXPECT_EQ(Pixel(image(), x, row), Silver) << "x=" << x << " row=" << row;
        for (int x : {0, 1, 2, 7, 8})
            EXPECT_EQ(Pixel(image(), x, row), White) << "x=" << x << " row=" << row;
    }
    EXPECT_EQ(CountColour(image(), Silver), 3 * 8);
}

TEST_F(GraphImageTest, EraserClearsTheColumnAheadOnlyWhileErasing)
{
    Smear(7);
    graph.DrawGridColumn(6, false, 1000, Dot);
    EXPECT_EQ(CountColour(image(), Blue, 7, 0, 7, 313), 314);
    graph.DrawGridColumn(6, true, 1000, Dot);
    EXPECT_EQ(CountColour(image(), White, 7, 0, 7, 313), 314);
    // the cursor, three columns ahead
    EXPECT_GT(CountColour(image(), Black, 8, 0, 9, 313), 100);
}

TEST_F(GraphImageTest, LastTwoColumnsEraseTheFirstColumnsOfTheNextSweep)
{
    Smear(1);
    Smear(2);
    graph.DrawGridColumn(1000, true, 1000, Dot);
    EXPECT_EQ(CountColour(image(), White, 1, 0, 1, 313), 314);
    EXPECT_EQ(CountColour(image(), Blue, 2, 0, 2, 313), 314);
    graph.DrawGridColumn(1001, true, 1000, Dot);
    EXPECT_EQ(CountColour(image(), White, 2, 0, 2, 313), 314);
}

TEST_F(GraphImageTest, GridLineWithTimeAndUnitLabelsEveryHundredColumns)
{
    Smear(100);
    Smear(4);
    graph.SetUnitLabels(GraphUnitLabels(TGraphQuantity::PhaDiff, 200, Dot));
    graph.DrawGridColumn(99, true, 1000, Dot);
    // the labels' cells are filled white: old traces under them are gone
    EXPECT_EQ(CountColour(image(), Blue, 4, 142, 4, 152), 0);
    EXPECT_EQ(CountColour(image(), Blue, 4, 60, 4, 140), 81);
    // a dotted silver line whose gaps are white: old traces are gone
    EXPECT_EQ(CountColour(image(), Blue, 100, 0, 100, 313), 0);
    EXPECT_GT(CountColour(image(), Silver, 100, 0, 100, 313), 100);
    // "100s" ends at x = 99 and starts 15 rows above the bottom
    EXPECT_GT(CountColour(image(), Black, 70, 299, 98, 313), 10);
    EXPECT_EQ(CountColour(image(), Black, 99, 299, 99, 313), 0);
    EXPECT_EQ(CountColour(image(), Black, 0, 280, 98, 298), 0);
    // unit labels at x = 2: zero label from row 142, plus from 42, minus from 242
    for (int top : {42, 142, 242}) {
        EXPECT_GT(CountColour(image(), Black, 2, top, 60, top + 12), 10) << top;
        EXPECT_EQ(CountColour(image(), Black, 0, top - 6, 60, top - 1), 0) << top;
        EXPECT_EQ(CountColour(image(), Black, 0, top, 1, top + 12), 0) << top;
    }
}

// Stamping the unit labels on themselves changes no pixel: a grid line
// stamps them again only when something was drawn over their columns or
// their texts changed, so a tick away from them does not copy their columns.
TEST_F(GraphImageTest, UnitLabelsStampedAgainOnlyWhenCoveredOrChanged)
{
    const auto sweep = [&](int from, int to) {
        TGraphPass pass(graph);
        for (int x = from; x < to; ++x) {
            graph.DrawGridColumn(x, true, 1, Dot);
            graph.DrawTrace(3, x, (x * 37) % 314);
        }
    };
    sweep(0, 120); // the labels go on top of the traces at column 99
    EXPECT_EQ(CountColour(image(), Blue, 4, 142, 4, 152), 0);
    graph.TakeChanged();

    sweep(120, 320); // grid lines at 199 and 299, nothing near the labels
    for (const TGraphImage::TColumns& c : graph.TakeChanged())
        EXPECT_GE(c.First, 120) << c.First << ".." << c.Last;

    Smear(4); // a trace across the labels
    sweep(320, 400);
    EXPECT_EQ(CountColour(image(), Blue, 4, 142, 4, 152), 0);

    const QImage before = image().copy(0, 0, 100, graph.Height());
    graph.SetUnitLabels(GraphUnitLabels(TGraphQuantity::PhaDiff, 500, Dot));
    sweep(400, 500);
    EXPECT_NE(image().copy(0, 0, 100, graph.Height()), before);
}

TEST_F(GraphImageTest, NoEraserLabelsOrCursorWhileNotErasing)
{
    graph.DrawGridColumn(99, false, 1000, Dot);
    EXPECT_EQ(CountColour(image(), Black), 0);
    EXPECT_EQ(CountColour(image(), Silver), 3 * 2); // (99 div 3) is odd: the dashes only
}

TEST_F(GraphImageTest, TraceStartsWithADotAndJoinsColumnsWithoutTheEndPoint)
{
    graph.DrawTrace(3, 10, 3);
    EXPECT_EQ(CountColour(image(), Blue), 1);
    EXPECT_EQ(Pixel(image(), 10, 3), Blue);
    EXPECT_EQ(graph.LastY(3), 3);

    // from row 3 in column 11 down to row 10: rows 3..10, not row 11
    graph.DrawTrace(3, 11, 10);
    EXPECT_EQ(CountColour(image(), Blue, 11, 3, 12, 10), 8);
    EXPECT_EQ(CountColour(image(), Blue, 0, 11, 1001, 313), 0);

    // the same row again: one pixel
    graph.DrawTrace(3, 12, 10);
    EXPECT_EQ(Pixel(image(), 12, 10), Blue);
    EXPECT_EQ(CountColour(image(), Blue, 13, 0, 13, 313), 0);
    EXPECT_EQ(CountColour(image(), Blue, 12, 11, 12, 313), 0);

    // column 0 always starts a new point
    graph.DrawTrace(3, 0, 200);
    EXPECT_EQ(CountColour(image(), Blue, 0, 0, 1, 313), 1);

    graph.ForgetTrace(3);
    EXPECT_EQ(graph.LastY(3), -1);
}

TEST_F(GraphImageTest, TracesUseTheChannelColours)
{
    for (int ch = 1; ch <= 12; ++ch)
        graph.DrawTrace(ch, 20 + ch, 100 + ch);
    for (int ch = 1; ch <= 12; ++ch)
        EXPECT_EQ(Pixel(image(), 20 + ch, 100 + ch), ChannelColour[ch]) << ch;
}

TEST_F(GraphImageTest, NewHeightStartsABlankPicture)
{
    graph.DrawTrace(3, 10, 3);
    graph.SetHeight(200);
    EXPECT_EQ(graph.Height(), 200);
    EXPECT_EQ(graph.Image().width(), TGraphImage::Width);
    EXPECT_EQ(CountColour(image(), White), TGraphImage::Width * 200);
    EXPECT_EQ(graph.LastY(3), -1);
    // rows of a 200-pixel image: centre 100 and 0, 200 is outside
    graph.DrawGridColumn(3, false, 1000, Dot);
    EXPECT_EQ(Pixel(image(), 3, 0), Silver);
    EXPECT_EQ(Pixel(image(), 3, 100), Silver);
    graph.SetHeight(0); // a collapsed panel keeps a one-row picture
    EXPECT_EQ(graph.Height(), 1);
}

TEST_F(GraphImageTest, ChangedColumnsCoverEveryPixelDrawnAndLittleMore)
{
    graph.TakeChanged(); // the blank picture
    // A tick's sweep of 100 columns with the grid line and its labels, once
    // in the middle and once across the right edge.
    for (int start : {40, 950}) {
        const QImage before = image().copy();
        {
            TGraphPass pass(graph);
            for (int i = 0; i < 100; ++i) {
                const int x = (start + i) % TGraphImage::Width;
                graph.DrawGridColumn(x, true, 1, Dot);
                graph.DrawTrace(3, x, (x * 37) % 314);
            }
        }
        std::vector<bool> covered(TGraphImage::Width, false);
        int width = 0;
        for (const TGraphImage::TColumns& c : graph.TakeChanged()) {
            width += c.Last - c.First + 1;
            for (int x = c.First; x <= c.Last; ++x)
                covered[static_cast<size_t>(x)] = true;
        }
        for (int x = 0; x < TGraphImage::Width; ++x) {
            if (covered[static_cast<size_t>(x)])
                continue;
            for (int y = 0; y < graph.Height(); ++y)
                ASSERT_EQ(Pixel(before, x, y), Pixel(image(), x, y)) << "x=" << x << " y=" << y;
        }
        // the sweep, the cursor ahead of it and the unit labels at the left
        EXPECT_LT(width, 200) << start;
        EXPECT_TRUE(graph.TakeChanged().empty());
    }
    graph.Clear();
    const auto all = graph.TakeChanged();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].First, 0);
    EXPECT_EQ(all[0].Last, TGraphImage::Width - 1);
}

} // namespace
