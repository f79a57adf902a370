#pragma once
// Measurement logs written by the program's own data object: reports go in
// through ExtractData, the log clock is set per report, so the files carry
// exactly the records, stamps, file changes at midnight and re-sync lines
// the program writes.

#include "measurement/ZVM_DataManagement.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace readertest {

using zvtest::LocalTime;

/// A phase in picoperiods (whole periods times 1e12 plus the 12 decimals).
using TPicoPeriods = __int128;

/// The counter's 26-character phase text: sign, 12 digits modulo 1e12, 12 decimals.
inline std::string PhaseText(TPicoPeriods p, char sep = '.')
{
    const TPicoPeriods field = static_cast<TPicoPeriods>(1'000'000'000'000) * 1'000'000'000'000;
    p %= field;
    if (p < 0)
        p += field;
    const auto whole = static_cast<int64_t>(p / 1'000'000'000'000);
    const auto frac = static_cast<int64_t>(p % 1'000'000'000'000);
    std::string w = std::to_string(whole), f = std::to_string(frac);
    return "+" + std::string(12 - w.size(), '0') + w + sep + std::string(12 - f.size(), '0') + f;
}

class TLogRun {
public:
    explicit TLogRun(std::chrono::system_clock::time_point start) : now_(start)
    {
        data_.SetLogDirectory(dir_.Path().string());
        data_.SetLogClock([this] { return now_; });
        data_.SetMarkerDefault("0");
        for (int kind = 0; kind < 3; ++kind)
            data_.StartLog(kind);
    }
    ~TLogRun() { SetDataSamplerDecimalSeparator(','); }

    /// One measurement report (header word in hex, one value text per channel)
    /// stamped at the current clock.
    void Report(const std::string& header, const std::vector<std::string>& values)
    {
        std::string r = header;
        for (const auto& v : values)
            r += ";" + v;
        data_.ExtractData(r);
    }
    void ReSync(const std::string& text) { data_.ReSync(text); }
    void ReCenter() { data_.ReCenter(); }
    void AddFDI(const std::string& report) { data_.AddFDIData(report); }
    void SetMarker(const std::string& m) { data_.SetMarker(m); }
    void Advance(std::chrono::milliseconds d) { now_ += d; }
    void SetClock(std::chrono::system_clock::time_point t) { now_ = t; }

    /// The files of one series (0 phase, 1 frequency, 2 phase difference) in name order.
    std::vector<std::string> Files(int kind)
    {
        for (int k = 0; k < 3; ++k)
            data_.StopLog(k); // closes and flushes
        static const char* const suffix[] = {"_Phase.txt", "_Frequ.txt", "_PhDff.txt"};
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
            const std::string name = e.path().filename().string();
            if (name.size() > 10 && name.substr(name.size() - 10) == suffix[kind])
                files.push_back(e.path().string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    const zvtest::TempDir& Dir() const { return dir_; }

private:
    zvtest::TempDir dir_;
    std::chrono::system_clock::time_point now_;
    TZVM_DataManagement data_;
};

} // namespace readertest
