// What a lab meets on a long run, through the real program: a recording with
// lost reports, an overflow run, a spell in another mode and the wrap of the
// phase field, replayed with frequency conversion on; and a file-size limit
// on the process.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "base/CommonTypes.h"
#include "tests/scenario/ProgramRunner.h"

using namespace scenario;
using std::chrono::milliseconds;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

bool IsMeasurementReport(const std::string& report)
{
    return report.size() > 4 && (std::stoi(report.substr(0, 4), nullptr, 16) & 0x7FFF) < 0x6000;
}

constexpr int64_t Field = 1000000000000;

// Adds periods to every phase of a data report, modulo the 12-digit field.
std::string ShiftPhases(const std::string& report, int64_t periods)
{
    std::string out = report.substr(0, 4);
    for (size_t at = 4; at + 27 <= report.size(); at += 27) {
        const std::string value = report.substr(at + 1, 26); // "+000000907823.128327068854"
        int64_t whole = std::stoll(value.substr(1, 12)) + periods;
        whole %= Field;
        std::string digits = std::to_string(whole);
        out += report[at];
        out += "+" + std::string(12 - digits.size(), '0') + digits + value.substr(13);
    }
    return out;
}

double Number(std::string text)
{
    text.erase(0, text.find_first_not_of(' '));
    double v = NAN;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::vector<std::string> Record(const std::string& tool, const std::string& file, int count,
                                const std::string& sim, const ProgramRunner& p)
{
    ChildProcess recorder({zvtest::Tool(tool), "-n", std::to_string(count), "-o", file, sim}, {},
                          p.Root().string(), (p.Root() / "record.out").string());
    EXPECT_EQ(recorder.WaitExit(milliseconds(20000)), 0);
    return Lines(zvtest::ReadFile(file));
}

TEST(LostData, ReplayedRunLogsOnlyTheSignalsOwnNumbers)
{
    ProgramRunner p;
    // Channel 1 and 3 at 10 MHz, channel 2 at 5 MHz, no noise: every
    // frequency and every phase difference of the run is known exactly.
    const std::string sim = "ZVM-SIM-1 channels=3 gate=3 noise=0 walk=0 freq1=10 freq2=5 freq3=10 offset1=0 "
                            "offset2=0 offset3=0 seconds=off pace=max";
    const auto phase = Record("zvam_record", (p.Root() / "phase.txt").string(), 170, sim, p);
    const auto diffReports = Record("zvam_record", (p.Root() / "diff.txt").string(), 20, sim + " mode=4", p);
    std::vector<std::string> diff;
    for (const auto& r : diffReports)
        if (IsMeasurementReport(r) && diff.size() < 12)
            diff.push_back(r);
    ASSERT_EQ(diff.size(), 12u);
    std::vector<std::string> data;
    for (const auto& r : phase)
        if (IsMeasurementReport(r) && data.size() < 160)
            data.push_back(r);
    ASSERT_EQ(data.size(), 160u);
    // Channel 1 (at 907823 periods and 100000 more per report in the
    // simulator's first report) reaches the end of the field at report 50,
    // channel 3 some reports later.
    const int64_t shift = Field - std::stoll(data[0].substr(6, 12)) - 50 * 100000;

    std::string recording;
    size_t accepted = 0, suppressed = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        std::string r = ShiftPhases(data[i], shift);
        if (i == 20) {
            recording += "0300;+000000\n"; // the transfer lost the rest of this report
            suppressed += 1;               // the next report takes no frequency
            continue;
        }
        if (i >= 40 && i <= 42)
            continue; // the device lost these...
        if (i == 43) {
            r[0] = '8';      // ...and says so on the next one
            suppressed += 2; // it and the one after it
        }
        if (i >= 71 && i <= 82)
            continue; // the gates spent in the phase-difference mode
        recording += r + "\n";
        ++accepted;
        if (i == 70) {
            for (const auto& d : diff)
                recording += d + "\n";
            suppressed += 1; // back in the phase mode: a new start
        }
    }
    suppressed += 1; // the very first report
    const std::string file = (p.Root() / "lossy.txt").string();
    zvtest::WriteFile(file, recording);

    p.WriteSettings(p.BaseSettings() + "Frequ_Log=True\nPhDff_Log=True\nFre_Conv=1\nPort=FILE:" + file +
                    "\n");
    p.Start();
    ASSERT_TRUE(p.WaitForMessage("End of recorded file " + file + " reached", milliseconds(20000)))
        << p.Output() << p.Messages();
    ASSERT_EQ(p.Close(), 0) << p.Output();

    // Frequencies: the input's own, on every record; none across a loss.
    const auto frequencies = RecordValues(p.LogFile("_Frequ.txt"));
    EXPECT_EQ(frequencies.size(), accepted - suppressed);
    for (const auto& r : frequencies) {
        ASSERT_EQ(r.size(), 1 + 4 * 22u) << r;
        EXPECT_NEAR(Number(r.substr(1, 22)), 10e6, 1e-3) << r;
        EXPECT_NEAR(Number(r.substr(23, 22)), 5e6, 1e-3) << r;
        EXPECT_NEAR(Number(r.substr(45, 22)), 10e6, 1e-3) << r;
    }

    // Phase differences at 10 MHz ("5MHz to 10MHz" doubles channel 2): the
    // same on every record of the phase mode, across losses and the wrap;
    // the first record knows nothing of the channels yet and says so.
    const auto differences = RecordValues(p.LogFile("_PhDff.txt"));
    ASSERT_EQ(differences.size(), accepted + 12);
    // The placeholder takes the desktop's separator, as the program's own numbers do.
    std::string unknown = "          ---.---                   ---.---         ";
    std::replace(unknown.begin(), unknown.end(), '.', SystemFormatSettings().DecimalSeparator);
    EXPECT_EQ(differences[0].substr(27), unknown);
    const double d2 = Number(differences[1].substr(27, 26));
    const double d3 = Number(differences[1].substr(53, 26));
    size_t deviceRecords = 0;
    for (size_t i = 1; i < differences.size(); ++i) {
        const std::string& r = differences[i];
        ASSERT_EQ(r.size(), 1 + 3 * 26u) << r;
        if (r[1] == '+') { // the phase-difference mode: the device's own values
            ++deviceRecords;
            continue;
        }
        EXPECT_EQ(Number(r.substr(1, 26)), 0.0) << r;
        EXPECT_NEAR(Number(r.substr(27, 26)), d2, 1e-6) << i << ": " << r;
        EXPECT_NEAR(Number(r.substr(53, 26)), d3, 1e-6) << i << ": " << r;
    }
    EXPECT_EQ(deviceRecords, 12u);
    EXPECT_NE(p.DebugLog().find("SuppressFirstFrequency wird true gesetzt"), std::string::npos);
}

// Every frequency record of a log, as numbers: the channels and the linear
// combination (22 characters each after the marker).
std::vector<std::vector<double>> FrequencyRecords(const std::string& log)
{
    std::vector<std::vector<double>> out;
    for (const auto& r : RecordValues(log)) {
        std::vector<double> v;
        for (size_t at = 1; at + 22 <= r.size(); at += 22)
            v.push_back(Number(r.substr(at, 22)));
        out.push_back(v);
    }
    return out;
}

// Another client of the program's RPC server clears the counter's buffer
// every 20 ms: the reports it drops are lost to the program too. The counter
// library tells the program, which takes no frequency across them: every
// logged frequency is the input's own.
TEST(LostData, ClearBufferOfAnRpcClientCostsNoWrongFrequency)
{
    ProgramRunner p;
    const uint16_t rpcPort = FreePort();
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=2 gate=0 noise=0 walk=0 freq1=10 freq2=5 offset1=0 offset2=0");
    p.WriteSettings(p.BaseSettings() + "Frequ_Log=True\nRunLocalRpcServer=True\nLocalRpcServerPort=" +
                    std::to_string(rpcPort) + "\n");
    p.Start();
    std::unique_ptr<LineClient> rpc;
    ASSERT_TRUE(WaitUntil(
        [&] {
            rpc = std::make_unique<LineClient>(rpcPort);
            return rpc->Connected() && rpc->ReadUntil("ZVAM ", milliseconds(500));
        },
        milliseconds(15000)))
        << p.Output();
    const auto start = std::chrono::steady_clock::now();
    int clears = 0;
    while (std::chrono::steady_clock::now() - start < milliseconds(3000)) {
        rpc->Send("C 80");
        ++clears;
        rpc->ReadFor(milliseconds(20));
    }
    ASSERT_EQ(p.Close(), 0) << p.Output();
    const auto records = FrequencyRecords(p.LogFile("_Frequ.txt"));
    EXPECT_GT(records.size(), 500u) << clears << " clears";
    size_t wrong = 0;
    std::string first;
    for (const auto& r : records) {
        ASSERT_EQ(r.size(), 3u);
        // The demonstration's noise is far below 1e-6; a frequency taken
        // across dropped reports is a multiple of the input's.
        const bool bad = std::fabs(r[0] / 10e6 - 1) > 1e-6 || std::fabs(r[1] / 5e6 - 1) > 1e-6;
        if (bad && first.empty())
            first = std::to_string(r[0]) + " " + std::to_string(r[1]);
        wrong += bad ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u) << "of " << records.size() << " records, " << clears << " clears; first: " << first;
}

// A looping replay starts its file again: the first report of each round
// does not follow the last one, and no frequency is taken across the wrap.
TEST(LostData, LoopingReplayLogsNoFrequencyAcrossTheWrap)
{
    ProgramRunner p;
    const std::string sim = "ZVM-SIM-1 channels=2 gate=3 noise=0 walk=0 freq1=10 freq2=5 offset1=0 offset2=0 "
                            "seconds=off pace=max";
    const std::string file = (p.Root() / "loop.txt").string();
    Record("zvam_record", file, 30, sim, p);
    p.WriteSettings(p.BaseSettings() + "Frequ_Log=True\nPort=FILE:" + file + " loop=on\n");
    p.Start();
    // At a 10 ms gate the 30 reports take 0.3 s a round.
    std::this_thread::sleep_for(milliseconds(1500));
    ASSERT_EQ(p.Close(), 0) << p.Output();
    const auto records = FrequencyRecords(p.LogFile("_Frequ.txt"));
    EXPECT_GT(records.size(), 60u);
    for (const auto& r : records) {
        ASSERT_EQ(r.size(), 3u);
        EXPECT_NEAR(r[0], 10e6, 1e-3);
        EXPECT_NEAR(r[1], 5e6, 1e-3);
    }
    EXPECT_NE(p.DebugLog().find("replay wrap"), std::string::npos);
}

// Under a file-size limit every file of the program meets EFBIG. The program
// lives on, tells each file once, and goes on acquiring.
TEST(LostData, FileSizeLimitIsAWriteErrorNotTheEnd)
{
    ProgramRunner p;
    // Smaller than the settings file the program writes at closing.
    p.SetLauncher({"prlimit", "--fsize=4000", "--"});
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=24 gate=3");
    p.WriteSettings(p.BaseSettings() + "Phase_Log=True\nFrequ_Log=True\n");
    const std::string settingsBefore = zvtest::ReadFile(p.SettingsFile().string());
    p.Start();
    ASSERT_TRUE(
        WaitUntil([&] { return !p.Process().Running() || CountOf(p.Messages(), "File too large") > 0; },
                  milliseconds(20000)))
        << p.Messages();
    // Killed by SIGXFSZ it would end with 128 + 25.
    ASSERT_TRUE(p.Process().Running()) << "exit " << p.Process().ExitStatus() << p.Output();
    // Long enough for every log to have met the limit many times over.
    std::this_thread::sleep_for(milliseconds(2000));
    ASSERT_TRUE(p.Process().Running()) << "exit " << p.Process().ExitStatus() << p.Output();
    const std::string messages = p.Messages();
    EXPECT_EQ(CountOf(messages, "Debug log "), 1u) << messages;
    EXPECT_EQ(CountOf(messages, "cannot be written: File too large"), 1u) << messages;
    EXPECT_EQ(CountOf(messages, "_Phase.txt: File too large"), 1u) << messages;
    EXPECT_EQ(CountOf(messages, "_Frequ.txt: File too large"), 1u) << messages;
    // The settings were too large to save: the exit status says so, and the
    // old file is still whole.
    ASSERT_EQ(p.Close(), 1) << p.Output();
    EXPECT_NE(p.Output().find("zvam: ERROR: Settings not saved: "), std::string::npos) << p.Output();
    EXPECT_EQ(zvtest::ReadFile(p.SettingsFile().string()), settingsBefore);
}

} // namespace
