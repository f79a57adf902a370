// Whole lines and headers of every mode, worked out by hand.

#include "MeasurementTestSupport.h"

#include <algorithm>
#include "measurement/ZVM_DataManagement.h"

#include <gtest/gtest.h>

namespace {

using meastest::RawReport;
using meastest::Report;

// Each line text from GetLineText begins with this pair, so the display text is the header
// followed by the line texts joined without separators.
const std::string CrLf = "\r\n";
// The placeholder for the frequency column before a channel has a frequency. It is 22 characters,
// as wide as a filled column such as " |10000.00000000000 Hz".
const std::string Dashed = " |      ---.---       ";
const std::string TitleA = std::string(14, ' ') + "Phase" + std::string(11, ' ') + "|" + std::string(6, ' ') +
                           "Frequency" + std::string(6, ' ') + "|";
const std::string RuleA = std::string(30, '-') + "|" + std::string(21, '-') + "|" + std::string(29, '-');
const std::string PdTitle0 = "       Phase Difference     ";
// A zero phase difference: 26 characters, the width of one report value.
const std::string Zero12 = std::string(12, ' ') + "0.000000000000";

// Each test gets a fresh data object. OnError collects every error message, so the tests can check
// both how many errors there were and their exact text.
class ModeTexts : public ::testing::Test {
protected:
    ModeTexts()
    {
        data.OnError = [this](const std::string& m) { errors.push_back(m); };
    }
    TZVM_DataManagement data;
    std::vector<std::string> errors;
};

// With no report stored, Nom_Frequ still answers for channel 5, with 99999999.0.
TEST_F(ModeTexts, BeforeTheFirstReport)
{
    EXPECT_EQ(data.GetDisplayText(), "no data");
    EXPECT_EQ(data.GetReportText(), "");
    EXPECT_EQ(data.Nom_Frequ(5), 99999999.0);
}

// The first report has no earlier phase, so the frequency column shows the placeholder. Phase
// differences are taken against channel 1: 200.000 - 123.456 = 76.544 for channel 2, and 0 for
// channel 1 itself.
TEST_F(ModeTexts, PhaseModeFirstReportHasNoFrequencies)
{
    meastest::DebugLogCapture log;
    const std::string v1 = "+000000000123.456000000000";
    const std::string v2 = "+000000000200.000000000000";
    ASSERT_TRUE(data.ExtractData(Report("0000", {v1, v2})));
    EXPECT_TRUE(errors.empty());
    const std::string line1 = CrLf + v1 + " Pd" + Dashed + " |" + Zero12 + " Pd";
    const std::string line2 = CrLf + v2 + " Pd" + Dashed + " |" + "           76.544000000000" + " Pd";
    // 84 = 2 (CrLf) + 26 (value) + 3 + 22 (placeholder) + 2 + 26 (difference) + 3.
    EXPECT_EQ(line1.size(), 84u);
    EXPECT_EQ(data.GetLineText(1), line1);
    EXPECT_EQ(data.GetLineText(2), line2);
    const std::string header = "Header: 0000,  Lost: 0" + CrLf + CrLf + TitleA + PdTitle0 + CrLf + RuleA;
    EXPECT_EQ(data.GetDisplayText(), header + line1 + line2);
    EXPECT_EQ(data.GetFrequText(1), "");
    EXPECT_EQ(data.GetFrequColumns(), "");
    EXPECT_EQ(data.GetValueColumns(), v1 + v2);
    EXPECT_EQ(data.GetPhaDiffColumns(), Zero12 + "           76.544000000000");
    EXPECT_EQ(data.GetLinCombLine(), "");
    EXPECT_EQ(log.Count("SuppressFirstFrequency wird jetzt false gesetzt"), 1u);
    EXPECT_FALSE(data.SuppressFirstFrequency());
}

// Both channels advance by 10.000 between the two reports, and each reads as 10000.0 Hz.
TEST_F(ModeTexts, PhaseModeSecondReportGivesTenKilohertz)
{
    // The lost count set before a report is printed in that report's header.
    data.SetLost(2);
    ASSERT_TRUE(
        data.ExtractData(Report("0000", {"+000000000123.456000000000", "+000000000200.000000000000"})));
    ASSERT_TRUE(
        data.ExtractData(Report("0000", {"+000000000133.456000000000", "+000000000210.000000000000"})));
    EXPECT_DOUBLE_EQ(data.GetFrequ(1), 10000.0);
    EXPECT_DOUBLE_EQ(data.GetFrequ(2), 10000.0);
    const std::string column = " |10000.00000000000 Hz";
    EXPECT_EQ(data.GetLineText(1), CrLf + "+000000000133.456000000000 Pd" + column + " |" + Zero12 + " Pd");
    EXPECT_EQ(data.GetFrequText(1), "     10000.00000000000");
    const std::string lc = std::string(23, ' ') + "LC:" + "         0.00000000000" + " Hz";
    EXPECT_EQ(data.GetLinCombLine(), lc);
    // Three fields: channel 1, channel 2 and the combination, each 22 characters wide.
    EXPECT_EQ(data.GetFrequColumns(), "     10000.00000000000     10000.00000000000         0.00000000000");
    const std::string display = data.GetDisplayText();
    EXPECT_EQ(display.rfind("Header: 0000,  Lost: 2\r\n", 0), 0u);
    // The display ends with an empty line and then the combination line. The 4 extra characters
    // are the two CrLf pairs.
    EXPECT_EQ(display.substr(display.size() - lc.size() - 4), CrLf + CrLf + lc);
    EXPECT_DOUBLE_EQ(data.Nom_Frequ(1), 10000.0);
}

// A comma in the report values switches every derived text to a comma, the placeholder "---,---"
// included.
TEST_F(ModeTexts, CommaSeparatorThroughout)
{
    ASSERT_TRUE(data.ExtractData(Report("0000", {"+000000000123,456000000000"})));
    EXPECT_EQ(data.GetLineText(1),
              CrLf + "+000000000123,456000000000 Pd |      ---,---        |            0,000000000000 Pd");
    ASSERT_TRUE(data.ExtractData(Report("0000", {"+000000000133,456000000000"})));
    EXPECT_EQ(data.GetFrequText(1), "     10000,00000000000");
}

// Mode 3 reports kHz and the line shows Hz: 10000 kHz becomes 10000000.00000000000 Hz. The first
// value becomes the nominal frequency, so its relative offset is 0.
TEST_F(ModeTexts, FrequencyModeLines)
{
    const std::string v = "+0000010000.00000000000000"; // 10 000 kHz
    ASSERT_TRUE(data.ExtractData(Report("3104", {v})));
    const std::string line =
        CrLf + "     " + "  10000000.00000000000" + " Hz" + " |        " + "+0.0000000E+00" + "    |";
    EXPECT_EQ(data.GetLineText(1), line);
    // The combination's offset is taken before its nominal frequency exists.
    const std::string lc =
        "  LC:" + std::string("         0.00000000000") + " Hz" + " |        " + "-1.0000000E+00" + "    |";
    EXPECT_EQ(data.GetLinCombLine(), lc);
    const std::string header = "Header: 3104,  Lost: 0" + CrLf + CrLf + std::string(11, ' ') +
                               "abs. Frequency" + std::string(6, ' ') + "|rel.Freq.Offset(Re-Center)|" +
                               CrLf + " " + std::string(30, '-') + "|" + std::string(26, '-') + "|";
    EXPECT_EQ(data.GetDisplayText(), header + line + CrLf + CrLf + lc);
    EXPECT_EQ(data.GetFrequColumns(), "  10000000.00000000000         0.00000000000");
    EXPECT_EQ(data.GetValueColumns(), "");

    // 1.25e-5 above the nominal frequency, limits at both ends, unreadable text.
    ASSERT_TRUE(
        data.ExtractData(Report("3104", {"+0000010000.12500000000000", "+0000200000.00000000000000",
                                         "+0000000001.00000000000000", "+00000000xx.00000000000000"})));
    // 200000 kHz (2e8 Hz) lies above the range and reads as 131072000.0. Channel 3's 1 kHz reads
    // as 4000.0.
    EXPECT_DOUBLE_EQ(data.GetFrequ(2), 131072000.0);
    EXPECT_DOUBLE_EQ(data.GetFrequ(3), 4000.0);
    EXPECT_DOUBLE_EQ(data.GetFrequ(4), 0.0);
    // (10000.125 - 10000) / 10000 = 1.25e-5 against the nominal set by the first report.
    EXPECT_EQ(data.GetLineText(1), CrLf + "       10000125.00000000000 Hz |        +1.2500000E-05    |");
    // Nominal 0 (first value of channel 4 was unreadable): offset 0.
    EXPECT_EQ(data.GetLineText(4), CrLf + "              0.00000000000 Hz |        +0.0000000E+00    |");
}

// Mode 4 has only a phase difference column. Each line is the value text unchanged, followed by "
// Pd |".
TEST_F(ModeTexts, PhaseDifferenceModeLines)
{
    const std::string v = "-000000000002.250000000000";
    ASSERT_TRUE(data.ExtractData(Report("4000", {v, v})));
    EXPECT_EQ(data.GetLineText(2), CrLf + v + " Pd |");
    EXPECT_DOUBLE_EQ(data.PhaDiff(2, 0), -2.25);
    EXPECT_EQ(data.GetPhaDiffColumns(), v + v);
    const std::string header = "Header: 4000,  Lost: 0" + CrLf + CrLf + std::string(8, ' ') +
                               "Phase Difference" + std::string(6, ' ') + "|" + CrLf + " " +
                               std::string(29, '-') + "|";
    EXPECT_EQ(data.GetDisplayText(), header + CrLf + v + " Pd |" + CrLf + v + " Pd |");
}

TEST_F(ModeTexts, RawModeLines)
{
    // Raw items carry no decimal separator: the texts keep the desktop's.
    const auto local = [this](std::string text) {
        std::replace(text.begin(), text.end(), '.', data.GetDecimalSeparator());
        return text;
    };
    // Mode 1 sets how FrequConv scales a raw frequency (see the doubling below).
    data.SetFrequConvMode(1);
    // A raw item is three 4-digit hex counters, shown as T3 T2 T1. T1 = $1FFF = 8191 fills the
    // phase column. With no earlier T1 there is no frequency yet.
    ASSERT_TRUE(data.ExtractRawData(RawReport("6000", {"1A2B 0C3D 1FFF"})));
    const std::string line1 = local(CrLf + " 1A2B 0C3D 1FFF |   " + "          8191.00000000000" + Dashed +
                                    " |" + std::string(13, ' ') + "0.00000000000" + " Pd");
    // 101 = 2 + 20 (counter block with " |   ") + 26 + 22 + 2 + 26 + 3.
    EXPECT_EQ(line1.size(), 101u);
    EXPECT_EQ(data.GetLineText(1), line1);
    const std::string header = "Header: 6000,  Lost: 0" + CrLf + CrLf + "  T3   T2   T1  |" + TitleA +
                               "  Phase Difference @ 10MHz  " + CrLf + " " + std::string(15, '-') + "|" +
                               std::string(30, '-') + "|" + std::string(21, '-') + "|" + std::string(29, '-');
    EXPECT_EQ(data.GetDisplayText(), header + line1);

    // Lower-case digits are read; T1 = $2FFF advances 4096 periods in 1 ms.
    ASSERT_TRUE(data.ExtractRawData(RawReport("6000", {"0000 0000 2fff"})));
    // 12287 - 8191 = 4096 periods give 4096000.0 Hz. From here on the line prints fewer decimals,
    // 8 instead of 11.
    EXPECT_DOUBLE_EQ(data.GetFrequ(1), 4096000.0);
    const std::string line2 =
        local(CrLf + " 0000 0000 2FFF |   " + std::string(12, ' ') + "12287.00000000" +
              " | 4096000.00000000 Hz" + " |" + std::string(16, ' ') + "0.00000000" + " Pd");
    EXPECT_EQ(data.GetLineText(1), line2);
    EXPECT_EQ(data.GetLinCombLine(), local(std::string(40, ' ') + "LC:" + "         0.00000000000 Hz"));
    EXPECT_DOUBLE_EQ(data.FrequConv(1, 1), 8192000.0); // 5 MHz side doubled for the graph
}

// A T1 smaller than the last one counts as one wrap and adds 131072 to GetT1Wraps.
TEST_F(ModeTexts, RawModeCounterWrapAndBadItem)
{
    ASSERT_TRUE(data.ExtractRawData(RawReport("6000", {"0000 0000 1FF0"})));
    EXPECT_EQ(data.GetT1Wraps(1), 0);
    ASSERT_TRUE(data.ExtractRawData(RawReport("6000", {"0000 0000 0010"})));
    EXPECT_EQ(data.GetT1Wraps(1), 131072);
    EXPECT_EQ(data.GetLastT1(1), 0x10);
    // Bit 13 of T2 is the top bit of T1.
    ASSERT_TRUE(data.ExtractRawData(RawReport("6000", {"0000 2000 0010"})));
    // 0x10 plus T2's bit 13 as bit 16 gives 0x10010. It is larger than the last T1, so the wrap
    // count stays.
    EXPECT_EQ(data.GetLastT1(1), 0x10010);
    EXPECT_EQ(data.GetT1Wraps(1), 131072);

    // One bad item fails the whole raw report, and the item is parsed with a '$' prefix, as the
    // error text shows.
    EXPECT_FALSE(data.ExtractRawData(RawReport("6000", {"0000 0000 0011", "00G0 0000 0010"})));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "GetReport.ExtractRawData Exception(EConvertError): '$00G0' is not a valid integer value");
}

// Mode 7 prints only this two-line notice, with no values, whatever the report holds.
TEST_F(ModeTexts, ModeSevenShowsNoMeasurementData)
{
    ASSERT_TRUE(data.ExtractData(Report("7000", {"+000000000123.456000000000"})));
    EXPECT_EQ(data.GetDisplayText(), "no measurement data\r\nmode: 7");
}

// After the header, the fields are wrapped four to a line, and each following line is indented by
// five spaces. A report text with four or fewer fields, or with no separator at all, is kept as it
// came.
TEST_F(ModeTexts, ReportTextFourFieldsPerLine)
{
    data.SetValueHeader(0x3104);
    ASSERT_TRUE(data.BeginReport("3104;A;B;C;D;E;F"));
    ASSERT_TRUE(data.EndReport("3104;A;B;C;D;E;F"));
    EXPECT_EQ(data.GetReportText(), "3104;A;B;C;D;\r\n     E;F");
    ASSERT_TRUE(data.BeginReport("3104;A;;B"));
    // An empty EndReport keeps the text that BeginReport stored.
    ASSERT_TRUE(data.EndReport(""));
    EXPECT_EQ(data.GetReportText(), "3104;A;;B");
    ASSERT_TRUE(data.BeginReport("no fields"));
    ASSERT_TRUE(data.EndReport(""));
    EXPECT_EQ(data.GetReportText(), "no fields");
}

TEST_F(ModeTexts, ModeChangeLogLinesAndSuppression)
{
    meastest::DebugLogCapture log;
    ASSERT_TRUE(data.ExtractData(Report("0000", {"+000000000123.456000000000"})));
    // The mode before any report is 7, so the first phase report logs a change from 7 to 0.
    EXPECT_EQ(log.Count("DataManagement: Moduswechsel alt=7, neu=0"), 1u);
    EXPECT_FALSE(data.SuppressFirstFrequency());
    ASSERT_TRUE(data.ExtractRawData(RawReport("6000", {"0000 0000 0010"})));
    EXPECT_EQ(log.Count("DataManagement: Moduswechsel alt=0, neu=6"), 1u);
    // Every change of mode suppresses, the first one (7 to 0) included.
    EXPECT_EQ(log.Count("SuppressFirstFrequency wird true gesetzt"), 2u);
    // The first raw report after the mode change already yields a frequency of 1000.0 for channel
    // 1.
    EXPECT_DOUBLE_EQ(data.GetFrequ(1), 1000.0);
    // A frequency-mode report measures its own gate: a break before it costs
    // no value, but the report's record carries it (the live analysis makes
    // a gap of it), and it is not carried on to the next report.
    data.SuppressNextFrequency();
    ASSERT_TRUE(data.ExtractData(Report("3000", {"+0000010000.00000000000000"})));
    EXPECT_EQ(data.LastRecord().Break, TQZ_Break::Suppressed);
    EXPECT_FALSE(data.SuppressFirstFrequency());
    EXPECT_FALSE(data.GetFrequText(1).empty());
}

// The display asks for the table at any moment, also between the channels of
// a report being stored: it sees the last report that ended, whole, and a
// report dropped halfway leaves it as it was.
TEST_F(ModeTexts, TableShowsTheLastReportThatEnded)
{
    const std::string first = "+000000000123.456000000000";
    ASSERT_TRUE(data.ExtractData(Report("0000", {first, "+000000000200.000000000000"})));
    const std::string shown = data.GetDisplayText();
    const std::string line1 = data.GetLineText(1);
    ASSERT_NE(shown.find(first), std::string::npos);

    // The new lost count appears only once a later report ends (see the header check further
    // down).
    data.SetLost(7);
    {
        // The lock is held while half a report is stored: the header and channel 1 are in, channel
        // 2 is still missing.
        TQZ_DataLock guard(data);
        ASSERT_TRUE(data.BeginReport("0000;+000000000133.456000000000"));
        data.AddValueString("+000000000133.456000000000", 1);
    }
    EXPECT_EQ(data.GetDisplayText(), shown);
    EXPECT_EQ(data.GetLineText(1), line1);
    EXPECT_EQ(data.GetLineText(2).find(CrLf + "+000000000200.000000000000 Pd"), 0u);
    EXPECT_EQ(data.GetLineText(3), "");

    // Channel 2 fails to convert, so this report never ends and the display keeps its old text.
    EXPECT_FALSE(
        data.ExtractData(Report("0000", {"+000000000143.456000000000", "+00000000021x.000000000000"})));
    EXPECT_EQ(data.GetDisplayText(), shown);

    ASSERT_TRUE(data.ExtractData(Report("0000", {"+000000000153.456000000000"})));
    const std::string next = data.GetDisplayText();
    EXPECT_EQ(next.rfind("Header: 0000,  Lost: 7\r\n", 0), 0u);
    EXPECT_EQ(next, data.GetLineText(0) + data.GetLineText(1));
    EXPECT_NE(next.find("+000000000153.456000000000 Pd"), std::string::npos);
}

TEST_F(ModeTexts, BadValueIsLoggedAndDropsTheReport)
{
    meastest::DebugLogCapture log;
    EXPECT_FALSE(
        data.ExtractData(Report("0000", {"+000000000123.456000000000", "+00000000012x.456000000000"})));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "ExtractData Exception(EConvertError): '+00000000012x.456000000000' is not a valid "
                         "floating point value");
    EXPECT_EQ(log.Count("ERROR: DataManagement.AddValueString Exception(EConvertError): "), 1u);
    EXPECT_EQ(log.Count("aValue=+00000000012x.456000000000, Kanal=2"), 1u);
    EXPECT_EQ(log.Count("ValueHeader.Mode=0"), 1u);
    // The failed report advances no ring slot. Since no report ever ended, the display text is
    // empty rather than "no data".
    EXPECT_EQ(data.GetRingIndex(), 0); // report not stored
    EXPECT_EQ(data.GetDisplayText(), "");
}

TEST_F(ModeTexts, DigitalInputReports)
{
    std::vector<int32_t> counts;
    // OnFDICount receives each report's count, in order.
    data.OnFDICount = [&](int32_t n) { counts.push_back(n); };
    // Five hex words follow the "7100;;" prefix, but the count is 4 and the trailing FFFFFFFF is
    // left out. FDI indexes the channel from 1.
    EXPECT_TRUE(data.AddFDIData("7100;;00000001;00000002;00000003;00000004;FFFFFFFF"));
    EXPECT_EQ(data.FDI(4, 0), 4u);
    EXPECT_EQ(data.FDI(1, 0), 1u);
    EXPECT_EQ(data.GetFDICount(), 4);
    // Hex digits are read in either case.
    EXPECT_TRUE(data.AddFDIData("7100;;0000000a;8000000B"));
    EXPECT_EQ(data.FDI(2, 0), 0x8000000Bu);
    EXPECT_EQ(counts, (std::vector<int32_t>{4, 2}));
    // Unlike ExtractData, a bad digital word throws EConvertError instead of returning false.
    EXPECT_THROW(data.AddFDIData("7100;;0000000x"), EConvertError);
    // A report of only "71" is accepted and leaves a count of 0.
    EXPECT_TRUE(data.AddFDIData("71"));
    EXPECT_EQ(data.GetFDICount(), 0);
}

} // namespace
