#include <gtest/gtest.h>

#include <limits>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "display/DisplayUpdate.h"
#include "display/ZVM_DisplayData.h"
#include "base/ProgramValues.h"
#include "tests/display/GraphPixels.h"

namespace {

using graphtest::CountColour;
using graphtest::Pixel;

constexpr int Columns = 1002;

/// Data object stand-in: a ring of report columns with the graph cursor of
/// the real one, and one set of values per channel for every column.
class TFakeData : public TDisplayData {
public:
    std::string DisplayText = "no data";
    std::string ReportText = "3104";
    std::array<double, 25> PhaDiffValue{};
    std::array<double, 25> FrequValue{};
    std::array<double, 25> NomValue{};
    std::vector<std::pair<int, int>> Reads; // (channel, column) of FrequConv

    void AddReports(int n)
    {
        RingIndex = (RingIndex + n) % Columns;
        PendingCount += n;
    }
    int Ring() const { return RingIndex; }
    int Pending() const { return PendingCount; }

    std::string GetDisplayText() override { return DisplayText; }
    std::string GetReportText() override { return ReportText; }
    int32_t GetGraphColumn() override { return GraphColumn; }
    bool NextGraphColumn() override
    {
        if (PendingCount <= 0)
            return false;
        if (PendingCount == 1)
            GraphColumn = RingIndex == 0 ? Columns - 1 : RingIndex - 1;
        else
            GraphColumn = (GraphColumn + 1) % Columns;
        PendingCount = PendingCount > Columns - 1 ? Columns - 1 : PendingCount - 1;
        return true;
    }
    double PhaDiff(int32_t kanal, int32_t) override { return PhaDiffValue.at(kanal); }
    double FrequConv(int32_t kanal, int32_t xkoord) override
    {
        Reads.emplace_back(kanal, xkoord);
        return FrequValue.at(kanal);
    }
    double Nom_Frequ(int32_t kanal) override { return NomValue.at(kanal); }
    int32_t NewestColumn() override { return RingIndex == 0 ? Columns - 1 : RingIndex - 1; }

private:
    int RingIndex = 0;
    int PendingCount = 0;
    int GraphColumn = 0;
};

class DisplayUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = ProgramValues;
        ProgramValues.ChannelEnabled.fill(true);
        ProgramValues.IntervalMs = 1000;
        ProgramValues.NumberFormat = {'.', ','};
        tick.GraphShown = true;
    }
    void TearDown() override { ProgramValues = saved_; }

    /// Channel drawn as a flat line at a given deflection in the phase view
    /// (10 MHz, scale 200: 0.002 periods per 100 pixels).
    void SetDeflection(int ch, double pixels)
    {
        data.FrequValue[ch] = 1e7;
        data.PhaDiffValue[ch] = pixels * 0.002 / 100;
    }

    TFakeData data;
    TGraphImage graph{314};
    TDisplayUpdate display{data, graph};
    TDisplayTick tick;
    std::string status;
    TProgramValues saved_;
};

TEST_F(DisplayUpdateTest, TextsOfATick)
{
    status = std::string(200, 'x');
    data.DisplayText = "table";
    data.ReportText = "3104 ...";
    TDisplayTexts t = display.Tick(status, "12 s", tick);
    EXPECT_EQ(status, std::string(113, 'x') + " ...");
    EXPECT_EQ(t.LabelText, "table");
    EXPECT_EQ(t.LabelString, std::string(113, 'x') + " ...\r\n12 s\r\n3104 ....");
    EXPECT_EQ(t.ProgressIndicator, "-");
    // cutting again leaves the text as it is
    display.Tick(status, "", tick);
    EXPECT_EQ(status.size(), 117u);
}

TEST_F(DisplayUpdateTest, ProgressTurnsOneStepPerTickWithReports)
{
    data.AddReports(3);
    tick.ReportArrived = true;
    EXPECT_EQ(display.Tick(status, "", tick).ProgressIndicator, "\\");
    tick.ReportArrived = false;
    EXPECT_EQ(display.Tick(status, "", tick).ProgressIndicator, "\\");
    tick.ReportArrived = true;
    EXPECT_EQ(display.Tick(status, "", tick).ProgressIndicator, "|");
    EXPECT_EQ(display.Tick(status, "", tick).ProgressIndicator, "/");
    EXPECT_EQ(display.Tick(status, "", tick).ProgressIndicator, "-");
}

TEST_F(DisplayUpdateTest, FlatTracesAtTheirRows)
{
    SetDeflection(2, 50);   // 100 ps at scale 200: 50 pixels above row 157
    SetDeflection(3, 1e6);  // far off the scale: three pixels from the top
    SetDeflection(4, -1e6); // and four from the bottom
    data.AddReports(20);
    EXPECT_EQ(display.UpdateGraph(tick), 20);
    for (int x = 1; x < 20; ++x) {
        EXPECT_EQ(Pixel(graph.Image(), x, 107), ChannelColour[2]) << x;
        EXPECT_EQ(Pixel(graph.Image(), x, 3), ChannelColour[3]) << x;
        EXPECT_EQ(Pixel(graph.Image(), x, 310), ChannelColour[4]) << x;
    }
    EXPECT_EQ(display.GetLastDrawnColumn(), 19);
}

TEST_F(DisplayUpdateTest, RelativeViewWithoutNominalFrequencyStaysOnTheCentreLine)
{
    tick.Quantity = TGraphQuantity::RelFre;
    tick.ChannelsEntry = 4; // channel 4 is drawn last
    data.FrequValue[4] = 1e7;
    data.NomValue[4] = 0;
    data.AddReports(5);
    display.UpdateGraph(tick);
    EXPECT_EQ(Pixel(graph.Image(), 2, 157), ChannelColour[4]);
}

TEST_F(DisplayUpdateTest, AtMostTwelveChannelsAndOnlyEnabledOnes)
{
    ProgramValues.ChannelEnabled[5] = false;
    data.AddReports(10);
    display.UpdateGraph(tick);
    std::array<int, 25> columnsRead{};
    for (auto [ch, col] : data.Reads)
        ++columnsRead.at(ch);
    // The columns are taken for the channels the graph can show at all;
    // a switched-off one is not drawn.
    for (int ch = 1; ch <= 24; ++ch)
        EXPECT_EQ(columnsRead[ch], ch <= 12 ? 10 : 0) << ch;
    EXPECT_EQ(graph.LastY(5), -1);

    // "#1...#3" limits the drawing to three channels
    data.Reads.clear();
    tick.ChannelsEntry = 3;
    data.AddReports(1);
    display.UpdateGraph(tick);
    EXPECT_EQ(data.Reads, (std::vector<std::pair<int, int>>{{1, 10}, {2, 10}, {3, 10}}));
}

// A report without a frequency (after lost data) is NaN in the ring: its
// trace breaks there instead of spiking to the edge.
TEST_F(DisplayUpdateTest, AValueTheDataObjectDoesNotKnowIsNotDrawn)
{
    for (const TGraphQuantity q : {TGraphQuantity::PhaDiff, TGraphQuantity::RelFre, TGraphQuantity::AbsFre}) {
        tick.Quantity = q;
        data.FrequValue.fill(1e7);
        data.NomValue.fill(1e7);
        data.FrequValue[2] = std::numeric_limits<double>::quiet_NaN();
        data.AddReports(1);
        ASSERT_EQ(display.UpdateGraph(tick), 1);
        EXPECT_EQ(graph.LastY(2), -1);
        EXPECT_EQ(graph.LastY(1), GraphCentreRow(graph.Height()));
    }
    // An unknown phase difference likewise.
    tick.Quantity = TGraphQuantity::PhaDiff;
    data.FrequValue.fill(1e7);
    data.PhaDiffValue[3] = std::numeric_limits<double>::quiet_NaN();
    data.AddReports(1);
    display.UpdateGraph(tick);
    EXPECT_EQ(graph.LastY(3), -1);
}

TEST_F(DisplayUpdateTest, HiddenTextViewGetsNoTable)
{
    tick.TextShown = false;
    data.DisplayText = "table";
    EXPECT_EQ(display.Tick(status, "", tick).LabelText, "");
    EXPECT_EQ(display.TextTable(), "table");
}

TEST_F(DisplayUpdateTest, TextViewKeepsReportsPendingAndGraphCatchesUp)
{
    tick.GraphShown = false;
    data.AddReports(1500);
    EXPECT_EQ(display.Tick(status, "", tick).LabelText, "no data");
    EXPECT_EQ(display.UpdateGraph(tick), 0);
    EXPECT_EQ(CountColour(graph.Image(), graphtest::White), TGraphImage::Width * 314);
    EXPECT_TRUE(data.Reads.empty());
    EXPECT_EQ(data.Pending(), 1001);

    tick.GraphShown = true;
    const int drawn = display.UpdateGraph(tick);
    EXPECT_GE(drawn, 1001);
    EXPECT_LE(drawn, 1002);
    EXPECT_EQ(data.Pending(), 0);
    EXPECT_EQ(display.GetLastDrawnColumn(), data.Ring() - 1); // the newest report
    EXPECT_EQ(display.UpdateGraph(tick), 0);
}

TEST_F(DisplayUpdateTest, LedsFollowEveryDrawnColumn)
{
    std::vector<std::pair<int, int>> calls;
    display.UpdateLEDs = [&](int card, int column) { calls.emplace_back(card, column); };
    tick.FDICardCount = 2;
    data.AddReports(1);
    display.UpdateGraph(tick);
    data.AddReports(2);
    display.UpdateGraph(tick);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}}));

    // In text view the LEDs follow the newest report, once per tick that had one.
    calls.clear();
    tick.GraphShown = false;
    data.AddReports(3);
    display.UpdateGraph(tick);
    EXPECT_TRUE(calls.empty());
    tick.ReportArrived = true;
    data.AddReports(2);
    display.UpdateGraph(tick);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 7}, {2, 7}}));
}

/// Draws one report per call and returns, per column drawn, whether it was
/// drawn while erasing.
std::vector<bool> SweepOneByOne(TFakeData& data, TDisplayUpdate& display, const TDisplayTick& tick,
                                int reports)
{
    std::vector<bool> erasing;
    for (int i = 0; i < reports; ++i) {
        data.AddReports(1);
        const bool mode = display.GetEraseMode() || !tick.Persist;
        display.UpdateGraph(tick);
        erasing.push_back(mode);
    }
    return erasing;
}

TEST_F(DisplayUpdateTest, PersistModeErasesTheFirstSweepAndAfterClearOneMore)
{
    tick.Persist = true;
    ProgramValues.ChannelEnabled.fill(false);
    // Start: erasing through the first sweep and column 0 of the second.
    std::vector<bool> first = SweepOneByOne(data, display, tick, Columns + 500);
    for (int i = 0; i <= Columns; ++i)
        ASSERT_TRUE(first[i]) << i;
    for (int i = Columns + 1; i < Columns + 500; ++i)
        ASSERT_FALSE(first[i]) << i;
    EXPECT_EQ(display.GetLastDrawnColumn(), 499);

    // "Clr" at column 500: 500..1001, 0..1001 and column 0 once more.
    display.ClearPersist();
    std::vector<bool> cleared = SweepOneByOne(data, display, tick, 502 + Columns + 2);
    for (int i = 0; i < 502 + Columns + 1; ++i)
        ASSERT_TRUE(cleared[i]) << i;
    EXPECT_FALSE(cleared.back());
    EXPECT_FALSE(display.GetClearRequested());
}

// A tick draws only the last cursor of its columns; the picture must be the
// one a tick per report gives, where every column draws its cursor: across
// both ends of the sweep, at the grid lines, in persist mode and after "Clr".
TEST(DisplayUpdateCursorTest, ManyColumnsPerTickGiveThePictureOfOnePerTick)
{
    const TProgramValues saved = ProgramValues;
    ProgramValues.ChannelEnabled.fill(true);
    ProgramValues.IntervalMs = 1;
    struct TSide {
        TFakeData data;
        TGraphImage graph{314};
        TDisplayUpdate display{data, graph};
    };
    for (bool persist : {false, true}) {
        TSide one, many;
        TDisplayTick tick;
        tick.GraphShown = true;
        tick.Persist = persist;
        // The same first column on both sides.
        for (TSide* side : {&one, &many}) {
            side->data.AddReports(1);
            side->display.UpdateGraph(tick);
        }
        int step = 0;
        for (int block : {100, 100, 350, 1, 2, 3, 97, 500, 900, 1001, 999}) {
            ++step;
            for (TSide* side : {&one, &many})
                for (int ch = 1; ch <= 12; ++ch) {
                    side->data.FrequValue[ch] = 1e7;
                    side->data.PhaDiffValue[ch] = ((ch * 37 + step * 11) % 200 - 100) * 0.002 / 100;
                }
            if (step == 8) {
                one.display.ClearPersist();
                many.display.ClearPersist();
            }
            for (int i = 0; i < block; ++i) {
                one.data.AddReports(1);
                one.display.UpdateGraph(tick);
            }
            many.data.AddReports(block);
            many.display.UpdateGraph(tick);
            ASSERT_EQ(one.display.GetLastDrawnColumn(), many.display.GetLastDrawnColumn());
            ASSERT_TRUE(one.graph.Image() == many.graph.Image())
                << "persist " << persist << ", block " << step;
        }
    }
    ProgramValues = saved;
}

TEST_F(DisplayUpdateTest, PersistModeKeepsOldTracesAndCursorAway)
{
    tick.Persist = true;
    ProgramValues.ChannelEnabled[1] = false; // black like the cursor
    SetDeflection(2, 50);
    data.AddReports(1); // column 0
    display.UpdateGraph(tick);
    data.AddReports(Columns); // columns 1..1001 and 0 again, still erasing
    display.UpdateGraph(tick);
    ASSERT_FALSE(display.GetEraseMode());
    SetDeflection(2, -50);
    data.AddReports(20);
    display.UpdateGraph(tick);
    // both sweeps' traces are in columns 4..19 (the last cursor covers 2 and 3);
    // no cursor ahead of column 20
    for (int x = 4; x < 20; ++x) {
        EXPECT_EQ(Pixel(graph.Image(), x, 107), ChannelColour[2]) << x;
        EXPECT_EQ(Pixel(graph.Image(), x, 207), ChannelColour[2]) << x;
    }
    EXPECT_EQ(CountColour(graph.Image(), graphtest::Black, 21, 60, 24, 140), 0);

    tick.Persist = false;
    data.AddReports(1);
    display.UpdateGraph(tick);
    EXPECT_GT(CountColour(graph.Image(), graphtest::Black, 22, 60, 24, 140), 30);
}

TEST_F(DisplayUpdateTest, AChangedScaleRedrawsThePictureAtOnce)
{
    // Column 152 has no grid dash on the grid rows; only channel 2 is drawn.
    constexpr int X = 152;
    ProgramValues.ChannelEnabled.fill(false);
    ProgramValues.ChannelEnabled[2] = true;
    SetDeflection(2, 50); // 100 ps
    data.AddReports(300);
    display.UpdateGraph(tick);
    ASSERT_EQ(Pixel(graph.Image(), X, 107), ChannelColour[2]);
    // No report comes (a stopped device): the new scale shows all the same.
    tick.GraphScale = 100;
    display.Redraw(tick);
    EXPECT_EQ(Pixel(graph.Image(), X, 57), ChannelColour[2]);
    EXPECT_EQ(Pixel(graph.Image(), X, 107), graphtest::White);
    // With reports coming, the old columns follow a new scale with the next tick.
    tick.GraphScale = 400;
    data.AddReports(5);
    EXPECT_EQ(display.UpdateGraph(tick), 5);
    EXPECT_EQ(Pixel(graph.Image(), X, 132), ChannelColour[2]);
    EXPECT_EQ(Pixel(graph.Image(), X, 57), graphtest::White);
    EXPECT_EQ(display.GetLastDrawnColumn(), 304);
}

TEST_F(DisplayUpdateTest, AutoFitsTheOffsetAndRemoveOffsetShowsWhatIsLeft)
{
    constexpr int X = 152;
    ProgramValues.ChannelEnabled.fill(false);
    ProgramValues.ChannelEnabled[2] = true;
    SetDeflection(2, 1e4); // 20 ns at 10 MHz: far off a scale of 200 ps
    data.AddReports(200);
    tick.AutoScale = true;
    display.UpdateGraph(tick);
    // 20000 ps on 141 pixels: 14184 per division, the next step is 20000.
    EXPECT_DOUBLE_EQ(display.ShownScale(), 20000);
    EXPECT_EQ(Pixel(graph.Image(), X, 57), ChannelColour[2]);
    // A constant phase has no trend left: the trace lies on the centre line,
    // and with nothing to fit the typed scale is kept.
    tick.RemoveOffset = true;
    display.Redraw(tick);
    EXPECT_DOUBLE_EQ(display.ShownScale(), 200);
    EXPECT_EQ(Pixel(graph.Image(), X, 157), ChannelColour[2]);
    EXPECT_EQ(Pixel(graph.Image(), X, 57), graphtest::White);
}

TEST(ZVMDisplayDataTest, ForwardsToTheDataObject)
{
    TZVM_DataManagement dm;
    TZVM_DisplayData data(dm);
    EXPECT_EQ(data.GetDisplayText(), dm.GetDisplayText());
    EXPECT_FALSE(data.NextGraphColumn());
    EXPECT_EQ(data.GetGraphColumn(), 0);
    EXPECT_THROW(data.PhaDiff(0, 0), EQZ_Exception);
}

} // namespace
