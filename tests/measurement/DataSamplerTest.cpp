#include "MeasurementTestSupport.h"
#include "measurement/ZVM_DataSampler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

using meastest::FileSizeLimit;
using meastest::LocalTime;
using Clock = std::chrono::system_clock;

class DataSampler : public ::testing::Test {
protected:
    TZVM_Clock FixedClock()
    {
        return [this] { return now; };
    }
    std::string Pattern(const std::string& suffix) const { return dir.File(suffix); }
    zvtest::TempDir dir;
    Clock::time_point now = LocalTime(2017, 12, 7, 14, 3, 7, 123);
};

TEST_F(DataSampler, NextFreeNumberOfTheDay)
{
    zvtest::WriteFile(dir.File("171207_1_Phase.txt"), "old");
    zvtest::WriteFile(dir.File("171207_2_Phase.txt"), "old");
    TZVM_DataSampler sampler(Pattern("_Phase.txt"), ',', FixedClock());
    sampler.Open();
    EXPECT_EQ(sampler.FileName(), dir.File("171207_3_Phase.txt"));
    EXPECT_EQ(zvtest::ReadFile(dir.File("171207_1_Phase.txt")), "old");
    TZVM_DataSampler frequ(Pattern("_Frequ.txt"), ',', FixedClock());
    frequ.Open();
    EXPECT_EQ(frequ.FileName(), dir.File("171207_1_Frequ.txt"));
}

TEST_F(DataSampler, ProgramFolderWhateverTheWorkingFolder)
{
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    TZVM_DataSampler sampler("_Phase.txt", '.', FixedClock());
    std::filesystem::current_path(cwd);
    EXPECT_EQ(sampler.Directory(), ExecutableDirectory() + "/");
    TZVM_DataSampler noExtension(dir.File("_Phase"), '.', FixedClock());
    noExtension.Open();
    EXPECT_EQ(noExtension.FileName(), dir.File("171207_1_Phase.txt"));
}

TEST_F(DataSampler, RecordsAndFreeLines)
{
    std::string file;
    {
        meastest::DebugLogCapture log;
        TZVM_DataSampler sampler(Pattern("_Phase.txt"), ',', FixedClock());
        sampler.WriteRecord("0", "", "ignored"); // not open yet: nothing, no file
        sampler.Open();
        file = sampler.FileName();
        sampler.WriteRecord("0", ";0000000A", "  1,0  2,0");
        now += std::chrono::milliseconds(1005);
        sampler.WriteLine("\r\nResync 12");
        sampler.WriteRecord("1", "", "  3,0");
        sampler.Close();
        sampler.WriteRecord("0", "", "after close");
        EXPECT_EQ(log.Count("DataSampler.OpenFile: " + file), 1u);
        EXPECT_EQ(log.Count("DataSampler.Close: " + file), 1u);
    }
    EXPECT_EQ(zvtest::ReadFile(file), "\r\n171207 140307,123 0;0000000A  1,0  2,0"
                                      "\r\n\r\nResync 12"
                                      "\r\n171207 140308,128 1  3,0");
}

TEST_F(DataSampler, TimeStampSeparators)
{
    std::string line;
    SetDataSamplerDecimalSeparator('.');
    FormatRecordLineTo(line, LocalTime(2017, 12, 7, 14, 3, 7, 123), "0", "", "cols");
    EXPECT_EQ(line, "171207 140307.123 0cols");
    SetDataSamplerDecimalSeparator(',');
    FormatRecordLineTo(line, LocalTime(2017, 1, 2, 3, 4, 5, 6), "1", ";FFFFFFFF", "");
    EXPECT_EQ(line, "170102 030405,006 1;FFFFFFFF");
    // A new writer sets the separator of the report-log lines to its own.
    TZVM_DataSampler sampler(Pattern("_Phase.txt"), '.', FixedClock());
    EXPECT_EQ(DataSamplerDecimalSeparator(), '.');
    SetDataSamplerDecimalSeparator(',');
}

TEST_F(DataSampler, NewFileAfterMidnight)
{
    now = LocalTime(2017, 12, 7, 23, 59, 59, 900);
    TZVM_DataSampler sampler(Pattern("_Phase.txt"), ',', FixedClock());
    sampler.Open();
    const std::string first = sampler.FileName();
    sampler.WriteRecord("0", "", "A");
    now = LocalTime(2017, 12, 8, 0, 0, 0, 500);
    sampler.WriteRecord("0", "", "B");
    EXPECT_EQ(sampler.FileName(), dir.File("171208_1_Phase.txt"));
    now = LocalTime(2017, 12, 8, 0, 0, 1, 0);
    sampler.WriteLine("C");
    sampler.Close();
    EXPECT_EQ(zvtest::ReadFile(first), "\r\n171207 235959,900 0A");
    EXPECT_EQ(zvtest::ReadFile(dir.File("171208_1_Phase.txt")), "\r\n171208 000000,500 0B\r\nC");
}

TEST_F(DataSampler, RecordsWithinTheHoldTimeGoInTogether)
{
    using std::chrono::milliseconds;
    now = LocalTime(2017, 12, 7, 23, 59, 59, 0);
    TZVM_DataSampler sampler(Pattern("_Phase.txt"), ',', FixedClock());
    sampler.SetHoldTime(milliseconds(100));
    sampler.Open();
    const std::string first = sampler.FileName();
    const auto file = [&] { return zvtest::ReadFile(first); };
    const auto at = [&](int ms, const std::string& cols) {
        now = LocalTime(2017, 12, 7, 23, 59, 59, 0) + milliseconds(ms);
        sampler.WriteRecord("0", "", cols);
    };
    at(0, "A"); // the first write comes at once
    EXPECT_EQ(file(), "\r\n171207 235959,000 0A");
    at(30, "B");
    at(99, "C");
    EXPECT_EQ(file(), "\r\n171207 235959,000 0A");
    EXPECT_EQ(sampler.BacklogBytes(), 2 * 22u);
    at(100, "D"); // the hold time is over: all three in one go
    EXPECT_EQ(file(), "\r\n171207 235959,000 0A\r\n171207 235959,030 0B\r\n171207 235959,099 0C"
                      "\r\n171207 235959,100 0D");
    at(150, "E");
    sampler.FlushStale(); // held for 50 ms only
    EXPECT_EQ(sampler.BacklogBytes(), 22u);
    now += milliseconds(50);
    sampler.FlushStale();
    EXPECT_EQ(sampler.BacklogBytes(), 0u);
    at(210, "E2");
    sampler.Flush();
    EXPECT_EQ(sampler.BacklogBytes(), 0u);
    at(220, std::string(TZVM_DataSampler::HoldBytes, 'x')); // too much to hold
    EXPECT_EQ(sampler.BacklogBytes(), 0u);
    at(120, "F"); // a clock set back does not hold records for ever
    EXPECT_EQ(sampler.BacklogBytes(), 0u);
    at(130, "G");
    at(1000, "H"); // the new day's first record: what was held stays in the old file
    now += milliseconds(10);
    sampler.WriteLine("I");
    EXPECT_EQ(sampler.FileName(), dir.File("171208_1_Phase.txt"));
    sampler.Close();
    const std::string text = file();
    EXPECT_EQ(text.substr(text.size() - 44), "\r\n171207 235959,120 0F\r\n171207 235959,130 0G");
    EXPECT_EQ(zvtest::ReadFile(dir.File("171208_1_Phase.txt")), "\r\n171208 000000,000 0H\r\nI");
}

TEST_F(DataSampler, FileThatCannotBeCreatedThrows)
{
    TZVM_DataSampler sampler(dir.File("missing/_Phase.txt"), ',', FixedClock());
    EXPECT_THROW(sampler.Open(), std::runtime_error);
    EXPECT_FALSE(sampler.IsOpen());
    sampler.WriteRecord("0", "", "x"); // stays without a file
}

TEST_F(DataSampler, SecondWriterIsDenied)
{
    TZVM_DataSampler a(Pattern("_Phase.txt"), ',', FixedClock());
    a.Open();
    TZVM_DataSampler b(Pattern("_Phase.txt"), ',', FixedClock());
    EXPECT_THROW(b.OpenFile(a.FileName()), std::runtime_error);
}

TEST_F(DataSampler, FailedWritesAreReportedOnceAndCaughtUp)
{
    meastest::DebugLogCapture log;
    std::vector<std::string> errors;
    TZVM_DataSampler sampler(Pattern("_Phase.txt"), ',', FixedClock());
    sampler.OnError = [&](const std::string& m) { errors.push_back(m); };
    sampler.Open();
    // A first record far larger than the debug log will grow, so that the
    // limit below stops the measurement file and not the debug log.
    const std::string first(65536, 'f');
    sampler.WriteRecord("0", "", first);
    std::string expected = "\r\n171207 140307,123 0" + first;
    {
        FileSizeLimit limit(65536 + 21 + 40); // the next record fits only in part
        for (int i = 0; i < 5; ++i) {
            const std::string cols = "record" + std::to_string(i);
            sampler.WriteRecord("0", "", cols);
            expected += "\r\n171207 140307,123 0" + cols;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "DataSampler.Write: " + sampler.FileName() + ": File too large");
        EXPECT_EQ(log.Count("ERROR: DataSampler.Write: " + sampler.FileName() + ": File too large"), 1u);
        EXPECT_GT(sampler.BacklogBytes(), 0u);
        limit.Lift();
        sampler.WriteRecord("0", "", "after");
        expected += "\r\n171207 140307,123 0after";
    }
    EXPECT_EQ(sampler.BacklogBytes(), 0u);
    EXPECT_EQ(errors.size(), 1u); // nothing was lost, so no second message
    EXPECT_EQ(zvtest::ReadFile(sampler.FileName()), expected);
}

TEST_F(DataSampler, RecordsBeyondTheBacklogAreCountedAndReported)
{
    std::vector<std::string> errors;
    TZVM_DataSampler sampler(Pattern("_Phase.txt"), ',', FixedClock());
    sampler.OnError = [&](const std::string& m) { errors.push_back(m); };
    sampler.Open();
    const std::string big(TZVM_DataSampler::MaxBacklog / 2 - 100, 'x');
    {
        FileSizeLimit limit(10);
        sampler.WriteRecord("0", "", big); // 10 bytes written, the rest waits
        sampler.WriteRecord("0", "", big); // still fits the backlog
        sampler.WriteRecord("0", "", big); // dropped
        sampler.WriteRecord("0", "", big); // dropped
    }
    sampler.WriteRecord("0", "", "ok");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "DataSampler.Write: " + sampler.FileName() + ": writing again, 2 records lost");
    EXPECT_EQ(zvtest::ReadFile(sampler.FileName()).size(), 2 * (21 + big.size()) + 23);
}

TEST_F(DataSampler, NewDayFileThatCannotBeCreatedIsToldOnceHeldAndTriedAgain)
{
    meastest::DebugLogCapture log;
    std::vector<std::string> errors;
    now = LocalTime(2017, 12, 7, 23, 59, 59, 900);
    TZVM_DataSampler sampler(Pattern("_Phase.txt"), ',', FixedClock());
    sampler.OnError = [&](const std::string& m) { errors.push_back(m); };
    sampler.Open();
    const std::string first = sampler.FileName();
    sampler.WriteRecord("0", "", "A");
    // The new day's first free name leads into a folder that is not there.
    const std::string next = dir.File("171208_1_Phase.txt");
    std::filesystem::create_symlink(dir.File("later/phase.txt"), next);

    now = LocalTime(2017, 12, 8, 0, 0, 0, 500);
    EXPECT_NO_THROW(sampler.WriteRecord("0", "", "B"));
    now += std::chrono::milliseconds(500); // too soon to try again
    sampler.WriteRecord("0", "", "C");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "DataSampler.OpenFile: Cannot create file \"" + next + "\". No such file or directory");
    EXPECT_EQ(log.Count("ERROR: " + errors[0]), 1u);
    EXPECT_TRUE(sampler.IsOpen());
    EXPECT_GT(sampler.BacklogBytes(), 0u);

    std::filesystem::create_directory(dir.File("later"));
    now += std::chrono::milliseconds(1000);
    sampler.WriteRecord("0", "", "D");
    EXPECT_EQ(sampler.FileName(), next);
    EXPECT_EQ(sampler.BacklogBytes(), 0u);
    EXPECT_EQ(errors.size(), 1u); // nothing lost, nothing more to tell
    EXPECT_EQ(log.Count("DataSampler.Write: " + next + ": writing again"), 1u);
    sampler.Close();
    EXPECT_EQ(zvtest::ReadFile(first), "\r\n171207 235959,900 0A");
    EXPECT_EQ(zvtest::ReadFile(dir.File("later/phase.txt")),
              "\r\n171208 000000,500 0B\r\n171208 000001,000 0C\r\n171208 000002,000 0D");
}

TEST_F(DataSampler, ClosingWhileTheNewDayFileIsMissingTellsWhatWasNotWritten)
{
    std::vector<std::string> errors;
    TZVM_DataSampler sampler(Pattern("_Phase.txt"), ',', FixedClock());
    sampler.OnError = [&](const std::string& m) { errors.push_back(m); };
    sampler.Open();
    std::filesystem::create_symlink(dir.File("later/phase.txt"), dir.File("171208_1_Phase.txt"));
    now = LocalTime(2017, 12, 8, 0, 0, 1);
    sampler.WriteRecord("0", "", "B");
    sampler.Close();
    EXPECT_FALSE(sampler.IsOpen());
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "DataSampler.Close: " + dir.File("171208_1_Phase.txt") +
                             ": 22 bytes not written, 0 records dropped");
}

TEST_F(DataSampler, ARecordCutByAFullDiskIsNeverLeftTornInTheFile)
{
    std::vector<std::string> errors;
    TZVM_DataSampler sampler(Pattern("_Phase.txt"), ',', FixedClock());
    sampler.OnError = [&](const std::string& m) { errors.push_back(m); };
    sampler.Open();
    sampler.WriteRecord("0", "", "first");
    const std::string whole = "\r\n171207 140307,123 0first";
    {
        FileSizeLimit limit(whole.size() + 10); // the next record fits only in part
        sampler.WriteRecord("0", "", "second");
        EXPECT_EQ(zvtest::ReadFile(sampler.FileName()), whole);
        sampler.WriteRecord("0", "", "third");
        EXPECT_EQ(zvtest::ReadFile(sampler.FileName()), whole);
        sampler.Close(); // the disk stays full to the end
    }
    EXPECT_EQ(zvtest::ReadFile(sampler.FileName()), whole);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1],
              "DataSampler.Close: " + sampler.FileName() + ": 53 bytes not written, 0 records dropped");
}

TEST_F(DataSampler, DeletedFolderIsToldOnceAndTheSeriesGoesOnInANewFileThere)
{
    meastest::DebugLogCapture log;
    std::vector<std::string> errors;
    const std::string folder = dir.File("logs");
    std::filesystem::create_directory(folder);
    TZVM_DataSampler sampler(folder + "/_Phase.txt", ',', FixedClock());
    sampler.OnError = [&](const std::string& m) { errors.push_back(m); };
    sampler.Open();
    const std::string first = sampler.FileName();
    sampler.WriteRecord("0", "", "A");
    std::filesystem::remove_all(folder);
    sampler.WriteRecord("0", "", "B");
    sampler.WriteRecord("0", "", "C");
    const std::string gone = "DataSampler.Write: " + first +
                             ": the file or its folder was deleted; the records go on in a new file in " +
                             folder + "/ once the folder is there again";
    EXPECT_EQ(errors, std::vector<std::string>{gone});
    EXPECT_EQ(log.Count("ERROR: " + gone), 1u);
    EXPECT_TRUE(sampler.IsOpen());

    std::filesystem::create_directory(folder);
    now += TZVM_DataSampler::RetryInterval;
    sampler.WriteRecord("0", "", "D");
    EXPECT_EQ(sampler.FileName(), first); // the first free name of the day again
    EXPECT_EQ(zvtest::ReadFile(first),
              "\r\n171207 140307,123 0B\r\n171207 140307,123 0C\r\n171207 140308,123 0D");

    // Deleted once more: the series has told its loss already.
    std::filesystem::remove(first);
    sampler.WriteRecord("0", "", "E");
    now += TZVM_DataSampler::RetryInterval;
    sampler.WriteRecord("0", "", "F");
    EXPECT_EQ(zvtest::ReadFile(first), "\r\n171207 140308,123 0E\r\n171207 140309,123 0F");
    EXPECT_EQ(errors.size(), 1u);
}

} // namespace
