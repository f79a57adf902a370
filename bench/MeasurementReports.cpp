// Cost of one 24-channel report from the report text to the end of EndReport,
// per report mode, with all three measurement log files open on disk and the
// report-log lines going to the counter library (no TCP server: nobody
// listens); the median and the slowest of a million reports in every mode;
// and the resident memory before and after a million reports.

#include "device/QZ_DeviceApi.h"
#include "measurement/ZVM_DataManagement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Channels = 24;
constexpr int ReportCount = 1000;

std::string Header(int mode)
{
    char h[8];
    std::snprintf(h, sizeof h, "%X000", mode);
    return h;
}

// Reports of one mode as the counter sends them: 10 MHz inputs a few Hz
// apart, advancing from report to report at a 1 ms gate.
std::vector<std::string> MakeReports(int mode)
{
    std::vector<std::string> reports;
    for (int r = 0; r < ReportCount; ++r) {
        std::string report = Header(mode);
        for (int k = 1; k <= Channels; ++k) {
            char v[64];
            if (mode == 6) {
                const unsigned t1 = static_cast<unsigned>(r * 40 + k) & 0xFFFF;
                std::snprintf(v, sizeof v, ";;%04X %04X %04X", (r * 37 + k) & 0x1FFF, (r * 11 + k) & 0x1FFF,
                              t1);
            } else if (mode == 2 || mode == 3) {
                std::snprintf(v, sizeof v, ";+%010d.%014d", 10000, 123456 * k + r);
            } else {
                // 10 000 + k/1000 periods per millisecond (10 MHz + k Hz), so
                // that every frequency lies in the counter's range and its
                // texts are formatted as in the running program.
                const long long thousandths = static_cast<long long>(r) * k;
                std::snprintf(v, sizeof v, ";+%012lld.%012lld", 1000LL * k + 10000LL * r + thousandths / 1000,
                              thousandths % 1000 * 1000000000LL);
            }
            report += v;
        }
        reports.push_back(report);
    }
    return reports;
}

std::filesystem::path LogFolder()
{
    auto dir = std::filesystem::current_path() / "bench_measurement_logs";
    std::filesystem::create_directories(dir);
    return dir;
}

void SetUp(TZVM_DataManagement& data, const std::filesystem::path& dir, bool files = true)
{
    data.SetLogDirectory(dir.string());
    data.SetMarkerDefault("0");
    data.SetLinCombMult(1, 1.0);
    data.SetLinCombMult(2, -1.0);
    data.SetReportLogSink(
        [](const std::string& line, int kind) { TQZ_LibraryApi::Instance().TcpReportLog(line, kind); });
    for (int kind = 0; files && kind < 3; ++kind)
        data.StartLog(kind);
}

void StopAndRemove(TZVM_DataManagement& data)
{
    for (int kind = 0; kind < 3; ++kind) {
        const std::string name = data.LogFileName(kind);
        data.StopLog(kind);
        if (!name.empty())
            std::filesystem::remove(name);
    }
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

bool Store(TZVM_DataManagement& data, int mode, const std::string& report)
{
    return mode == 6 ? data.ExtractRawData(report) : data.ExtractData(report);
}

void BM_Report(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const bool files = state.range(1) != 0;
    const auto reports = MakeReports(mode);
    TZVM_DataManagement data;
    SetUp(data, LogFolder(), files);
    size_t i = 0;
    for (int w = 0; w < 2; ++w) // warm the reused buffers
        Store(data, mode, reports[i++ % reports.size()]);
    for (auto _ : state) {
        if (!Store(data, mode, reports[i++ % reports.size()]))
            state.SkipWithError("report refused");
    }
    StopAndRemove(data);
    state.SetLabel(std::string(mode < 6 ? "ExtractData" : "ExtractRawData") +
                   (files ? ", 3 log files (goal: at most 3 us)" : ", no log files"));
}
// Second argument: 1 = the three log files open (the figure that counts),
// 0 = without them, to show what the file writes cost.
BENCHMARK(BM_Report)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {1, 0}})
    ->ArgNames({"mode", "files"})
    ->Iterations(50000)
    ->Unit(benchmark::kMicrosecond);

// The thread's own CPU time: what the work under the lock costs, without the
// time the scheduler gave to other processes meanwhile.
double ThreadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The data object with its lock timed: the longest the report thread holds
// it for one report (the display waits that long at worst), by the wall
// clock and by the thread's CPU time.
// Reading the thread's CPU clock is a system call on some virtual machines,
// a microsecond or more, so the reports are timed with the lock untimed
// (Timing false) and the lock in a pass of its own.
class TTimedLockData final : public TZVM_DataManagement {
public:
    bool Timing = true;

    void Lock() override
    {
        TZVM_DataManagement::Lock();
        if (depth_++ == 0 && Timing) {
            since_ = std::chrono::steady_clock::now();
            sinceCpu_ = ThreadCpuUs();
        }
    }
    void Unlock() override
    {
        if (--depth_ == 0 && Timing) {
            longest_ = std::max(longest_, std::chrono::steady_clock::now() - since_);
            longestCpuUs_ = std::max(longestCpuUs_, ThreadCpuUs() - sinceCpu_);
        }
        TZVM_DataManagement::Unlock();
    }
    std::chrono::steady_clock::duration Longest() const { return longest_; }
    double LongestCpuUs() const { return longestCpuUs_; }

private:
    int depth_ = 0;
    std::chrono::steady_clock::time_point since_{};
    double sinceCpu_ = 0;
    std::chrono::steady_clock::duration longest_{};
    double longestCpuUs_ = 0;
};

// A million reports one by one, each timed: the median and the slowest (a
// report that meets a file write, a new file, the kernel), and the longest
// hold of the data lock.
void BM_MillionReportsWorstCase(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const auto reports = MakeReports(mode);
    const auto dir = LogFolder();
    constexpr int Count = 1000000;
    std::vector<float> us(Count);
    for (auto _ : state) {
        TTimedLockData data;
        SetUp(data, dir);
        for (int r = 0; r < 2000; ++r)
            Store(data, mode, reports[r % ReportCount]);
        // First pass: each report timed; second pass: the lock timed.
        for (const bool lockPass : {false, true}) {
            data.Timing = lockPass;
            for (int r = 0; r < Count; ++r) {
                const auto t0 = std::chrono::steady_clock::now();
                Store(data, mode, reports[r % ReportCount]);
                if (!lockPass)
                    us[static_cast<size_t>(r)] =
                        std::chrono::duration<float, std::micro>(std::chrono::steady_clock::now() - t0)
                            .count();
                if (r % 200000 == 199999) { // keep the disk use bounded
                    StopAndRemove(data);
                    SetUp(data, dir);
                }
            }
        }
        StopAndRemove(data);
        const float worst = *std::max_element(us.begin(), us.end());
        std::nth_element(us.begin(), us.begin() + Count / 2, us.end());
        const float median = us[Count / 2];
        const double lockUs = std::chrono::duration<double, std::micro>(data.Longest()).count();
        state.counters["median_us"] = median;
        state.counters["worst_us"] = worst;
        state.counters["lock_worst_us"] = lockUs;
        state.counters["lock_worst_cpu_us"] = data.LongestCpuUs();
        std::printf(
            "mode %d, 3 log files, 1,000,000 reports: median %.2f us (goal: at most 3 us), slowest %.1f us, "
            "longest data-lock hold %.1f us (%.1f us of the thread's CPU time; a second million)\n",
            mode, median, worst, lockUs, data.LongestCpuUs());
    }
}
BENCHMARK(BM_MillionReportsWorstCase)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MillionReportsMemory(benchmark::State& state)
{
    const auto reports = MakeReports(0);
    const auto dir = LogFolder();
    for (auto _ : state) {
        TZVM_DataManagement data;
        SetUp(data, dir);
        for (int r = 0; r < 2000; ++r)
            Store(data, 0, reports[r % ReportCount]);
        const long before = ResidentKiB();
        for (int r = 0; r < 1000000; ++r) {
            Store(data, 0, reports[r % ReportCount]);
            if (r % 100000 == 99999) { // keep the disk use bounded
                StopAndRemove(data);
                SetUp(data, dir);
            }
        }
        const long after = ResidentKiB();
        StopAndRemove(data);
        state.counters["RSS_before_KiB"] = static_cast<double>(before);
        state.counters["RSS_after_KiB"] = static_cast<double>(after);
        std::printf("RSS over 1,000,000 phase reports: before %ld KiB, after %ld KiB\n", before, after);
    }
}
BENCHMARK(BM_MillionReportsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
