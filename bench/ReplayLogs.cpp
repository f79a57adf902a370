// Replays recordings of the simulated counter through the data object with
// the three measurement logs on and a fixed clock, and writes the log files
// and, every 13th report, the text table the display would show: what one
// build makes of given reports, so that two builds can be compared
// byte for byte (bench/log_identity.sh builds the landed program's sources
// with this same file and diffs the folders).
//
// Usage: bench_ReplayLogs record <folder> [reports]
//          records one file per report mode (0..6) into folder
//        bench_ReplayLogs replay <folder> <log folder>
//          replays every recording of folder with each frequency conversion
//          (off, 5 to 10 MHz, 10 to 5 MHz); one log subfolder per run,
//          with the tables in display.txt

#include "device/QZ_DeviceApi.h"
#include "measurement/ZVM_DataManagement.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int ReportResult = 1;
constexpr int EndOfFile = 7;
constexpr int Modes = 7;

// 24 channels, some at 5 MHz, with the faults that break lines: an overflow
// run, a malformed report, a re-sync and a suppressed frequency.
std::string SimOptions(int mode, int reports)
{
    return "ZVM-SIM-1 channels=24 pace=max seed=24 mode=" + std::to_string(mode) +
           " gate=0 freq2=5 freq7=5 freq13=5 offset3=3e-9 offset4=-7e-9 overflow=" +
           std::to_string(reports / 5) + ":3 malformed=" + std::to_string(reports / 3) +
           " resync=" + std::to_string(reports / 2) + " suppress=" + std::to_string(2 * reports / 3) +
           " seconds=off";
}

int Record(const std::filesystem::path& folder, int reports)
{
    TQZ_LibraryApi& api = TQZ_LibraryApi::Instance();
    std::filesystem::create_directories(folder);
    for (int mode = 0; mode < Modes; ++mode) {
        std::string error;
        if (api.OpenPort(SimOptions(mode, reports), error) != 1) {
            std::fprintf(stderr, "mode %d: %s\n", mode, error.c_str());
            return 1;
        }
        std::ofstream out(folder / ("mode" + std::to_string(mode) + ".txt"), std::ios::binary);
        for (int i = 0; i < reports; ++i) {
            std::string report;
            if (api.GetReport('.', report) == ReportResult && !report.empty())
                out << report << '\n';
        }
        api.ClosePort();
    }
    return 0;
}

// The report thread's routing of what the replay gives, as far as the data
// object is concerned.
void Route(TZVM_DataManagement& data, const std::string& report)
{
    if (report.size() < 4)
        return;
    const int code = static_cast<int>(std::strtol(report.substr(0, 4).c_str(), nullptr, 16));
    const std::string body = report.size() > 5 ? report.substr(5) : std::string();
    try {
        if (code < 0x6000)
            data.ExtractData(report);
        else if (code < 0x7000)
            data.ExtractRawData(report);
        else if (code == 0x7F51)
            data.ReSync(body);
        else if (code == 0x7022)
            data.SuppressNextFrequency(TQZ_Break::Suppressed);
    } catch (const std::exception&) {
        // A report the data object refuses is lost, as in the program.
    }
}

int Replay(const std::filesystem::path& folder, const std::filesystem::path& logs)
{
    TQZ_LibraryApi& api = TQZ_LibraryApi::Instance();
    for (int mode = 0; mode < Modes; ++mode) {
        const auto file = folder / ("mode" + std::to_string(mode) + ".txt");
        for (uint8_t conversion = 0; conversion <= 2; ++conversion) {
            const auto dir =
                logs / ("mode" + std::to_string(mode) + "_conversion" + std::to_string(conversion));
            std::filesystem::create_directories(dir);
            std::string error;
            if (api.OpenPort("FILE:" + file.string() + " pace=max", error) != 1) {
                std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
                return 1;
            }
            // A fixed clock that advances 1 ms per record: the same names and
            // time stamps in every build.
            auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1781690400));
            {
                TZVM_DataManagement data;
                data.SetLogClock([&now] { return now += std::chrono::milliseconds(1); });
                data.SetLogDirectory(dir.string());
                data.SetMarkerDefault("0");
                data.SetFrequConvMode(conversion);
                for (int k = 1; k <= TZVM_DataManagement::MaxKanal; ++k)
                    data.SetLinCombMult(k, k % 3 == 0 ? -1.0 : k % 3 == 1 ? 0.5 : 2.0);
                for (int kind = 0; kind < TZVM_DataManagement::LogKinds; ++kind)
                    data.StartLog(kind);
                std::ofstream display(dir / "display.txt", std::ios::binary);
                int n = 0;
                for (;;) {
                    std::string report;
                    const int result = api.GetReport('.', report);
                    if (result == EndOfFile || result > 2)
                        break;
                    if (result != ReportResult)
                        continue;
                    if (++n % 400 == 0)
                        data.ReCenter();
                    if (n % 250 == 0)
                        data.SetMarker("1");
                    if (n % 500 == 0)
                        data.SetLost(n / 500);
                    Route(data, report);
                    // The text table and the combination's line as the
                    // display would show them now and then.
                    if (n % 13 == 0)
                        display << data.GetDisplayText() << '\n' << data.GetLinCombLine() << '\n';
                }
                data.FlushLogs();
            }
            api.ClosePort();
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "record" && argc >= 3)
        return Record(argv[2], argc > 3 ? std::atoi(argv[3]) : 3000);
    if (verb == "replay" && argc >= 4)
        return Replay(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s record <folder> [reports] | replay <folder> <log folder>\n", argv[0]);
    return 2;
}
