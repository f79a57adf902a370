// The live stability between the report thread and the GUI thread: reports
// stored on one thread while the other restarts and reads snapshots (run
// under ThreadSanitizer), and no allocation per report on the report path.

#include <gtest/gtest.h>

#include "analysis/LiveStability.h"
#include "measurement/ZVM_DataManagement.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

namespace {

std::atomic<bool> countAllocations{false};
std::atomic<long> allocations{0};

std::string PhaseField(int64_t whole, int64_t pico)
{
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

// A 24-channel phase report at a 1 ms gate ("0000"), channel k at
// 10 MHz + k kHz with a little phase noise.
std::string Report(int64_t n)
{
    std::string r = "0000";
    for (int k = 1; k <= 24; ++k)
        r += ";" + PhaseField(n * (10000 + k), 250000000000 + (n * 7919 + k * 104729) % 100000 * 1000);
    return r;
}

TEST(LiveThreads, ReportsStoredWhileTheGuiThreadRestartsAndReads)
{
    TLiveStability live;
    TZVM_DataManagement data;
    data.SetReportSink(&live);
    constexpr int64_t Reports = 4000;
    std::vector<std::string> reports;
    for (int64_t n = 0; n < Reports; ++n)
        reports.push_back(Report(n));
    std::atomic<bool> done{false};
    std::thread reportThread([&] {
        for (const std::string& r : reports)
            EXPECT_TRUE(data.ExtractData(r));
        done = true;
    });
    int snapshots = 0;
    int64_t dropped = 0;
    int64_t seen = 0; // the most reports a run had when the reader looked
    while (!done) {
        const TLiveRunInfo run = live.Run();
        seen = std::max(seen, run.Reports);
        const TStabilityResult r = live.Snapshot(5, TLiveSource::PhaseDifference, TDeviation::Oadev);
        EXPECT_LE(r.Points, Reports);
        for (const TStabilityRow& row : r.Rows)
            EXPECT_GT(row.Sigma.value(), 0.0);
        EXPECT_LE(live.History(3, TLiveSource::Phase, dropped).size(), static_cast<size_t>(Reports));
        EXPECT_LE(run.Reports, Reports);
        EXPECT_LE(live.Points(24, TLiveSource::Phase), Reports);
        // The hat's copy of the time errors, taken while reports arrive.
        for (const TPhaseData& d : live.PhaseHistories({2, 3, 5}, 512))
            EXPECT_LE(d.X.size(), 512u);
        // A window reads a few times a second; a restart clears some
        // megabytes, so the reader paces itself as one would.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (++snapshots % 25 == 0)
            live.Restart(TLiveRunReason::Reset);
        if (snapshots % 40 == 0) // through the three sources in turn
            live.SetSource(live.Source() == TLiveSource::Phase         ? TLiveSource::CorneredHat
                           : live.Source() == TLiveSource::CorneredHat ? TLiveSource::PhaseDifference
                                                                       : TLiveSource::Phase);
    }
    reportThread.join();
    data.SetReportSink(nullptr);
    EXPECT_GT(snapshots, 0);
    // (The last restart may come after the last report: the run then has none.)
    EXPECT_GT(std::max(seen, live.Run().Reports), 0);
    EXPECT_EQ(live.Run().LostGates, 0);
}

TEST(LiveThreads, StoringAReportAllocatesNothing)
{
    TLiveStability live;
    TZVM_ReportValues v;
    v.Mode = 0;
    v.IntervalMs = 1;
    v.Channels = 24;
    // The record says what the data object decided: gates since the last
    // value, and why when more than one.
    auto store = [&](int64_t n, int64_t gates = 1) {
        v.Break = gates == 1 ? TQZ_Break::None : TQZ_Break::Overflow;
        for (int k = 1; k <= 24; ++k) {
            auto& c = v.Ch[static_cast<size_t>(k)];
            c.Phase = {n * (10000 + k), 0.25 + 1e-5 * static_cast<double>((n * k) % 7)};
            c.Line = {gates, v.Break};
        }
        live.ReportStored(v);
    };
    for (int64_t n = 0; n < 3; ++n)
        store(n); // the run starts (its series are reset) with the first report
    countAllocations = true;
    for (int64_t n = 3; n < 20000; ++n) // with a loss of three gates on the way
        store(n + (n >= 5000 ? 3 : 0), n == 5000 ? 4 : 1);
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(live.Run().LostGates, 3);
}

} // namespace

// Counts the allocations of the code under test while countAllocations is set.
void* operator new(std::size_t size)
{
    if (countAllocations.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
