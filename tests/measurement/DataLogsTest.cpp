// The data object's measurement log series and report-log lines.

#include "MeasurementTestSupport.h"
#include "measurement/ZVM_DataManagement.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using meastest::LocalTime;
using meastest::Report;

class DataLogs : public ::testing::Test {
protected:
    DataLogs()
    {
        data.SetLogDirectory(dir.Path().string());
        data.SetLogClock([] { return LocalTime(2017, 12, 7, 14, 3, 7, 123); });
        data.SetMarkerDefault("0");
        data.OnError = [this](const std::string& m) { errors.push_back(m); };
        data.SetReportLogSink(
            [this](const std::string& line, int kind) { reportLog.emplace_back(kind, line); });
    }
    ~DataLogs() override
    {
        data.OnError = nullptr; // the series closed with the data object must not reach errors
        SetDataSamplerDecimalSeparator(',');
    }
    std::string File(int kind)
    {
        data.FlushLogs(); // the records held back, as the display timer does
        return zvtest::ReadFile(data.LogFileName(kind));
    }

    zvtest::TempDir dir;
    TZVM_DataManagement data;
    // Files started before the first report take the desktop's separator.
    const std::string Stamp = std::string("171207 140307") + data.GetDecimalSeparator() + "123 ";
    std::vector<std::string> errors;
    std::vector<std::pair<int, std::string>> reportLog;
};

const std::string V1 = "+000000000123.456000000000";
const std::string V2 = "+000000000133.456000000000";
const std::string Zero = "            0.000000000000";

TEST_F(DataLogs, PhaseModeRecords)
{
    for (int kind = 0; kind < 3; ++kind)
        data.StartLog(kind);
    EXPECT_EQ(data.LogFileName(0), dir.File("171207_1_Phase.txt"));
    EXPECT_EQ(data.LogFileName(1), dir.File("171207_1_Frequ.txt"));
    EXPECT_EQ(data.LogFileName(2), dir.File("171207_1_PhDff.txt"));
    // The decimal-separator choice changes the report-log lines; the files
    // keep the separator they were started with.
    SetDataSamplerDecimalSeparator(',');

    ASSERT_TRUE(data.ExtractData(Report("0000", {V1})));
    data.SetMarker("1");
    ASSERT_TRUE(data.AddFDIData("7100;;0000000A"));
    ASSERT_TRUE(data.ExtractData(Report("0000", {V2})));
    data.ReSync("Resync text");
    ASSERT_TRUE(data.ExtractData(Report("0000", {V1})));

    EXPECT_EQ(File(0), "\r\n" + Stamp + "0" + V1 + "\r\n" + Stamp + "1;0000000A" + V2 +
                           "\r\n\r\nResync text" + "\r\n" + Stamp + "0" + V1);
    // No frequencies in the first report, and none while suppressed after the re-sync.
    EXPECT_EQ(File(1), "\r\n" + Stamp + "1;0000000A" + "     10000.00000000000" + "         0.00000000000" +
                           "\r\n\r\nResync text");
    EXPECT_EQ(File(2), "\r\n" + Stamp + "0" + Zero + "\r\n" + Stamp + "1;0000000A" + Zero +
                           "\r\n\r\nResync text" + "\r\n" + Stamp + "0" + Zero);

    const std::string stamp = "171207 140307,123 "; // report log: the module-wide separator
    const std::vector<std::pair<int, std::string>> expected = {
        {0, stamp + "0" + V1},
        {2, stamp + "0" + Zero},
        {0, stamp + "1;0000000A" + V2},
        {1, stamp + "1;0000000A" + "     10000.00000000000" + "         0.00000000000"},
        {2, stamp + "1;0000000A" + Zero},
        {0, stamp + "0" + V1},
        {2, stamp + "0" + Zero},
    };
    EXPECT_EQ(reportLog, expected);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DataLogs, FrequencyAndPhaseDifferenceModesWriteTheirOwnLog)
{
    for (int kind = 0; kind < 3; ++kind)
        data.StartLog(kind);
    ASSERT_TRUE(data.ExtractData(Report("3000", {"+0000010000.00000000000000"})));
    ASSERT_TRUE(data.ExtractData(Report("4000", {V1})));
    EXPECT_EQ(File(0), "");
    EXPECT_EQ(File(1), "\r\n" + Stamp + "0" + "  10000000.00000000000" + "         0.00000000000");
    EXPECT_EQ(File(2), "\r\n" + Stamp + "0" + V1);
}

TEST_F(DataLogs, StartStopAndNewNumbers)
{
    data.StartLog(0);
    data.StartLog(0); // restarting begins a new file
    EXPECT_EQ(data.LogFileName(0), dir.File("171207_2_Phase.txt"));
    data.StopLog(0);
    EXPECT_FALSE(data.IsLogging(0));
    EXPECT_EQ(data.LogFileName(0), "");
    ASSERT_TRUE(data.ExtractData(Report("0000", {V1})));
    EXPECT_EQ(zvtest::ReadFile(dir.File("171207_2_Phase.txt")), "");
    EXPECT_THROW(data.StartLog(3), EQZ_Exception);

    data.SetLogDirectory(dir.File("missing"));
    EXPECT_THROW(data.StartLog(1), std::runtime_error);
    EXPECT_FALSE(data.IsLogging(1));
    ASSERT_TRUE(data.ExtractData(Report("0000", {V2}))); // nothing to write to, no harm
}

TEST_F(DataLogs, FailedWriteIsReportedAndAcquisitionGoesOn)
{
    data.StartLog(0);
    const std::string name = data.LogFileName(0);
    ASSERT_TRUE(data.ExtractData(Report("0000", {V1})));
    {
        meastest::FileSizeLimit limit(50);
        ASSERT_TRUE(data.ExtractData(Report("0000", {V2})));
        ASSERT_TRUE(data.ExtractData(Report("0000", {V1})));
        data.FlushLogs();
    }
    ASSERT_TRUE(data.ExtractData(Report("0000", {V2})));
    EXPECT_EQ(errors, std::vector<std::string>{"DataSampler.Write: " + name + ": File too large"});
    EXPECT_EQ(File(0), "\r\n" + Stamp + "0" + V1 + "\r\n" + Stamp + "0" + V2 + "\r\n" + Stamp + "0" + V1 +
                           "\r\n" + Stamp + "0" + V2);
}

TEST_F(DataLogs, ProgramFolderByDefault)
{
    TZVM_DataManagement fresh;
    fresh.SetLogClock([] { return LocalTime(1999, 1, 2, 3, 4, 5); });
    fresh.StartLog(2);
    const std::string name = fresh.LogFileName(2);
    fresh.StopLog(2);
    std::remove(name.c_str());
    EXPECT_EQ(name, ExecutableDirectory() + "/990102_1_PhDff.txt");
}

TEST_F(DataLogs, NewDayFileThatCannotBeCreatedLeavesTheReportWhole)
{
    auto day = LocalTime(2017, 12, 7, 23, 59, 59, 900);
    data.SetLogClock([&] { return day; });
    for (int kind = 0; kind < 3; ++kind)
        data.StartLog(kind);
    ASSERT_TRUE(data.ExtractData(Report("0000", {V1})));
    const std::string phase = dir.File("171208_1_Phase.txt");
    std::filesystem::create_symlink(dir.File("later/phase.txt"), phase);

    day = LocalTime(2017, 12, 8, 0, 0, 0, 500);
    data.SetMarker("1");
    ASSERT_TRUE(data.AddFDIData("7100;;0000000A"));
    EXPECT_TRUE(data.ExtractData(Report("0000", {V2})));
    EXPECT_EQ(data.GetRingIndex(), 2);
    EXPECT_EQ(data.GetPendingCount(), 2);
    EXPECT_EQ(data.GetMarker(), "0");
    EXPECT_EQ(data.GetFDIText(), "");
    EXPECT_FALSE(data.SuppressFirstFrequency());
    EXPECT_TRUE(data.IsLogging(0));
    // The other series moved to the new day's files with the record.
    const std::string stamp = std::string("171208 000000") + Stamp[13] + "500 1;0000000A";
    EXPECT_EQ(zvtest::ReadFile(dir.File("171208_1_Frequ.txt")),
              "\r\n" + stamp + "     10000.00000000000" + "         0.00000000000");
    EXPECT_EQ(zvtest::ReadFile(dir.File("171208_1_PhDff.txt")), "\r\n" + stamp + Zero);
    ASSERT_TRUE(data.ExtractData(Report("0000", {V1})));
    EXPECT_EQ(errors, std::vector<std::string>{"DataSampler.OpenFile: Cannot create file \"" + phase +
                                               "\". No such file or directory"});
    // Switched off before the file could be created: what was held is told.
    data.StopLog(0);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].rfind("DataSampler.Close: " + phase + ": ", 0), 0u) << errors[1];
}

} // namespace
