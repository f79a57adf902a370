// Report sequences as the counter delivers them, with lost reports, overflow
// runs, mode changes, frequency conversion and the wrap of the phase field,
// replayed through the data object into real measurement logs. The logs are
// read back and every number in them is checked against the signal that the
// reports describe.

#include "MeasurementTestSupport.h"
#include "measurement/ZVM_DataManagement.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <future>
#include <memory>
#include <vector>

namespace {

using meastest::LocalTime;

constexpr int64_t Field = 1000000000000; // the phase field wraps here

// A phase value text of the counter: sign, 12 digits taken modulo the field,
// the separator and 12 decimals.
std::string PhaseField(int64_t periods, double frac = 0.0)
{
    int64_t whole = periods % Field;
    if (whole < 0)
        whole += Field;
    std::string digits = std::to_string(whole);
    std::string text = "+" + std::string(12 - digits.size(), '0') + digits + ".";
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, frac, std::chars_format::fixed, 12).ptr;
    text.append(buf + 2, end); // the digits after "0."
    return text;
}

// Frequency value text of the frequency modes: kHz with 16 decimals.
std::string KiloHertz(int64_t kHz)
{
    std::string digits = std::to_string(kHz);
    return "+" + std::string(10 - digits.size(), '0') + digits + ".00000000000000";
}

std::string Measurement(const std::string& header, const std::vector<std::string>& values)
{
    std::string r = header;
    for (const auto& v : values)
        r += ";" + v;
    return r;
}

std::string Hex4(unsigned v)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 12) & 15], digits[(v >> 8) & 15], digits[(v >> 4) & 15], digits[v & 15]};
}

// A raw report whose counters put each channel at the given phase (T1 only).
std::string Raw(std::initializer_list<unsigned> t1)
{
    std::string r = "6000";
    for (unsigned t : t1)
        r += ";;0000 " + Hex4((t >> 16) << 13) + " " + Hex4(t & 0xFFFF);
    return r;
}

constexpr double F1 = 10e6; // channel 1: 10 MHz
constexpr double F2 = 5e6;  // channel 2: 5 MHz

// Gate n of a 1 ms phase report: channel 1 at 10 MHz, channel 2 at 5 MHz with
// a fixed phase of 100.25 periods.
std::string Gate(int64_t n, const std::string& header = "0000")
{
    return Measurement(header, {PhaseField(n * 10000), PhaseField(n * 5000 + 100, 0.25)});
}

// The data object with all three log series in a temporary folder, fed the
// way the report thread feeds it.
class Replay : public ::testing::Test {
protected:
    Replay() { Fresh(); }
    ~Replay() override { SetDataSamplerDecimalSeparator(','); }

    /// A new data object (and new log files) for the next sequence.
    void Fresh()
    {
        data.reset();
        data = std::make_unique<TZVM_DataManagement>();
        data->SetLogDirectory(dir.Path().string());
        data->SetLogClock([this] { return now; });
        data->SetMarkerDefault("0");
        data->OnError = [this](const std::string& m) { errors.push_back(m); };
        for (int kind = 0; kind < 3; ++kind)
            data->StartLog(kind);
    }

    void Feed(const std::vector<std::string>& reports)
    {
        for (const auto& r : reports) {
            if (r == "$80") { // the clear-buffer command went out here
                data->ReportsDiscarded();
                continue;
            }
            const unsigned code = std::stoul(r.substr(0, 4), nullptr, 16) & 0x7FFF;
            if (code < 0x6000)
                data->ExtractData(r);
            else if (code < 0x7000)
                data->ExtractRawData(r);
            else if (code == 0x7022)
                data->SuppressNextFrequency(BreakOfSuppressReport(r.size() > 5 ? r.substr(5) : ""));
        }
    }

    /// The records of a series without time stamp and marker.
    std::vector<std::string> Records(int kind)
    {
        data->FlushLogs();
        return RecordsOf(data->LogFileName(kind));
    }

    static std::vector<std::string> RecordsOf(const std::string& file)
    {
        const std::string text = zvtest::ReadFile(file);
        std::vector<std::string> records;
        size_t p = 0;
        while ((p = text.find("\r\n", p)) != std::string::npos) {
            p += 2;
            const size_t end = text.find("\r\n", p);
            const std::string line = text.substr(p, end == std::string::npos ? std::string::npos : end - p);
            if (line.size() > 19)
                records.push_back(line.substr(19));
        }
        return records;
    }

    /// Column k (0-based) of a record of fixed-width columns, as a number.
    static double Column(const std::string& record, size_t width, size_t k)
    {
        std::string text = record.substr(k * width, width);
        text.erase(0, text.find_first_not_of(' '));
        double v = NAN;
        std::from_chars(text.data(), text.data() + text.size(), v);
        return v;
    }

    zvtest::TempDir dir;
    std::chrono::system_clock::time_point now = LocalTime(2017, 12, 7, 14, 3, 7, 123);
    std::unique_ptr<TZVM_DataManagement> data;
    std::vector<std::string> errors;
};

struct TLossCase {
    const char* name;
    std::vector<std::string> reports;
    size_t frequencyRecords; // records the frequency log must hold
};

// Losses of every kind: no frequency may be computed across them, so every
// frequency in the log is the signal's own, and the nominal frequency and the
// average stay on it.
TEST_F(Replay, NoFrequencyIsComputedAcrossLostData)
{
    const std::string overflow = "8000" + Gate(4).substr(4);
    const TLossCase cases[] = {
        {"report too short", {Gate(0), Gate(1), "0000;+0000000", Gate(3), Gate(4), Gate(5)}, 3},
        {"value that does not convert",
         {Gate(0), Gate(1), Measurement("0000", {PhaseField(20000), "+0000000000xx.000000000000"}), Gate(3),
          Gate(4)},
         2},
        {"overflow run", {Gate(0), Gate(1), overflow, "8000" + Gate(5).substr(4), Gate(6), Gate(7)}, 2},
        {"phase difference mode between",
         {Gate(0), Gate(1), Measurement("4000", {PhaseField(1), PhaseField(1)}), Gate(4), Gate(5)},
         2},
        {"frequency mode between",
         {Gate(0), Gate(1), Measurement("3000", {KiloHertz(10000), KiloHertz(5000)}), Gate(4), Gate(5)},
         3},
        {"raw mode between",
         {Gate(0), Gate(1), Raw({10000, 5000}), Raw({20000, 10000}), Gate(4), Gate(5)},
         3},
        {"$7022", {Gate(0), Gate(1), "7022;", Gate(2), Gate(3)}, 2},
        {"reports dropped by a clear-buffer command", {Gate(0), "$80", Gate(6), Gate(7), Gate(8)}, 2},
        // From a 10 ms to a 1 ms gate, the first short gate 5 ms after the last long one.
        {"gate interval change", {Gate(0, "0300"), Gate(10, "0300"), Gate(15), Gate(16)}, 2},
        // Another client (or a second program) cleared the buffer: the counter
        // library tells the program that reads the reports.
        {"clear buffer by another client",
         {Gate(0), Gate(1), "7022;clear buffer: 4 reports dropped", Gate(6), Gate(7)},
         2},
        // Nobody told: the phase step spans four gates.
        {"reports lost unannounced", {Gate(0), Gate(1), Gate(2), Gate(6), Gate(7)}, 3},
        {"looping replay starts again",
         {Gate(0), Gate(1), Gate(2), "7022;replay wrap: x.txt", Gate(0), Gate(1)},
         3},
        {"recording starts again unannounced", {Gate(0), Gate(1), Gate(2), Gate(0), Gate(1)}, 3},
        // A value one character longer than its field shifts every record after it.
        {"value longer than its field",
         {Gate(0), Gate(1), Measurement("0000", {PhaseField(20000) + "5", PhaseField(10100, 0.25)}), Gate(3),
          Gate(4)},
         2},
        {"last value longer than its field",
         {Gate(0), Gate(1), Measurement("0000", {PhaseField(20000), PhaseField(10100, 0.25) + "5"}), Gate(3),
          Gate(4)},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Feed(c.reports);
        const auto records = Records(1);
        EXPECT_EQ(records.size(), c.frequencyRecords);
        for (const auto& r : records) {
            EXPECT_NEAR(Column(r, 22, 0), F1, 1e-3) << r;
            EXPECT_NEAR(Column(r, 22, 1), F2, 1e-3) << r;
        }
        EXPECT_NEAR(data->Nom_Frequ(1), F1, 1e-3);
        EXPECT_NEAR(data->GetAvgFrequ(1), F1, 1e-3);
        EXPECT_NEAR(data->Nom_Frequ(2), F2, 1e-3);
        EXPECT_NEAR(data->GetAvgFrequ(2), F2, 1e-3);
    }
}

// Gate n with both channels' phases as given: ch1 = n * 10000 + a, ch2 = n * 5000 + b.
std::string Gate2(int64_t n, int64_t a, int64_t b, double fracB = 0.0)
{
    return Measurement("0000", {PhaseField(n * 10000 + a), PhaseField(n * 5000 + b, fracB)});
}

struct TConversionCase {
    const char* name;
    uint8_t mode;
    double difference; // of the converted phases, in periods of the converted signal
};

// With conversion on, a report whose own frequency is suppressed is converted
// by what the channel is known to be, so its phase difference, the record in
// the phase-difference log and a re-center that lands on it are all right.
TEST_F(Replay, ConversionOfASuppressedReportFollowsTheChannel)
{
    const TConversionCase cases[] = {
        {"5MHz to 10MHz", 1, 2 * 100.25}, // channel 2 doubled
        {"10MHz to 5MHz", 2, 100.25},     // channel 1 halved: 100.25 - 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        data->SetFrequConvMode(c.mode);
        Feed({Gate(0), Gate(1), Gate(2), "0000;+0000000", Gate(4), Gate(5), "7022;", Gate(6)});
        const auto records = Records(2);
        ASSERT_EQ(records.size(), 6u);
        // The first report knows nothing yet of either channel: no number.
        EXPECT_EQ(records[0].substr(26), "          ---.---         ");
        for (size_t i = 1; i < records.size(); ++i) {
            EXPECT_EQ(Column(records[i], 26, 0), 0.0) << records[i];
            EXPECT_DOUBLE_EQ(Column(records[i], 26, 1), c.difference) << records[i];
        }
        // A re-center on the report after a loss takes the right reference.
        Feed({"0000;+0000000"});
        data->ReCenter();
        Feed({Gate2(8, 0, 100, 0.25), Gate2(9, 0, 100, 0.5)});
        EXPECT_EQ(data->PhaDiff(2, data->GetRingIndex() - 2), 0.0);
        EXPECT_DOUBLE_EQ(data->PhaDiff(2, data->GetRingIndex() - 1), c.mode == 1 ? 0.5 : 0.25);
    }
}

TEST_F(Replay, ReCenterBeforeAnythingIsKnownWaitsForTheFirstKnownDifference)
{
    data->SetFrequConvMode(1);
    data->ReCenter();
    Feed({Gate(0)});
    EXPECT_TRUE(std::isnan(data->PhaDiff(2, 0)));
    EXPECT_EQ(data->GetPhaDiffText(2), "          ---.---         ");
    EXPECT_EQ(data->PhaDiff(1, 0), 0.0); // channel 1 against itself is 0 all the same
    Feed({Gate(1), Gate2(2, 0, 100, 0.5)});
    EXPECT_EQ(data->PhaDiff(2, 1), 0.0); // the reference, taken here
    EXPECT_DOUBLE_EQ(data->PhaDiff(2, 2), 0.5);
}

// The phase field starts again at 0 after 10^12 periods. Channel 2 runs
// 5000.25 periods ahead of channel 1 and so wraps one report earlier.
TEST_F(Replay, PhaseFieldWrapKeepsFrequencyAndPhaseDifference)
{
    struct TWrapCase {
        const char* name;
        uint8_t mode;
        int64_t perGate2; // channel 2's periods per 1 ms gate
        double difference;
    };
    const TWrapCase cases[] = {
        {"no conversion", 0, 10000, 5000.25},
        {"10MHz to 5MHz, both halved", 2, 10000, 2500.125},
        {"5MHz to 10MHz, channel 2 doubled", 1, 5000, 2 * (5000.25 - 40000) + 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        data->SetFrequConvMode(c.mode);
        std::vector<std::string> reports;
        for (int64_t n = 0; n < 8; ++n) {
            const int64_t p1 = Field - 40000 + n * 10000;
            const int64_t p2 = Field - 40000 + 5000 + n * c.perGate2;
            reports.push_back(Measurement("0000", {PhaseField(p1), PhaseField(p2, 0.25)}));
        }
        Feed(reports);
        const auto frequencies = Records(1);
        ASSERT_EQ(frequencies.size(), 7u);
        for (const auto& r : frequencies) {
            EXPECT_EQ(Column(r, 22, 0), 10e6) << r;
            EXPECT_EQ(Column(r, 22, 1), c.perGate2 * 1000.0) << r;
        }
        const auto differences = Records(2);
        ASSERT_EQ(differences.size(), 8u);
        for (size_t i = 1; i < differences.size(); ++i) {
            EXPECT_EQ(differences[i].size(), 2u * 26) << differences[i];
            EXPECT_DOUBLE_EQ(Column(differences[i], 26, 1), c.difference) << differences[i];
        }
        for (int column = 1; column < 8; ++column)
            EXPECT_DOUBLE_EQ(data->PhaDiff(2, column), c.difference);
    }
}

TEST_F(Replay, ReCenterBeforeTheWrapHoldsAfterIt)
{
    std::vector<std::string> reports;
    for (int64_t n = 0; n < 6; ++n)
        reports.push_back(Measurement(
            "0000", {PhaseField(Field - 30000 + n * 10000), PhaseField(Field - 30000 + n * 10001, 0.5)}));
    Feed({reports[0], reports[1]});
    data->ReCenter();
    Feed({reports[2], reports[3], reports[4], reports[5]});
    // One period of drift per report from the re-center on.
    for (int column = 2; column < 6; ++column)
        EXPECT_DOUBLE_EQ(data->PhaDiff(2, column), column - 2.0);
    EXPECT_EQ(data->GetPhaDiffText(2), "            3.000000000000");
}

// The third report's step of channel 1, in gates of the first step: up to
// one gate and a quarter either way is a measurement (a phase that stood
// still too), beyond it a break that counts whole gates.
TEST_F(Replay, PhaseStepIsMeasuredUpToAQuarterGateBeyondOne)
{
    struct TStepCase {
        double gates;
        bool measured;
        int64_t countedGates;
    };
    const TStepCase cases[] = {
        {1.0, true, 0},     {1.125, true, 0}, {1.2, true, 0},   {1.2499, true, 0},
        {1.2501, false, 0}, {0.0, true, 0},   {-0.25, true, 0}, {-0.2501, false, 0},
        {1.75, false, 2},   {2.0, false, 2},  {3.2, false, 3},  {0.5, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gates);
        Fresh();
        const auto step = static_cast<int64_t>(std::llround((c.gates - 1.0) * 10000));
        Feed({Gate(0), Gate(1), Gate2(2, step, 0)});
        const TQZ_Continuity line = data->GetContinuity(1);
        EXPECT_EQ(line.Continuous(), c.measured);
        EXPECT_EQ(Records(1).size(), c.measured ? 2u : 1u); // a frequency record needs every channel
        if (!c.measured) {
            EXPECT_EQ(line.Cause, TQZ_Break::PhaseStep);
            EXPECT_EQ(line.Gates, c.countedGates);
        }
        EXPECT_TRUE(data->GetContinuity(2).Continuous());
    }
}

// Gate n with channel 1 only (the channel count was turned down).
std::string Gate1(int64_t n)
{
    return Measurement("0000", {PhaseField(n * 10000)});
}

// A channel absent from some reports comes back with a phase that spans all
// the gates it missed: no frequency is taken across them, and its line says
// how many gates passed and why.
TEST_F(Replay, ChannelThatComesBackTakesNoFrequencyAcrossItsAbsence)
{
    Feed({Gate(0), Gate(1), Gate1(2), Gate1(3), Gate1(4), Gate(5)});
    const TQZ_Continuity back = data->GetContinuity(2);
    EXPECT_EQ(back.Cause, TQZ_Break::ChannelCount);
    EXPECT_EQ(back.Gates, 4);
    EXPECT_TRUE(data->GetContinuity(1).Continuous());
    Feed({Gate(6)});
    EXPECT_TRUE(data->GetContinuity(2).Continuous());
    std::vector<std::string> both;
    for (const auto& r : Records(1)) {
        EXPECT_NEAR(Column(r, 22, 0), F1, 1e-3) << r;
        if (r.size() == 3 * 22)
            both.push_back(r);
    }
    ASSERT_EQ(both.size(), 2u); // gates 1 and 6, not 5
    for (const auto& r : both)
        EXPECT_NEAR(Column(r, 22, 1), F2, 1e-3) << r;
    EXPECT_NEAR(data->GetAvgFrequ(2), F2, 1e-3);
}

// The reference of a re-center is each channel's own phase, converted with
// the phases: switching the conversion afterwards leaves the difference where
// it was instead of shifting it by the old reference.
TEST_F(Replay, ConversionSwitchedAfterReCenterKeepsTheDifference)
{
    for (const uint8_t mode : {1, 2}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Fresh();
        Feed({Gate(0), Gate(1)});
        data->ReCenter();
        Feed({Gate(2), Gate(3)});
        EXPECT_EQ(data->PhaDiff(2, 3), -5000.0); // 5 MHz against 10 MHz, unconverted
        data->SetFrequConvMode(mode);
        Feed({Gate(4), Gate2(5, 0, 100, 0.5)});
        EXPECT_EQ(data->PhaDiff(2, 4), 0.0);
        // A quarter period of channel 2 more: doubled, or channel 1 halved.
        EXPECT_DOUBLE_EQ(data->PhaDiff(2, 5), mode == 1 ? 0.5 : 0.25);
    }
}

// One report, one time stamp: the file records and the TCP report-log lines
// of a report carry the same, however the clock moves meanwhile.
TEST_F(Replay, EveryReceiverOfAReportHasItsTimeStamp)
{
    data->SetLogClock([this] { return now += std::chrono::milliseconds(1); });
    std::vector<std::string> lines;
    data->SetReportLogSink([&](const std::string& line, int kind) {
        if (kind == 2)
            lines.push_back(line.substr(0, 18));
    });
    Feed({Gate(0), Gate(1), Gate(2)});
    data->FlushLogs();
    const std::string text = zvtest::ReadFile(data->LogFileName(2));
    std::vector<std::string> stamps;
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2))
        stamps.push_back(text.substr(p + 2, 18));
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(lines, stamps);
    EXPECT_NE(stamps[0], stamps[1]);
}

// The receivers take the record with the data lock released: the display may
// read the data object while a receiver works, from another thread.
TEST_F(Replay, ReceiversWorkOutsideTheDataLock)
{
    struct TReader : TZVM_ReportSink {
        TZVM_DataManagement* data = nullptr;
        int readable = 0, calls = 0;
        void ReportStored(const TZVM_ReportValues&) override
        {
            ++calls;
            auto other = std::async(std::launch::async, [this] { return data->GetDisplayText(); });
            readable += other.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? 1 : 0;
        }
    } reader;
    reader.data = data.get();
    data->AddReceiver(&reader);
    Feed({Gate(0), Gate(1)});
    data->RemoveReceiver(&reader);
    EXPECT_EQ(reader.calls, 2);
    EXPECT_EQ(reader.readable, 2);
}

// A report without a frequency leaves nothing for the graph to draw (the
// relative frequency would otherwise show a full-scale spike).
TEST_F(Replay, NoFrequencyIsNothingToDraw)
{
    Feed({Gate(0), Gate(1), "7022;", Gate(2), Gate(3)});
    EXPECT_TRUE(std::isnan(data->FrequConv(1, 0)));
    EXPECT_EQ(data->FrequConv(1, 1), F1);
    EXPECT_TRUE(std::isnan(data->FrequConv(2, 2)));
    EXPECT_EQ(data->FrequConv(2, 3), F2);
}

// No column of a record may be wider than its width, whatever the values.
TEST_F(Replay, LogColumnsKeepTheirWidth)
{
    data->SetLinCombMult(1, 1e6);  // 10^13 Hz: fewer decimals
    data->SetLinCombMult(2, -1e6); // -5 * 10^12 Hz
    Feed({Gate(0), Gate(1)});
    data->SetLinCombMult(1, 1e30); // no digits fit: the out-of-range value
    Feed({Gate(2)});
    const auto records = Records(1);
    ASSERT_EQ(records.size(), 2u);
    // Every column keeps one blank in front, so that the columns stay apart.
    EXPECT_EQ(records[0], "  10000000.00000000000   5000000.00000000000"
                          " 5000000000000.0000000");
    // The out-of-range value as the channels' frequency columns show it.
    EXPECT_EQ(records[1], "  10000000.00000000000   5000000.00000000000"
                          "  99999999.99899999797");
    EXPECT_EQ(data->GetLinCombLine(), std::string(23, ' ') + "LC:" + "  99999999.99899999797 Hz");

    // A digital-input report with more cards than taken, and a line break.
    data->AddFDIData("7100;;00000001;00000002;00000003;00000004;00000005\r\n");
    EXPECT_EQ(data->GetFDIText(), ";00000001;00000002;00000003;00000004");
}

TEST(PhaseDifferenceText, WiderThanItsColumnLosesDecimalsNotItsWidth)
{
    // Values with 13 decimals leave 11 integer digits; a difference counted
    // from a re-center can need 12 and a sign.
    TZVM_DataManagement data;
    const std::string big = "+99999999999.0000000000000";
    const std::string zero = "+00000000000.0000000000000";
    ASSERT_TRUE(data.ExtractData(Measurement("0000", {zero, big})));
    data.ReCenter();
    ASSERT_TRUE(data.ExtractData(Measurement("0000", {zero, big})));
    ASSERT_TRUE(data.ExtractData(Measurement("0000", {big, zero})));
    EXPECT_EQ(data.GetPhaDiffText(2), " -199999999998.00000000000");
    EXPECT_DOUBLE_EQ(data.PhaDiff(2, 2), -199999999998.0);
}

} // namespace
