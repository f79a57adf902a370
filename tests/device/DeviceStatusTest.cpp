/*
 * Tests how a device status object turns counter events into changes of the main window. It uses a
 * fake host that records every box selection, message and data call instead of drawing anything.
 * Each test feeds events through ThreadEventReport, mostly through the fixture's DataReport
 * helper. That helper first stores the header word the fake report thread will return, then raises
 * an event that carries that word. The fake decodes header words itself, so the mode, interval and
 * scrambler the status applies can be checked against plain indices and millisecond values. The
 * status keeps state across calls, such as the last applied header word, a pending re-center and a
 * count of version requests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "device/QZ_DeviceStatus.h"

namespace {

// The boxes and message list of the main window, as a device status sees them.
class FakeHost : public TQZ_DeviceStatusHost {
public:
    // Display texts of the interval box, where entry i belongs to gate index i; entry 9 reads one
    // second, matching the 1000 ms DecodeHeader derives for index 9.
    std::vector<std::string> Intervals{"  1ms", "  2ms", "  5ms", " 10ms", " 20ms", " 50ms", "100ms",
                                       "200ms", "500ms", "   1s", "   2s", "   5s", "  10s", "  20s"};
    std::vector<std::string> Modes{"Phase",
                                   "Phase Average",
                                   "Frequency",
                                   "Frequency Average",
                                   "Phase Difference",
                                   "Phase Avg Difference",
                                   "Raw Data"};
    // Three entries while the fixed setting is absent; AddScramblerFixed appends a fourth, so
    // ScramblerHasFixed tests for a size above three.
    std::vector<std::string> Scramblers{"   Off", " Auto", "  Trim"};
    // -1 marks a box with nothing selected yet; IntervalText relies on it to return an empty text
    // before the first header arrives.
    int interval = -1, mode = -1, scrambler = -1, intervalMs = 0;
    std::vector<std::string> errors, warnings, infos, marker;
    int reCenters = 0, suppressed = 0;
    // Values the fake report thread returns when the status asks for the current header word;
    // tests set threadWord before raising a status event.
    bool threadExists = true;
    uint16_t threadWord = 0;
    // Starts at phase difference so tests can see frequency modes move the graph off it.
    TGraphQuantity quantity = TGraphQuantity::PhaDiff;
    TQZ_ModeControls controls;

    // Header decoding as the counter's header word defines it.
    TQZ_HeaderFields DecodeHeader(uint16_t w) override
    {
        TQZ_HeaderFields h;
        // Bit 15 is dropped, so every field below comes from the lower fifteen bits only.
        h.HeaderWord = w & 0x7FFF;
        // Mode sits in bits 12 to 14, and 7 is the only value the decoder marks invalid.
        h.Mode = (h.HeaderWord >> 12) & 7;
        h.ModeValid = h.Mode < 7;
        h.IntervalIndex = (h.HeaderWord >> 8) & 15;
        // Bit 1 set on gate index 0 marks the gate invalid; on any index, bit 1 also moves it into
        // the extended range by adding 13.
        if (h.IntervalIndex == 0 && (h.HeaderWord & 2))
            h.GateValid = false;
        if (h.HeaderWord & 2)
            h.IntervalIndex += 13;
        static const int base[] = {1, 2, 5};
        // Milliseconds follow a 1-2-5 series: the remainder picks the digit and the quotient the
        // power of ten, so index 14 gives 5 times 10^4 = 50000 ms and index 3 gives 10 ms.
        h.IntervalMs = base[h.IntervalIndex % 3];
        for (int i = 0; i < h.IntervalIndex / 3; ++i)
            h.IntervalMs *= 10;
        // Scrambler sits in bits 4 and 5, so the value 3 selects the fixed entry, which exists
        // only after it has been added.
        h.Scrambler = (h.HeaderWord >> 4) & 3;
        return h;
    }
    void SelectInterval(int e) override { interval = e; }
    std::string IntervalText() override
    {
        return interval < 0 ? "" : Intervals[static_cast<size_t>(interval)];
    }
    void SelectMode(int e) override { mode = e; }
    int SelectedMode() override { return mode; }
    std::string ModeText() override { return Modes[static_cast<size_t>(mode)]; }
    bool ScramblerHasFixed() override { return Scramblers.size() > 3; }
    void AddScramblerFixed() override { Scramblers.push_back("fixed"); }
    void RemoveScramblerFixed() override
    {
        Scramblers.pop_back();
        if (scrambler >= 3) // the toolkit moves the selection to the entry before
            scrambler = 2;
    }
    void SelectScrambler(int e) override
    {
        // An index past the current list is ignored, so selecting the fixed setting before
        // AddScramblerFixed keeps the old selection.
        if (e < static_cast<int>(Scramblers.size()))
            scrambler = e;
    }
    int SelectedScrambler() override { return scrambler; }
    std::string ScramblerText() override { return Scramblers[static_cast<size_t>(scrambler)]; }
    void ApplyModeControls(const TQZ_ModeControls& c) override { controls = c; }
    TGraphQuantity GraphQuantity() override { return quantity; }
    void SelectGraphQuantity(TGraphQuantity q) override { quantity = q; }
    void SetIntervalMs(int ms) override { intervalMs = ms; }
    void AddError(const std::string& t) override { errors.push_back(t); }
    void AddWarning(const std::string& t) override { warnings.push_back(t); }
    void AddInfo(const std::string& t) override { infos.push_back(t); }
    bool ReportThreadExists() override { return threadExists; }
    uint16_t ReportThreadHeaderWord() override { return threadWord; }
    void DataReCenter() override { ++reCenters; }
    void DataSuppressNextFrequency() override { ++suppressed; }
    void DataSetMarker(const std::string& t) override { marker.push_back(t); }
};

// Header word of mode m, gate index g (0..12), scrambler s.
uint16_t Word(int m, int g, int s)
{
    // Leaves bit 1 clear, so gate indices stay in the normal range; tests OR in 2 for extended
    // ones. Example: Word(0, 9, 3) is 0x0930.
    return static_cast<uint16_t>((m << 12) | (g << 8) | (s << 4));
}

class DeviceStatusTest : public ::testing::Test {
protected:
    FakeHost host;
    // Declared after host, so the host is built first and outlives the status constructed from it.
    TQZ_DeviceStatus status{host};

    // The header word also serves as the event code, and it is stored as the thread's word first
    // because the status may read the header back from the thread while handling the event.
    void DataReport(uint16_t word)
    {
        host.threadWord = word;
        status.ThreadEventReport(word, "0000;data");
    }
};

TEST_F(DeviceStatusTest, FirstHeaderIsAppliedSilently)
{
    // Gate index 9 is 1 times 10^3 = 1000 ms; the very first header sets the boxes without any
    // info message.
    DataReport(Word(0, 9, 0));
    EXPECT_EQ(host.interval, 9);
    EXPECT_EQ(host.mode, 0);
    EXPECT_EQ(host.scrambler, 0);
    EXPECT_EQ(host.intervalMs, 1000);
    EXPECT_TRUE(host.infos.empty());
    EXPECT_EQ(status.LastHeaderWord, Word(0, 9, 0));
}

TEST_F(DeviceStatusTest, LaterChangeAnnouncesOnlyWhatChanged)
{
    DataReport(Word(0, 9, 0));
    // Only the interval differs, so exactly one info names the new text, index 3 being " 10ms".
    DataReport(Word(0, 3, 0));
    ASSERT_EQ(host.infos.size(), 1u);
    EXPECT_EQ(host.infos[0], "Interval setting changed to  10ms");
    DataReport(Word(0, 3, 0)); // same word: nothing applied again
    EXPECT_EQ(host.infos.size(), 1u);
}

TEST_F(DeviceStatusTest, RawDataWarningDependsOnInterval)
{
    // Raw data (mode 6) at gate index 0, the 1 ms interval, gives no warning; index 1 (2 ms) does.
    DataReport(Word(6, 0, 0));
    EXPECT_TRUE(host.warnings.empty());
    DataReport(Word(6, 1, 0));
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0], "Raw data mode only useful with 1 ms interval");
    EXPECT_EQ(host.controls.PhaseLogCaption, "Raw Data");
    // In raw data mode the phase-log control gets no enabled value, whereas frequency mode sets it
    // to false.
    EXPECT_FALSE(host.controls.PhaseLogEnabled.has_value());
}

TEST_F(DeviceStatusTest, InvalidModeLeavesModeBox)
{
    DataReport(Word(2, 9, 0));
    // Mode 7 cannot come as a data report; the device states it in a $7020.
    host.threadWord = Word(7, 9, 0);
    // The event code differs from the thread word here; the mode 7 header is read through the
    // thread and must raise an error without touching the mode box or announcing a mode change.
    status.ThreadEventReport(0x7020, "7020;$7900");
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "Device reports invalid mode");
    EXPECT_EQ(host.mode, 2);
    EXPECT_TRUE(host.infos.empty() || host.infos.back().find("Mode") == std::string::npos);
}

TEST_F(DeviceStatusTest, ExtendedGateKeepsBoxButFollowsMilliseconds)
{
    DataReport(Word(0, 9, 0));
    // Bit 1 moves index 1 to 14, worth 50000 ms; the box keeps index 9 and the announcement shows
    // that entry's text, while the milliseconds follow the header.
    DataReport(static_cast<uint16_t>(Word(0, 1, 0) | 2)); // index 14: 50 s
    EXPECT_EQ(host.intervalMs, 50000);
    EXPECT_EQ(host.interval, 9);
    ASSERT_EQ(host.infos.size(), 1u);
    EXPECT_EQ(host.infos[0], "Interval setting changed to    1s");
}

TEST_F(DeviceStatusTest, FixedScramblerAddedOnceAndNotAnnounced)
{
    DataReport(Word(0, 9, 0));
    // Scrambler 3 needs the fourth entry; the later status event with the same word must not add
    // it again or produce an info.
    DataReport(Word(0, 9, 3));
    host.threadWord = Word(0, 9, 3);
    status.ThreadEventReport(0x7020, "7020;$0930");
    EXPECT_EQ(host.Scramblers.size(), 4u);
    EXPECT_EQ(host.scrambler, 3);
    EXPECT_TRUE(host.infos.empty());
}

TEST_F(DeviceStatusTest, OpeningTheListKeepsFixedWhileTheCounterReportsIt)
{
    DataReport(Word(0, 9, 3));
    // While the counter still reports fixed, opening the list leaves the entry and its selection
    // alone.
    status.ScramblerDropDown();
    ASSERT_EQ(host.Scramblers.size(), 4u);
    EXPECT_EQ(host.ScramblerText(), "fixed");
    // Once the counter reports another setting, opening the list removes it.
    DataReport(Word(0, 9, 1));
    EXPECT_EQ(host.ScramblerText(), " Auto");
    status.ScramblerDropDown();
    EXPECT_EQ(host.Scramblers.size(), 3u);
    EXPECT_EQ(host.ScramblerText(), " Auto");
    status.ScramblerDropDown(); // nothing left to remove
    EXPECT_EQ(host.Scramblers.size(), 3u);
}

TEST_F(DeviceStatusTest, FrequencyModeMovesGraphOffPhaseDifference)
{
    DataReport(Word(2, 9, 0));
    // Frequency (mode 2) moves the graph quantity to relative frequency and disables the phase
    // controls; Phase Difference (mode 4) moves it back.
    EXPECT_EQ(host.quantity, TGraphQuantity::RelFre);
    EXPECT_FALSE(host.controls.PhaDiffEnabled);
    EXPECT_EQ(host.controls.PhaseLogEnabled, false);
    DataReport(Word(4, 9, 0));
    EXPECT_EQ(host.quantity, TGraphQuantity::PhaDiff);
    EXPECT_FALSE(host.controls.RelFreEnabled);
}

TEST_F(DeviceStatusTest, ReCenterConfirmedOnlyByUnchangedHeader)
{
    DataReport(Word(0, 9, 0));
    // The first status event brings gate index 8 against the stored 9 and keeps the re-center
    // pending; the same word again counts as unchanged and triggers exactly one DataReCenter.
    status.ReCenterPending = true;
    host.threadWord = Word(0, 8, 0);
    status.ThreadEventReport(0x7020, "7020;x");
    EXPECT_TRUE(status.ReCenterPending);
    EXPECT_EQ(host.reCenters, 0);
    status.ThreadEventReport(0x7020, "7020;x");
    EXPECT_FALSE(status.ReCenterPending);
    EXPECT_EQ(host.reCenters, 1);
    EXPECT_EQ(host.infos.back(), "Phase resetted");
}

TEST_F(DeviceStatusTest, StatusLinesAndSpecialCodes)
{
    // A seconds line is kept apart from the status line and sets the data marker to "1".
    status.ThreadEventReport(0x7015, "7015;Seconds 3");
    EXPECT_EQ(status.SecondsLine, "7015;Seconds 3");
    EXPECT_EQ(status.StatusLine, "");
    EXPECT_EQ(host.marker, std::vector<std::string>{"1"});
    // 0x7F51 goes both to the error list and to the status line.
    status.ThreadEventReport(0x7F51, "7F51;resync");
    EXPECT_EQ(host.errors.back(), "7F51;resync");
    EXPECT_EQ(status.StatusLine, "7F51;resync");
    // A version reply nobody here asked for (another client of a shared
    // counter did) shows in the status line only; ours goes to the list.
    status.ThreadEventReport(0x7001, "7001;V0.9");
    EXPECT_EQ(status.StatusLine, "7001;V0.9");
    EXPECT_TRUE(host.infos.empty());
    // Each requested version reply uses up one request: with one outstanding, the first reply is
    // listed, the second only shows in the status line, and the count ends at zero.
    status.VersionRequests = 1;
    status.ThreadEventReport(0x7001, "7001;V1.0");
    status.ThreadEventReport(0x7001, "7001;V1.1");
    EXPECT_EQ(host.infos, std::vector<std::string>{"7001;V1.0"});
    EXPECT_EQ(status.VersionRequests, 0);
    // 0x7022 makes the data side skip the next frequency value once, and it still updates the
    // status line.
    status.ThreadEventReport(0x7022, "7022;");
    EXPECT_EQ(host.suppressed, 1);
    EXPECT_EQ(status.StatusLine, "7022;");
}

TEST(DeviceStatusChannels, CountBeyondListSelectsAll)
{
    // A channel count equal to or beyond the list size selects entry 0 (all); smaller counts
    // select their own entry, e.g. 8 of 25 gives 8.
    EXPECT_EQ(TQZ_DeviceStatus::ChannelEntryFor(30, 25), 0);
    EXPECT_EQ(TQZ_DeviceStatus::ChannelEntryFor(25, 25), 0);
    EXPECT_EQ(TQZ_DeviceStatus::ChannelEntryFor(8, 25), 8);
}

} // namespace
