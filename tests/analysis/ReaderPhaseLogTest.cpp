// The program's own phase, frequency and phase-difference logs, written by
// its data object, read back into one channel's series.

#include "ReaderLogFixture.h"
#include "analysis/InputText.h"
#include "analysis/PhaseLogReader.h"
#include "analysis/Stability.h"
#include "analysis/StabilityInputError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using readertest::LocalTime;
using readertest::PhaseText;
using readertest::TLogRun;
using readertest::TPicoPeriods;
using namespace std::chrono_literals;

constexpr TPicoPeriods Pico = 1'000'000'000'000;

// Two channels near 10 MHz; channel 2 starts just below the 12-digit field's
// wrap, channel 1 far from it. Small deterministic phase noise on both.
struct TSimulation {
    double Tau0;
    TPicoPeriods Advance1, Advance2; // per interval
    TPicoPeriods Start1 = 123'456'789 * Pico + 111'111'111'111;
    TPicoPeriods Start2 = (1'000'000'000'000 - 55'000'000) * Pico + 987'654'321'098;

    TPicoPeriods Noise(int i, int channel) const
    {
        uint64_t s = static_cast<uint64_t>(i) * 6364136223846793005ull +
                     static_cast<uint64_t>(channel) * 1442695040888963407ull;
        s ^= s >> 29;
        s *= 0xBF58476D1CE4E5B9ull;
        s ^= s >> 32;
        return static_cast<TPicoPeriods>(s % 40'000'001) - 20'000'000; // within 2e-5 periods
    }
    TPicoPeriods Phase(int i, int channel) const
    {
        return channel == 1 ? Start1 + i * Advance1 + Noise(i, 1) : Start2 + i * Advance2 + Noise(i, 2);
    }
};

TSimulation OneSecond()
{
    return {1.0, static_cast<TPicoPeriods>(10'000'000'370'000) * 1'000'000,
            static_cast<TPicoPeriods>(9'999'999'950'000) * 1'000'000};
}
TSimulation TenMilliseconds()
{
    return {0.01, 100'000'003'700'000'000, 99'999'999'500'000'000};
}

std::vector<std::string> Values(const TSimulation& s, int i, char sep = '.')
{
    return {PhaseText(s.Phase(i, 1), sep), PhaseText(s.Phase(i, 2), sep)};
}

// Time error the reader must give for report i against report 0 of channel
// c, at the nominal frequency it used, computed exactly: the nominal is a
// double M / 2^k, so everything is an integer once scaled by 2^k.
long double ExpectedX(const TSimulation& s, int i, int c, double nominal)
{
    int exponent = 0;
    const double mantissa = std::frexp(nominal, &exponent); // nominal = mantissa 2^exponent
    const int k = 53 - exponent;
    const auto m = static_cast<TPicoPeriods>(std::ldexp(mantissa, 53)); // nominal = m / 2^k
    const auto picoPerTau = static_cast<TPicoPeriods>(std::llround(s.Tau0 * 1e12));
    const TPicoPeriods scaled = (s.Phase(i, c) - s.Phase(0, c)) * (static_cast<TPicoPeriods>(1) << k) -
                                static_cast<TPicoPeriods>(i) * m * picoPerTau;
    return std::ldexp(static_cast<long double>(scaled), -k) / 1e12L / nominal;
}

TSeriesData Read(const std::vector<std::string>& files, TPhaseLogReader::TOptions o)
{
    TPhaseLogReader reader(o);
    for (const auto& f : files) {
        const TInputText text(f);
        reader.Add(text.Text(), text.Name());
    }
    return reader.Finish();
}

std::string ReadError(const std::vector<std::string>& files, TPhaseLogReader::TOptions o)
{
    try {
        Read(files, o);
    } catch (const EStabilityInput& e) {
        return e.what();
    }
    return "no error";
}

class PhaseLogAcrossWrapAndMidnight : public ::testing::TestWithParam<char> {};

TEST_P(PhaseLogAcrossWrapAndMidnight, JoinsSeamlesslyToFullPrecision)
{
    const char sep = GetParam();
    const TSimulation s = OneSecond();
    TLogRun run(LocalTime(2017, 12, 7, 23, 59, 50, 123));
    for (int i = 0; i < 30; ++i) {
        if (i == 4)
            run.AddFDI("7100; EC185C97 5980CA52");
        if (i == 7)
            run.SetMarker("1");
        run.Report("0900", Values(s, i, sep));
        run.Advance(1000ms + std::chrono::milliseconds(i % 3)); // the stamps jitter a little
    }
    const auto files = run.Files(0);
    ASSERT_EQ(files.size(), 2u); // a new file after midnight
    for (int channel = 1; channel <= 2; ++channel) {
        const TSeriesData d = Read(files, {channel, 0.0, 0.0});
        EXPECT_FALSE(d.Frequency);
        EXPECT_EQ(d.Tau0, 1.0);
        EXPECT_EQ(d.Gaps, 0);
        ASSERT_EQ(d.Values.size(), 30u);
        // The nominal is the first frequency, as the program takes it.
        EXPECT_NEAR(d.Nominal, static_cast<double>(s.Phase(1, channel) - s.Phase(0, channel)) / 1e12, 1e-8);
        for (int i = 0; i < 30; ++i)
            EXPECT_NEAR(d.Values[i], static_cast<double>(ExpectedX(s, i, channel, d.Nominal)), 1e-18)
                << "channel " << channel << " point " << i;
    }
    // The frequency log of the same run, across midnight and the wrap: the
    // fractional frequency of every interval.
    const TSeriesData y = Read(run.Files(1), {2, 0.0, 0.0});
    ASSERT_EQ(y.Values.size(), 29u);
    EXPECT_EQ(y.Gaps, 0);
    for (int k = 0; k < 29; ++k) {
        const double f = static_cast<double>(s.Phase(k + 1, 2) - s.Phase(k, 2)) / 1e12;
        EXPECT_NEAR(y.Values[k], (f - y.Nominal) / y.Nominal, 1e-15) << k;
    }
    // A given nominal frequency is used as it is.
    const TSeriesData d = Read(files, {2, 1.0, 10e6});
    EXPECT_EQ(d.Nominal, 10e6);
    EXPECT_TRUE(d.Notes.empty()) << d.Notes.front();
    // A spacing the stamps contradict is used, with a note.
    const TSeriesData two = Read(files, {2, 2.0, 0.0});
    EXPECT_EQ(two.Tau0, 2.0);
    ASSERT_FALSE(two.Notes.empty());
    EXPECT_EQ(two.Notes.front(), "the log's time stamps show records 1 s apart, not the 2 s of --tau0");
    for (int i = 0; i < 30; ++i)
        EXPECT_NEAR(d.Values[i], static_cast<double>(ExpectedX(s, i, 2, 10e6)), 1e-18) << i;
}

INSTANTIATE_TEST_SUITE_P(Separators, PhaseLogAcrossWrapAndMidnight, ::testing::Values('.', ','));

// At a 10 ms gate the program stamps reports as they come, in bursts; lost
// reports (none in any file) must become gaps of exactly their length.
class LostReports : public ::testing::Test {
protected:
    static constexpr int N = 400;
    LostReports() : run(LocalTime(2019, 3, 4, 10, 0, 0))
    {
        for (int i = 0; i < N; ++i) {
            if (lost.count(i))
                continue;
            if (i == ReSyncAt)
                run.ReSync("Re-sync after lost data");
            run.SetClock(LocalTime(2019, 3, 4, 10, 0, 0) + std::chrono::milliseconds(100 * (i / 10) + 95));
            run.Report("0300", Values(s, i));
        }
    }
    const TSimulation s = TenMilliseconds();
    const std::set<int> lost{37, 38, 39, 40, 41, 80};
    static constexpr int ReSyncAt = 160;
    TLogRun run;
};

TEST_F(LostReports, PhaseLogCountsThemFromThePhase)
{
    const auto files = run.Files(0);
    for (const double tau0 : {0.0, 0.01}) {
        const TSeriesData d = Read(files, {2, tau0, 0.0});
        EXPECT_EQ(d.Tau0, 0.01);
        EXPECT_EQ(d.Gaps, 2);
        ASSERT_EQ(d.Values.size(), static_cast<size_t>(N));
        for (int i = 0; i < N; ++i) {
            if (lost.count(i))
                EXPECT_TRUE(std::isnan(d.Values[i])) << i;
            else
                EXPECT_NEAR(d.Values[i], static_cast<double>(ExpectedX(s, i, 2, d.Nominal)), 1e-18) << i;
        }
    }
}

TEST_F(LostReports, FrequencyLogMarksTheSpanningFrequencyAndTheOneAfterAReSync)
{
    const TSeriesData d = Read(run.Files(1), {1, 0.0, 0.0});
    EXPECT_TRUE(d.Frequency);
    EXPECT_EQ(d.Tau0, 0.01);
    // The first report has no frequency; y[k] belongs to report k + 1.
    ASSERT_EQ(d.Values.size(), static_cast<size_t>(N - 1));
    std::set<int> missing{36, 37, 38, 39, 40, 41, 79, 80, ReSyncAt - 1};
    EXPECT_EQ(d.Gaps, 3);
    const double f0 = static_cast<double>(s.Phase(1, 1) - s.Phase(0, 1)) / 1e12 / 0.01;
    EXPECT_NEAR(d.Nominal, f0, 1e-6);
    for (int k = 0; k < N - 1; ++k) {
        if (missing.count(k)) {
            EXPECT_TRUE(std::isnan(d.Values[k])) << k;
            continue;
        }
        const double f = static_cast<double>(s.Phase(k + 1, 1) - s.Phase(k, 1)) / 1e12 / 0.01;
        // Both sides carry a few roundings of a 10 MHz double (2e-9 Hz each).
        EXPECT_NEAR(d.Values[k], (f - d.Nominal) / d.Nominal, 1e-15) << k;
    }
}

TEST_F(LostReports, PhaseDifferenceLogFindsThemFromTheStampsAndUnwrapsTheDifference)
{
    const TSeriesData d = Read(run.Files(2), {2, 0.0, 10e6});
    EXPECT_FALSE(d.Frequency);
    EXPECT_EQ(d.Tau0, 0.01);
    EXPECT_EQ(d.Gaps, 2);
    ASSERT_EQ(d.Values.size(), static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) {
        if (lost.count(i)) {
            EXPECT_TRUE(std::isnan(d.Values[i])) << i;
            continue;
        }
        const TPicoPeriods diff = (s.Phase(i, 2) - s.Phase(i, 1)) - (s.Phase(0, 2) - s.Phase(0, 1));
        EXPECT_NEAR(d.Values[i], static_cast<double>(static_cast<long double>(diff) / 1e12L / 10e6L), 1e-18)
            << i;
    }
}

// A re-center restarts the phase differences from zero; the record that
// applies it carries the re-center mark, and the reader bridges that one step,
// so the stability is that of the same run without the re-center.
TEST(PhaseLogReader, ReCenterIsOneBridgedDifference)
{
    const TSimulation s = OneSecond();
    constexpr int N = 600, ReCenterAt = 250;
    auto write = [&](bool reCenter) {
        auto run = std::make_unique<TLogRun>(LocalTime(2020, 5, 6, 7, 0, 0));
        for (int i = 0; i < N; ++i) {
            if (reCenter && i == ReCenterAt)
                run->ReCenter();
            run->Report("0000", Values(s, i));
            run->Advance(1000ms);
        }
        return run;
    };
    const auto plain = write(false);
    const auto centred = write(true);
    const auto files = centred->Files(2);
    ASSERT_EQ(files.size(), 1u);
    // The mark stands in the marker column of exactly one record.
    const std::string text = zvtest::ReadFile(files[0]);
    size_t marked = 0;
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2))
        marked += text.size() > p + 20 && text[p + 20] == 'R' ? 1 : 0;
    EXPECT_EQ(marked, 1u);

    const TSeriesData a = Read(plain->Files(2), {2, 0.0, 10e6});
    const TSeriesData b = Read(files, {2, 0.0, 10e6});
    ASSERT_EQ(a.Values.size(), b.Values.size());
    EXPECT_EQ(b.Gaps, 0);
    const TPhaseData pa{a.Values, a.Tau0, a.Gaps}, pb{b.Values, b.Tau0, b.Gaps};
    for (const int64_t m : {1, 4, 16}) {
        const auto ra = ComputeStabilityRow(TDeviation::Oadev, pa, m);
        const auto rb = ComputeStabilityRow(TDeviation::Oadev, pb, m);
        ASSERT_TRUE(ra && rb);
        EXPECT_NEAR(rb->Sigma.value(), ra->Sigma.value(), 0.02 * *ra->Sigma) << "m = " << m;
    }
}

TEST(PhaseLogReader, KindFromTheContentsOfARenamedFile)
{
    const TSimulation s = OneSecond();
    TLogRun run(LocalTime(2018, 1, 2, 3, 4, 5));
    for (int i = 0; i < 5; ++i) {
        run.Report("0900", Values(s, i));
        run.Advance(1s);
    }
    const std::string names[] = {"renamed_phase.log", "renamed_frequ.log", "renamed_phdff.log"};
    const TLogKind kinds[] = {TLogKind::Phase, TLogKind::Frequency, TLogKind::PhaseDifference};
    for (int kind = 0; kind < 3; ++kind) {
        const auto text = zvtest::ReadFile(run.Files(kind).at(0));
        TPhaseLogReader reader({1, 0.0, 10e6});
        ASSERT_TRUE(TPhaseLogReader::LooksLikeLog(text));
        reader.Add(text, names[kind]);
        EXPECT_EQ(reader.Kind(), kinds[kind]);
    }
}

// A channel without signal for one report: the program writes its text for
// an out-of-range frequency, 99999999.999, itself inside the counter's range.
TEST(PhaseLogReader, OutOfRangeFrequencyIsOneMissingPoint)
{
    const TSimulation s = OneSecond();
    TLogRun run(LocalTime(2018, 2, 3, 4, 5, 6));
    for (int i = 0; i < 10; ++i) {
        const TPicoPeriods stuck = i >= 5 ? s.Phase(i - 1, 2) : s.Phase(i, 2);
        run.Report("0900", {PhaseText(s.Phase(i, 1)), PhaseText(stuck)});
        run.Advance(1s);
    }
    const std::string text = zvtest::ReadFile(run.Files(1).at(0));
    ASSERT_NE(text.find("  99999999.99899999797"), std::string::npos) << text;
    const TSeriesData y = Read(run.Files(1), {2, 0.0, 0.0});
    ASSERT_EQ(y.Values.size(), 9u);
    EXPECT_EQ(y.Gaps, 1);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(std::isnan(y.Values[k]), k == 4) << k;
}

// One channel's phase log from the data object, one report per second.
std::string PhaseLog(TLogRun& run, const std::vector<TPicoPeriods>& phases)
{
    for (const TPicoPeriods p : phases) {
        run.Report("0900", {PhaseText(p)});
        run.Advance(1s);
    }
    return run.Files(0).at(0);
}

// Each case: what is wrong, and what the message must say.
TEST(PhaseLogReader, BadLogsGiveAClearMessage)
{
    const TSimulation s = OneSecond();
    TLogRun run(LocalTime(2018, 5, 6, 12, 0, 0));
    for (int i = 0; i < 10; ++i) {
        run.Report("0900", Values(s, i));
        run.Advance(1s);
    }
    const std::string good = run.Files(0).at(0);
    const std::string text = zvtest::ReadFile(good);
    const size_t eighth = text.find("\r\n", text.find("180506 120007"));
    const std::string garbled = run.Dir().File("garbled_Phase.txt");
    zvtest::WriteFile(garbled, text.substr(0, eighth) + "\r\n180506 120008.000 0+00012345678x.000000000000" +
                                   PhaseText(s.Phase(8, 2)) + text.substr(text.find("\r\n", eighth + 2)));
    // Another run of the counter: its phase does not continue this one's.
    const std::string other = run.Dir().File("other_Phase.txt");
    {
        TSimulation t = s;
        t.Start2 += 777'777 * Pico + 5 * Pico / 10;
        std::string o;
        for (int i = 0; i < 3; ++i)
            o += "\r\n180506 1201" + std::to_string(10 + i) + ".000 0" + PhaseText(t.Phase(i, 1)) +
                 PhaseText(t.Phase(i, 2));
        zvtest::WriteFile(other, o);
    }
    // The gate changes from 1 s to 0.5 s, or to 2 s, after ten reports.
    std::vector<TPicoPeriods> shorter, longer;
    for (int i = 0; i < 15; ++i) {
        shorter.push_back(i < 10 ? s.Phase(i, 2) : s.Phase(9, 2) + (i - 9) * s.Advance2 / 2);
        longer.push_back(i < 10 ? s.Phase(i, 2) : s.Phase(9, 2) + (i - 9) * s.Advance2 * 2);
    }
    TLogRun shorterRun(LocalTime(2018, 5, 6, 13, 0, 0)), longerRun(LocalTime(2018, 5, 6, 14, 0, 0));
    const std::string shorterGate = PhaseLog(shorterRun, shorter);
    const std::string longerGate = PhaseLog(longerRun, longer);

    struct TCase {
        std::vector<std::string> Files;
        TPhaseLogReader::TOptions Options;
        std::string Message;
    } cases[] = {
        {{good}, {3, 0.0, 0.0}, "the log has channels 1 to 2; there is no channel 3"},
        {{good}, {0, 0.0, 0.0}, "choose one with --channel N"},
        {{garbled},
         {1, 0.0, 0.0},
         "garbled_Phase.txt:10: channel 1 is not a number: \"180506 120008.000 0+00012345678x"},
        {{shorterGate}, {1, 1.0, 0.0}, "no whole number of gate intervals"},
        {{longerGate}, {1, 1.0, 0.0}, "the gate interval changed"},
        {{good, other}, {2, 0.0, 0.0}, "other_Phase.txt:2: "},
        {{run.Files(2).at(0)}, {2, 0.0, 0.0}, "give it with --nominal HZ"},
        {{run.Dir().File("missing_Phase.txt")},
         {2, 0.0, 0.0},
         "missing_Phase.txt: cannot read: No such file"},
    };
    for (const auto& c : cases) {
        const std::string message = ReadError(c.Files, c.Options);
        EXPECT_NE(message.find(c.Message), std::string::npos) << c.Message << " / " << message;
    }
    EXPECT_EQ(Read({good}, {2, 0.0, 0.0}).Values.size(), 10u);
}

} // namespace
