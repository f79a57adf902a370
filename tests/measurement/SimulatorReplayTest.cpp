// Recordings of the simulated counter, replayed through the counter library,
// give back the frequencies the simulator was set to.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "device/QZ_DeviceApi.h"
#include "measurement/ZVM_DataManagement.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kReportResult = 1;
constexpr int kEndOfFile = 7;

struct ReplayCase {
    const char* name;
    int mode;
    int gate;
    double toleranceHz;
};

class SimulatorReplay : public ::testing::TestWithParam<ReplayCase> {};

// Records the data reports of a simulated counter into a file, one per line,
// as the recorder tool writes them.
int Record(const std::string& openString, const std::string& file, int count)
{
    TQZ_LibraryApi& api = TQZ_LibraryApi::Instance();
    std::string error;
    EXPECT_EQ(api.OpenPort(openString, error), 1) << error;
    std::ofstream out(file, std::ios::binary);
    int data = 0;
    for (int i = 0; data < count && i < 10 * count; ++i) {
        std::string report;
        if (api.GetReport('.', report) != kReportResult || report.size() < 4)
            continue;
        out << report << '\n';
        if (std::stoi(report.substr(0, 4), nullptr, 16) < 0x7000)
            ++data;
    }
    api.ClosePort();
    return data;
}

TEST_P(SimulatorReplay, GivesTheFrequenciesTheSimulatorWasSetTo)
{
    const ReplayCase& c = GetParam();
    zvtest::TempDir dir;
    const std::string file = dir.File("recording.txt");
    const std::string sim = "ZVM-SIM-1 channels=3 pace=max noise=0 walk=0 freq1=10 freq2=5 freq3=10 "
                            "offset1=0 offset2=1e-9 offset3=-2e-9 mode=" +
                            std::to_string(c.mode) + " gate=" + std::to_string(c.gate);
    ASSERT_EQ(Record(sim, file, 20), 20);

    TQZ_LibraryApi& api = TQZ_LibraryApi::Instance();
    std::string error;
    ASSERT_EQ(api.OpenPort("FILE:" + file + " pace=max", error), 1) << error;
    TZVM_DataManagement data;
    int replayed = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string report;
        const int result = api.GetReport('.', report);
        if (result == kEndOfFile)
            break;
        if (result != kReportResult || report.size() < 4)
            continue;
        const int code = std::stoi(report.substr(0, 4), nullptr, 16);
        if (code < 0x6000)
            data.ExtractData(report);
        else if (code < 0x7000)
            data.ExtractRawData(report);
        else
            continue;
        ++replayed;
    }
    EXPECT_TRUE(api.IsFileDevice());
    api.ClosePort();
    EXPECT_EQ(replayed, 20);

    const double expected[] = {10e6, 5e6 * (1 + 1e-9), 10e6 * (1 - 2e-9)};
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(data.GetFrequ(k), expected[k - 1], c.toleranceHz) << "channel " << k;
}

INSTANTIATE_TEST_SUITE_P(Modes, SimulatorReplay,
                         ::testing::Values(ReplayCase{"Phase1s", 0, 9, 1e-6},
                                           ReplayCase{"Frequency1s", 2, 9, 1e-6},
                                           ReplayCase{"Phase10ms", 0, 3, 1e-4},
                                           ReplayCase{"RawData1ms", 6, 0, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
