// The live stability fed by the data object: reports in every mode become
// time error on a grid of gates, lost reports become gaps, and runs restart
// for the right reasons.

#include <gtest/gtest.h>

#include "analysis/LiveStability.h"
#include "analysis/Stability.h"
#include "measurement/ZVM_DataManagement.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int64_t PicoPerPeriod = 1000000000000; // 1e12 picoperiods

// A phase reading as the counter writes it: "+" 12 whole digits "." 12
// decimals, kept exactly as whole periods and picoperiods. The field wraps
// after 1e12 periods.
std::string PhaseText(int64_t whole, int64_t pico)
{
    whole += pico / PicoPerPeriod;
    pico %= PicoPerPeriod;
    if (pico < 0) {
        pico += PicoPerPeriod;
        --whole;
    }
    whole %= PicoPerPeriod;
    if (whole < 0)
        whole += PicoPerPeriod;
    char buf[32];
    std::string s = "+";
    auto digits = [&](int64_t v, int width) {
        const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
        s.append(static_cast<size_t>(width - (end - buf)), '0');
        s.append(buf, end);
    };
    digits(whole, 12);
    s.push_back('.');
    digits(pico, 12);
    return s;
}

std::string FrequencyText(double kHz)
{
    // 8 whole digits and 16 decimals, as the counter reports kHz.
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, kHz, std::chars_format::fixed, 16).ptr;
    std::string v(buf, end);
    return "+" + std::string(static_cast<size_t>(25 - static_cast<int>(v.size())), '0') + v;
}

// Deterministic small noise in picoperiods (a few hundred).
int64_t Noise(int64_t n, int channel)
{
    uint64_t s = static_cast<uint64_t>(n) * 6364136223846793005ULL +
                 static_cast<uint64_t>(channel) * 1442695040888963407ULL;
    s ^= s >> 29;
    s *= 0xBF58476D1CE4E5B9ULL;
    s ^= s >> 32;
    return static_cast<int64_t>(s % 1000) - 500;
}

class LiveFeed : public ::testing::Test {
protected:
    void SetUp() override { data_.SetReportSink(&live_); }
    void TearDown() override { data_.SetReportSink(nullptr); }

    // One phase report of `channels` channels at gate n: channel k runs at
    // f_k = 10 MHz + k Hz from phase `start` on, plus the noise.
    std::string PhaseReport(const std::string& header, int64_t n, int channels = 3, int64_t start = 0)
    {
        std::string r = header;
        for (int k = 1; k <= channels; ++k) {
            // Periods per gate at a 1 s gate: 10,000,000 + k, exactly.
            const int64_t whole = start + n * (10000000 + k);
            r += ";" + PhaseText(whole, Noise(n, k));
        }
        return r;
    }
    // The exact time error the feed must produce for channel k at gate n,
    // relative to its first step (gate 0 to 1): what is left of the phase
    // after the nominal ramp, counted exactly in picoperiods.
    static long double ExpectedX(int k, int64_t n)
    {
        const int64_t residualPico = (Noise(n, k) - Noise(1, k)) - (n - 1) * (Noise(1, k) - Noise(0, k));
        const long double f0 = (10000000.0L + k) + (Noise(1, k) - Noise(0, k)) * 1e-12L; // 1 s gate
        return residualPico * 1e-12L / f0;
    }
    // Each report reaches the series at once, as at the end of acquisition
    // (the report thread hands its batches over on its own time).
    bool Extract(const std::string& report)
    {
        const bool ok = data_.ExtractData(report);
        data_.FlushLogs();
        return ok;
    }

    TLiveStability live_;
    TZVM_DataManagement data_;
};

TEST_F(LiveFeed, PhaseModeTimeErrorKeepsPicosecondsOfLargePhases)
{
    // Phases start near the field's wrap: the integer part reaches 1e12 and
    // starts again at 0 within the run.
    const int64_t start = 999999000000 - 5 * 10000000;
    live_.SetSource(TLiveSource::Phase);
    for (int64_t n = 0; n < 40; ++n)
        ASSERT_TRUE(Extract(PhaseReport("0900", n, 3, start)));
    int64_t dropped = -1;
    for (int k = 1; k <= 3; ++k) {
        const std::vector<double> x = live_.History(k, TLiveSource::Phase, dropped);
        ASSERT_EQ(x.size(), 39u) << "channel " << k; // gate 0 is the reference, no point
        EXPECT_EQ(dropped, 0);
        for (int64_t n = 1; n < 40; ++n)
            EXPECT_NEAR(x[static_cast<size_t>(n - 1)], static_cast<double>(ExpectedX(k, n)), 1e-19)
                << "channel " << k << " gate " << n;
    }
    EXPECT_EQ(live_.Points(2, TLiveSource::Phase), 39);
    EXPECT_EQ(live_.Gaps(2, TLiveSource::Phase), 0);
    EXPECT_EQ(live_.Points(2, TLiveSource::PhaseDifference), 0); // only the shown source runs
    TLiveRunInfo run = live_.Run();
    EXPECT_TRUE(run.Running);
    EXPECT_EQ(run.Reason, TLiveRunReason::Start);
    EXPECT_DOUBLE_EQ(run.Tau0, 1.0);
    EXPECT_EQ(run.Channels, 3);
    EXPECT_EQ(run.Reports, 40);

    // The other source keeps the run: it is recomputed from the kept time
    // errors, and goes on with the next reports.
    live_.SetSource(TLiveSource::PhaseDifference);
    live_.WaitForRecompute();
    EXPECT_EQ(live_.Points(2, TLiveSource::Phase), 0); // only the shown source runs
    for (int64_t n = 40; n < 80; ++n)
        ASSERT_TRUE(Extract(PhaseReport("0900", n, 3, start)));
    const std::vector<double> d = live_.History(3, TLiveSource::PhaseDifference, dropped);
    ASSERT_EQ(d.size(), 79u);
    EXPECT_EQ(dropped, 0);
    EXPECT_NEAR(d[60], static_cast<double>(ExpectedX(3, 61) - ExpectedX(1, 61)), 1e-19);
    EXPECT_EQ(live_.Points(3, TLiveSource::PhaseDifference), 79);
    EXPECT_EQ(live_.Points(1, TLiveSource::PhaseDifference), 0); // channel 1 against itself
    run = live_.Run();
    EXPECT_EQ(run.Reason, TLiveRunReason::Start);
    EXPECT_EQ(run.Reports, 80);
    EXPECT_EQ(run.NotRecomputed, 0);
}

// A switch of the source recomputes the run from the kept time errors: the
// series are those of a run that showed the new source from its start, also
// with the reports that come while the switch is being computed.
TEST(LiveSourceSwitch, RecomputedSeriesEqualTheNewSourceRunFromTheStart)
{
    struct TCase {
        const char* Name;
        int Mode;
        std::vector<TLiveSource> Path; // the sources shown in turn, the last one compared
    };
    using S = TLiveSource;
    const std::vector<TCase> cases = {
        {"phase to difference", 0, {S::Phase, S::PhaseDifference}},
        {"difference to phase", 0, {S::PhaseDifference, S::Phase}},
        {"through the hat", 0, {S::PhaseDifference, S::CorneredHat, S::Phase}},
        {"frequency mode", 2, {S::Phase, S::PhaseDifference}},
        {"difference mode, back from phase", 4, {S::PhaseDifference, S::Phase, S::PhaseDifference}},
    };
    constexpr int Channels = 4;
    constexpr int64_t Reports = 30000;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLiveStability live, reference;
        reference.SetSource(c.Path.back());
        live.SetSource(c.Path.front());
        // Channel k at 10 MHz + k kHz, 1 ms gate, a deterministic noise;
        // reports 700..702 are lost (a gap), the switches come while
        // reports flow.
        TZVM_ReportValues v;
        v.Mode = static_cast<uint8_t>(c.Mode);
        v.IntervalMs = 1;
        v.Channels = Channels;
        size_t next = 1;
        for (int64_t n = 0; n < Reports; ++n) {
            if (n >= 700 && n <= 702)
                continue;
            const int64_t gates = n == 703 ? 4 : 1;
            for (int k = 1; k <= Channels; ++k) {
                auto& ch = v.Ch[static_cast<size_t>(k)];
                const double noise = 1e-4 * static_cast<double>((n * 7919 + k * 104729) % 1000) / 1000.0;
                ch.Line = {gates, gates == 1 ? TQZ_Break::None : TQZ_Break::Overflow};
                ch.Phase = {n * (10000 + k), 0.25 + noise};
                ch.Frequ = 10000e3 + k * 1e3 + noise;
                ch.FrequValid = n > 0 && gates == 1;
                ch.NomFrequ = 10e6;
                ch.PhaDiff = (k - 1) * noise;
            }
            v.Break = gates == 1 ? TQZ_Break::None : TQZ_Break::Overflow;
            live.ReportStored(v);
            reference.ReportStored(v);
            if (next < c.Path.size() && n == 20000 + static_cast<int64_t>(next) * 10) {
                live.Idle(true);
                live.SetSource(c.Path[next++]);
            }
        }
        live.WaitForRecompute();
        live.Idle(true);
        reference.Idle(true);
        const TLiveSource shown = c.Path.back();
        EXPECT_EQ(live.Run().Reason, TLiveRunReason::Start);
        EXPECT_EQ(live.Run().Reports, reference.Run().Reports);
        for (int k = 1; k <= Channels; ++k) {
            SCOPED_TRACE("channel " + std::to_string(k));
            EXPECT_EQ(live.Points(k, shown), reference.Points(k, shown));
            EXPECT_EQ(live.Gaps(k, shown), reference.Gaps(k, shown));
            for (TDeviation d : {TDeviation::Oadev, TDeviation::Mdev, TDeviation::Hdev}) {
                const TStabilityResult a = live.Snapshot(k, shown, d);
                const TStabilityResult b = reference.Snapshot(k, shown, d);
                ASSERT_EQ(a.Rows.size(), b.Rows.size()) << DeviationName(d);
                for (size_t i = 0; i < a.Rows.size(); ++i)
                    EXPECT_NEAR(a.Rows[i].Sigma.value(), b.Rows[i].Sigma.value(), 1e-12 * *b.Rows[i].Sigma)
                        << DeviationName(d) << " m=" << a.Rows[i].Af;
            }
        }
        const bool anySeries = live.Points(2, shown) > 0;
        EXPECT_EQ(anySeries, !(shown == S::Phase && c.Mode == 4)) << "no time-base phase in mode 4";
    }
}

// Phase reports straight into the live stability: channel k at 10 MHz +
// k kHz with a little deterministic noise, reports from..from+count-1.
void FeedPhase(TLiveStability& live, int channels, int intervalMs, int64_t from, int64_t count)
{
    TZVM_ReportValues v;
    v.Mode = 0;
    v.IntervalMs = intervalMs;
    v.Channels = channels;
    for (int64_t n = from; n < from + count; ++n) {
        for (int k = 1; k <= channels; ++k) {
            auto& ch = v.Ch[static_cast<size_t>(k)];
            ch.Phase = {n * (10000 + k) * intervalMs, 0.25 + 1e-5 * static_cast<double>((n * k) % 11)};
            ch.FrequValid = n > 0;
        }
        live.ReportStored(v);
    }
    live.Idle(true);
}

// Beyond the kept time errors a switch cannot recompute the whole run: the
// loss is told before (the window asks), and the run says what is missing.
TEST(LiveSourceSwitch, ARunLongerThanTheKeptPhaseLosesItsStartAndSaysSo)
{
    TLiveStability live;
    live.SetSource(TLiveSource::Phase);
    constexpr int64_t Extra = 500;
    FeedPhase(live, 2, 1000, 0, TLiveStability::HistorySlots + Extra);
    // Gate 0 is the reference: the series begin at slot 1.
    EXPECT_EQ(live.SourceSwitchLoss(), Extra - 1);
    EXPECT_EQ(live.Run().Slots, TLiveStability::HistorySlots + Extra);
    live.SetSource(TLiveSource::PhaseDifference);
    live.WaitForRecompute();
    EXPECT_EQ(live.Run().NotRecomputed, Extra);
    EXPECT_EQ(live.Points(2, TLiveSource::PhaseDifference), TLiveStability::HistorySlots);
    EXPECT_EQ(live.Gaps(2, TLiveSource::PhaseDifference), 0);
    // Back again: the series now begin at the kept slots, nothing more is lost.
    EXPECT_EQ(live.SourceSwitchLoss(), 0);
    // A new run forgets what the switch could not recompute.
    live.Restart(TLiveRunReason::Reset);
    EXPECT_EQ(live.Run().NotRecomputed, 0);
}

// A new run while a switch is being computed: the recomputed old run is
// thrown away, not shown as the new one.
TEST(LiveSourceSwitch, ANewRunDuringTheRecomputationDropsIt)
{
    TLiveStability live;
    live.SetSource(TLiveSource::Phase);
    FeedPhase(live, 24, 1, 0, 100000);
    live.SetSource(TLiveSource::PhaseDifference);
    live.Restart(TLiveRunReason::Reset);
    live.WaitForRecompute();
    EXPECT_FALSE(live.Run().Recomputing);
    EXPECT_EQ(live.Run().Reason, TLiveRunReason::Reset);
    // The reports of the new run, and only they, reach the series.
    FeedPhase(live, 24, 1, 100000, 4);
    EXPECT_EQ(live.Points(2, TLiveSource::PhaseDifference), 3);
}

TEST_F(LiveFeed, LostReportsInPhaseModesAreGapsOfTheRightLength)
{
    // Gates 10..12 never arrive; gate 13 carries the overflow bit. Later a
    // report is dropped without any flag (gate 20): the phase step tells.
    live_.SetSource(TLiveSource::Phase);
    for (int64_t n = 0; n < 30; ++n) {
        if ((n >= 10 && n <= 12) || n == 20)
            continue;
        ASSERT_TRUE(Extract(PhaseReport(n == 13 ? "8900" : "0900", n)));
    }
    int64_t dropped = 0;
    const std::vector<double> x = live_.History(2, TLiveSource::Phase, dropped);
    ASSERT_EQ(x.size(), 29u);
    for (int64_t n = 1; n < 30; ++n) {
        const double v = x[static_cast<size_t>(n - 1)];
        if ((n >= 10 && n <= 12) || n == 20)
            EXPECT_TRUE(std::isnan(v)) << "gate " << n;
        else // absolute phase: the points after a loss are exact, not estimates
            EXPECT_NEAR(v, static_cast<double>(ExpectedX(2, n)), 1e-19) << "gate " << n;
    }
    EXPECT_EQ(live_.Points(2, TLiveSource::Phase), 29); // slots, the gaps among them
    EXPECT_EQ(live_.Gaps(2, TLiveSource::Phase), 2);
    EXPECT_EQ(live_.Run().LostGates, 4);
    EXPECT_EQ(live_.Run().Reason, TLiveRunReason::Start); // a loss is no new run

    // What the window shows is what the batch engine computes from the
    // exported series with its gaps (a zero in place of a loss would differ).
    for (TDeviation d : {TDeviation::Oadev, TDeviation::Mdev, TDeviation::Tdev, TDeviation::Ohdev}) {
        const TStabilityResult live = live_.Snapshot(2, TLiveSource::Phase, d);
        TPhaseData data;
        data.X = x;
        data.Tau0 = 1.0;
        const TStabilityResult batch = ComputeStability(d, data, TTauSelection{});
        ASSERT_EQ(live.Rows.size(), batch.Rows.size()) << DeviationName(d);
        ASSERT_FALSE(live.Rows.empty());
        for (size_t i = 0; i < live.Rows.size(); ++i) {
            const TStabilityRow& a = live.Rows[i];
            const TStabilityRow& b = batch.Rows[i];
            EXPECT_EQ(a.Af, b.Af);
            EXPECT_EQ(a.N, b.N) << DeviationName(d) << " m=" << a.Af;
            EXPECT_NEAR(a.Sigma.value(), b.Sigma.value(), 1e-9 * *b.Sigma)
                << DeviationName(d) << " m=" << a.Af;
            EXPECT_EQ(a.Alpha, b.Alpha) << DeviationName(d) << " m=" << a.Af;
            ASSERT_TRUE(a.Max && b.Max);
            EXPECT_NEAR(*a.Max, *b.Max, 1e-9 * *b.Max) << DeviationName(d) << " m=" << a.Af;
        }
    }
}

TEST_F(LiveFeed, FrequencyModesSumFractionalFrequencyAndBridgeLossesAsGaps)
{
    // 10 MHz plus a known fractional offset per gate (1 s gate, header 2900).
    auto y = [](int64_t n) { return 1e-11 * static_cast<double>(Noise(n, 7)) / 500.0; };
    live_.SetSource(TLiveSource::Phase);
    for (int64_t n = 0; n < 20; ++n) {
        if (n == 8)
            continue; // lost; the next report carries the overflow bit
        const double kHz = 10000.0 * (1.0 + y(n));
        // The report after the lost one carries the overflow bit.
        const std::string header = n == 9 ? "A900" : "2900";
        ASSERT_TRUE(Extract(header + ";" + FrequencyText(kHz) + ";" + FrequencyText(kHz)));
    }
    int64_t dropped = 0;
    const std::vector<double> x = live_.History(1, TLiveSource::Phase, dropped);
    ASSERT_EQ(x.size(), 20u);
    EXPECT_EQ(x[0], 0.0);
    // x(n) - x(n-1) = (y(n) - y(0)) tau0, as far as the kHz text keeps y.
    for (int64_t n = 1; n < 8; ++n)
        EXPECT_NEAR(x[static_cast<size_t>(n)] - x[static_cast<size_t>(n - 1)], y(n) - y(0), 5e-16) << n;
    EXPECT_TRUE(std::isnan(x[8]));
    for (int64_t n = 10; n < 20; ++n)
        EXPECT_NEAR(x[static_cast<size_t>(n)] - x[static_cast<size_t>(n - 1)], y(n) - y(0), 5e-16) << n;
    EXPECT_EQ(live_.Points(1, TLiveSource::Phase), 20);
    EXPECT_EQ(live_.Gaps(1, TLiveSource::Phase), 1);
    EXPECT_EQ(live_.Run().LostGates, 1);
}

TEST_F(LiveFeed, PhaseDifferenceModesUseTheNominalFrequency)
{
    // Two phase reports give the nominal frequency, then mode 4 reports the
    // difference itself (a new run: the mode changed).
    ASSERT_TRUE(Extract(PhaseReport("0900", 0, 2)));
    ASSERT_TRUE(Extract(PhaseReport("0900", 1, 2)));
    for (int n = 0; n < 5; ++n)
        ASSERT_TRUE(Extract("4900;" + PhaseText(0, 0) + ";" + PhaseText(0, 1000 * n)));
    EXPECT_EQ(live_.Run().Reason, TLiveRunReason::ReportMode);
    int64_t dropped = 0;
    const std::vector<double> d = live_.History(2, TLiveSource::PhaseDifference, dropped);
    ASSERT_EQ(d.size(), 5u);
    const double f2 = data_.Nom_Frequ(2);
    EXPECT_NEAR(d[3], 3000e-12 / f2, 1e-24);
    EXPECT_EQ(live_.Points(2, TLiveSource::Phase), 0); // no time-base phase in these modes
}

TEST_F(LiveFeed, RunsRestartOnGateModeReCenterAndRequestsAndSayWhy)
{
    struct TCase {
        const char* Name;
        std::function<void(int64_t&)> Change;
        TLiveRunReason Reason;
        double Tau0;
    };
    const std::vector<TCase> cases = {
        {"gate interval", [](int64_t&) {}, TLiveRunReason::GateInterval, 0.5},
        {"re-center", [this](int64_t&) { data_.ReCenter(); }, TLiveRunReason::ReCenter, 1.0},
        {"connection", [this](int64_t&) { live_.Restart(TLiveRunReason::Connection); },
         TLiveRunReason::Connection, 1.0},
        {"reset", [this](int64_t&) { live_.Restart(TLiveRunReason::Reset); }, TLiveRunReason::Reset, 1.0},
    };
    for (const auto& c : cases) {
        int64_t n = 0;
        for (; n < 10; ++n)
            ASSERT_TRUE(Extract(PhaseReport("0900", n)));
        ASSERT_EQ(live_.Run().Reports, 10) << c.Name;
        c.Change(n);
        const std::string header = c.Reason == TLiveRunReason::GateInterval ? "0800" : "0900";
        for (int i = 0; i < 4; ++i, ++n)
            ASSERT_TRUE(Extract(PhaseReport(header, n)));
        const TLiveRunInfo run = live_.Run();
        EXPECT_EQ(run.Reason, c.Reason) << c.Name;
        EXPECT_EQ(run.Reports, 4) << c.Name;
        EXPECT_DOUBLE_EQ(run.Tau0, c.Tau0) << c.Name;
        // The new run's series hold only its own reports (the first is the reference).
        EXPECT_LE(live_.Points(2, TLiveSource::PhaseDifference), 3) << c.Name;
        live_.Restart(TLiveRunReason::Reset); // next case starts clean
        EXPECT_FALSE(live_.Run().Running);
        EXPECT_EQ(live_.Points(2, TLiveSource::PhaseDifference), 0);
    }
}

// The clear-buffer command of every start comes right after the first report,
// before the run has a point: nothing of the run is lost.
TEST_F(LiveFeed, TheStartUpClearLosesNothing)
{
    ASSERT_TRUE(Extract(PhaseReport("0900", 0)));
    data_.ReportsDiscarded();
    for (int64_t n = 1; n < 40; ++n)
        ASSERT_TRUE(Extract(PhaseReport("0900", n)));
    EXPECT_EQ(live_.Run().LostGates, 0);
    EXPECT_EQ(live_.Gaps(1, TLiveSource::PhaseDifference), 0);
    EXPECT_EQ(live_.Gaps(2, TLiveSource::PhaseDifference), 0);
    EXPECT_EQ(live_.Points(2, TLiveSource::PhaseDifference), 38);
}

// A small loss early in the run (a stalled program, reports dropped by a
// clear of another client) is one gap; the deviations go on being shown.
TEST_F(LiveFeed, AnEarlySmallGapKeepsTheDeviationsComing)
{
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "announced" : "unannounced");
        live_.Restart(TLiveRunReason::Reset);
        const int64_t base = announced ? 5000 : 0;
        for (int64_t n = 0; n < 3000; ++n) {
            if (n == 1500) {
                if (announced)
                    data_.SuppressNextFrequency(TQZ_Break::ClearBuffer);
                continue;
            }
            ASSERT_TRUE(Extract(PhaseReport("0900", base + n)));
        }
        EXPECT_EQ(live_.Run().LostGates, 1);
        EXPECT_EQ(live_.Gaps(2, TLiveSource::PhaseDifference), 1);
        const TStabilityResult r = live_.Snapshot(2, TLiveSource::PhaseDifference, TDeviation::Oadev);
        ASSERT_GE(r.Rows.size(), 8u);
        for (const TStabilityRow& row : r.Rows)
            EXPECT_TRUE(row.Sigma && std::isfinite(*row.Sigma) && *row.Sigma > 0) << "m=" << row.Af;
    }
}

TEST(LiveChannel, RawDataPhaseCountsOnlyOnceTheFrequencyHasSettled)
{
    TLiveChannel c;
    c.Reset(1.0);
    TZVM_ReportValues::TChannel v;
    v.FrequValid = true;
    double x = 0;
    int64_t slot = 0;
    auto take = [&](int64_t whole, bool valid) {
        v.Phase = {whole, 0.25};
        v.FrequValid = valid;
        return c.Take(v, 6, slot++, x);
    };
    EXPECT_FALSE(take(0, true));       // reference
    EXPECT_TRUE(take(10000000, true)); // nominal from the first step
    EXPECT_TRUE(take(20000000, true));
    EXPECT_FALSE(take(30000000, false)); // suppressed: the derived phases are off for a while
    EXPECT_FALSE(take(40000003, true));
    EXPECT_FALSE(take(50000003, true));
    EXPECT_FALSE(take(60000003, true));
    EXPECT_FALSE(take(70000003, true)); // new reference, the residual carried
    EXPECT_TRUE(take(80000003, true));
    EXPECT_NEAR(x, 0.0, 1e-15); // carried at the mean step (0), then the exact step
}

} // namespace
