/*
 * Tests the debug logger: line layout, thread and time columns, reopening rules, and the three
 * size policies. Those policies are set through the process-wide SetLogParams, and a logger picks
 * them up when it opens a file. Each line has a 12-character time, a space, an eight-digit hex
 * thread identifier and text from column 22; a column is left blank when it repeats the line
 * before. Files use CRLF and end with a close line and an unterminated statistics line. The
 * fixture resets the global settings around each test, and write failures are provoked by lowering
 * the file-size limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "diagnostics/LogUnit.h"
#include "tests/support/TestSupport.h"

namespace {

// Splits on CRLF only and keeps the piece after the last break, so content ending in CRLF yields a
// final empty element; "a\r\nb\r\n" gives a, b and "".
std::vector<std::string> SplitCrLf(const std::string& content)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t p; (p = content.find("\r\n", start)) != std::string::npos; start = p + 2)
        lines.push_back(content.substr(start, p - start));
    lines.push_back(content.substr(start)); // the statistics line has no line break
    return lines;
}

// Sorted so the result does not depend on directory iteration order.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// True when the columns from "from" up to, but not including, "to" are all spaces; a line shorter
// than "to" counts as not blank, so short lines never pass as repeats.
bool Blank(const std::string& line, size_t from, size_t to)
{
    return line.size() >= to && line.substr(from, to - from).find_first_not_of(' ') == std::string::npos;
}

class LogUnitTest : public ::testing::Test {
protected:
    // Size limit and type are process-wide, so each test starts and ends with unlimited size and
    // limit 0.
    void SetUp() override { SetLogParams(TLogType::logUnlimited, 0); }
    void TearDown() override { SetLogParams(TLogType::logUnlimited, 0); }
    zvtest::TempDir dir;
};

TEST_F(LogUnitTest, SetLogParamsAdjustsTheLimitAndFlagsOnlyChanges)
{
    struct Case {
        TLogType type;
        uint32_t limit;
        uint32_t stored;
    };
    // Overwrite with limit 0 falls back to 20971520 bytes (20 MiB), unlimited stores 0 whatever
    // limit is given, and create-new keeps the given limit.
    for (const Case& c : {Case{TLogType::logOverwrite, 0, 20971520}, Case{TLogType::logUnlimited, 5000, 0},
                          Case{TLogType::logCreateNew, 4096, 4096}}) {
        SetLogParams(c.type, c.limit);
        EXPECT_EQ(CurrentLogSizeLimit(), c.stored);
        EXPECT_EQ(CurrentLogType(), c.type);
        EXPECT_TRUE(LogSettingsChanged());
        // Opening any logger, even with an empty name, consumes the changed flag; repeating
        // identical settings does not raise it again.
        TLogger probe;
        probe.SetFileName(""); // clears the flag
        EXPECT_FALSE(LogSettingsChanged());
        SetLogParams(c.type, c.limit);
        EXPECT_FALSE(LogSettingsChanged()) << "same settings again";
    }
    // An unknown type value prints as its number.
    EXPECT_EQ(LogTypeText(static_cast<TLogType>(7)), "7");
}

TEST_F(LogUnitTest, LinesCarryTimeAndThreadColumnsAndBytesUnchanged)
{
    const std::string name = dir.File("monitor.txt");
    {
        TLogger log;
        log.SetFileName(name);
        ASSERT_TRUE(log.IsOpen()) << log.ErrorText();
        log.Log("first");
        // The byte 0xFC must reach the file unchanged, with no encoding conversion.
        log.LogError("Kan\xFCle");
        // 2000 lines in a row make several land in the same millisecond, which the repeat check
        // below needs.
        for (int i = 0; i < 2000; ++i)
            log.Log("burst");
    }
    const auto lines = SplitCrLf(zvtest::ReadFile(name));
    ASSERT_GT(lines.size(), 6u);
    EXPECT_NE(lines[0].find(" Log file opened: " + name), std::string::npos);
    EXPECT_EQ(lines[1].substr(22), "SizeLimit=0, Type=logUnlimited");
    EXPECT_EQ(lines[2], ""); // the first line of the run is preceded by an empty line
    EXPECT_EQ(lines[0][2], ':');
    EXPECT_EQ(lines[0][8], '.');
    EXPECT_EQ(lines[0][12], ' ');
    EXPECT_EQ(lines[0].substr(13, 8).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Length is the 22-column prefix plus the text, with nothing appended.
    EXPECT_EQ(lines[3].size(), 22u + 5);
    EXPECT_EQ(lines[3].substr(22), "first");
    EXPECT_EQ(lines[4].substr(22), "ERROR: Kan\xFCle");
    EXPECT_TRUE(Blank(lines[4], 13, 21)) << "same thread: thread column blank";

    // Within a burst, repeats of the same millisecond leave columns 1-21 blank.
    bool sawRepeat = false;
    // Stops before the last three lines, the destroy, close and statistics lines written when the
    // logger is destroyed.
    for (size_t i = 5; i < lines.size() - 3; ++i)
        if (Blank(lines[i], 0, 12)) {
            EXPECT_TRUE(Blank(lines[i], 0, 21));
            sawRepeat = true;
        }
    EXPECT_TRUE(sawRepeat);
    EXPECT_EQ(lines[lines.size() - 3].substr(22), "TLogger.Destroy");
    EXPECT_NE(lines[lines.size() - 2].find("Log file closed, "), std::string::npos);
    EXPECT_EQ(lines.back().rfind("Summe Formatlog=", 0), 0u);
    EXPECT_NE(lines.back().find(" ms im Durchschnitt"), std::string::npos);
}

TEST_F(LogUnitTest, AnotherThreadShowsItsOwnIdentifier)
{
    const std::string name = dir.File("threads.txt");
    TLogger log;
    log.SetFileName(name);
    log.Log("main");
    // A line from a second thread and then one back on the main thread must both print a thread
    // identifier, and the two identifiers must differ.
    std::thread([&] { log.Log("worker"); }).join();
    log.Log("main again");
    // An empty name closes the file so it can be read in full.
    log.SetFileName("");
    const auto lines = SplitCrLf(zvtest::ReadFile(name));
    auto find = [&](const std::string& text) {
        return *std::find_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.size() > 22 && l.substr(22) == text; });
    };
    const std::string worker = find("worker");
    const std::string back = find("main again");
    EXPECT_FALSE(Blank(worker, 13, 21));
    EXPECT_FALSE(Blank(back, 13, 21));
    EXPECT_NE(worker.substr(13, 8), back.substr(13, 8));
    EXPECT_EQ(worker.substr(13, 8).find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST_F(LogUnitTest, SameNameDoesNothingUntilTheSettingsChange)
{
    const std::string name = dir.File("same.txt");
    TLogger log;
    log.SetFileName(name);
    log.Log("kept");
    // Same name with unchanged settings keeps the file open and its contents intact.
    log.SetFileName(name);
    EXPECT_NE(zvtest::ReadFile(name).find("kept"), std::string::npos);
    SetLogParams(TLogType::logOverwrite, 100000); // a change: the same name reopens, truncated
    log.SetFileName(name);
    log.Log("after");
    EXPECT_EQ(zvtest::ReadFile(name).find("kept"), std::string::npos);
    EXPECT_NE(zvtest::ReadFile(name).find("SizeLimit=100000, Type=logOverwrite"), std::string::npos);
    // The empty line before the first line comes once per logger lifetime.
    EXPECT_EQ(SplitCrLf(zvtest::ReadFile(name))[2].substr(22), "after");
}

TEST_F(LogUnitTest, FailedOpenLeavesTheLogClosedWithItsReason)
{
    TLogger log;
    const std::string name = dir.File("no/such/folder/log.txt");
    log.SetFileName(name);
    EXPECT_FALSE(log.IsOpen());
    // The reason names the path, the base name stays empty, and logging afterwards must not throw.
    EXPECT_EQ(log.ErrorText(), "Logfile not created: " + name);
    EXPECT_EQ(log.BaseName(), "");
    EXPECT_NO_THROW(log.Log("nowhere"));
}

TEST_F(LogUnitTest, OverwriteWrapsInsideTheFileAndMarksWhereItStopped)
{
    // A 4000-byte limit with 500 lines forces writing to wrap back to the start of the file.
    SetLogParams(TLogType::logOverwrite, 4000);
    const std::string name = dir.File("wrap.txt");
    {
        TLogger log;
        log.SetFileName(name);
        for (int i = 0; i < 500; ++i)
            log.Log("line " + std::to_string(i));
    }
    const std::string content = zvtest::ReadFile(name);
    const auto lines = SplitCrLf(content);
    EXPECT_NE(lines[0].find("Log file overwritten: " + name + ", "), std::string::npos) << lines[0];
    EXPECT_FALSE(Blank(lines[0], 0, 12)) << "after the wrap both columns show again";
    const std::string stars(57, '*');
    // Two lines of 57 stars mark the end of the newest content; the close line must follow them,
    // and the file stays under 1000 bytes beyond the limit.
    const auto banner = content.find("\r\n" + stars + "\r\n" + stars + "\r\n");
    ASSERT_NE(banner, std::string::npos);
    EXPECT_NE(content.find("Log file closed, ", banner), std::string::npos);
    EXPECT_LT(content.size(), 4000u + 1000u);
    EXPECT_NE(content.find("line 499"), std::string::npos);
}

TEST_F(LogUnitTest, CreateNewRollsOverWithoutLosingOrTearingLines)
{
    SetLogParams(TLogType::logCreateNew, 64 * 1024);
    const std::string base = dir.File("stress.txt");
    // Two threads write 100000 lines each into 64 KiB files, so rollovers happen while both are
    // writing.
    constexpr int kLines = 100000;
    {
        TLogger log;
        log.SetFileName(base);
        auto writer = [&](char who) {
            for (int i = 0; i < kLines; ++i)
                log.Log(std::string(1, who) + "-" + std::to_string(i));
        };
        std::thread a(writer, 'A');
        std::thread b(writer, 'B');
        a.join();
        b.join();
        log.SetFileName("");
    }
    const auto files = FilesIn(dir.Path());
    ASSERT_GT(files.size(), 10u);
    std::set<std::string> seen;
    std::set<std::string> continued;
    size_t total = 0;
    for (const auto& f : files) {
        // Even the first file gets a suffixed name, so every file name starts with stress_.
        EXPECT_EQ(f.filename().string().rfind("stress_", 0), 0u) << f;
        const auto lines = SplitCrLf(zvtest::ReadFile(f.string()));
        ASSERT_GE(lines.size(), 4u) << f;
        EXPECT_NE(lines[0].find(" Log file opened: " + f.string()), std::string::npos) << f;
        EXPECT_EQ(lines[1].substr(22), "SizeLimit=65536, Type=logCreateNew") << f;
        EXPECT_NE(lines[lines.size() - 2].find("Log file closed, "), std::string::npos) << f;
        EXPECT_EQ(lines.back().rfind("Summe Formatlog=", 0), 0u) << f;
        for (const auto& l : lines) {
            if (l.size() <= 22)
                continue;
            const std::string text = l.substr(22);
            // Each A- or B- line must appear once across all files and the total must reach
            // 200000, so a lost or torn line shows up as a short count or a duplicate.
            if ((text[0] == 'A' || text[0] == 'B') && text[1] == '-') {
                EXPECT_TRUE(seen.insert(text).second) << "twice: " << text;
                ++total;
            } else if (text.rfind("Continue in next Log file: ", 0) == 0) {
                // 27 is the length of the "Continue in next Log file: " prefix, which leaves the
                // next file's path.
                continued.insert(text.substr(27));
            }
        }
    }
    EXPECT_EQ(total, 2u * kLines);
    // Every announced next file exists (same-second files are numbered, not truncated).
    for (const auto& next : continued)
        EXPECT_TRUE(std::filesystem::exists(next)) << next;
    // All files but the last name a distinct successor.
    EXPECT_EQ(continued.size(), files.size() - 1);
}

TEST_F(LogUnitTest, AfterAWriteErrorTheLogComesBackSayingWhatItMissed)
{
    const std::string name = dir.File("full.txt");
    TLogger log;
    std::vector<std::string> told;
    // The handler gets the failure text once; its own Log call runs while writing still fails, so
    // that line is missed as well.
    log.SetWriteErrorHandler([&](const std::string& text) {
        told.push_back(text);
        log.Log("the handler may write: " + text); // missed too, the disk is still full
    });
    log.SetFileName(name);
    ASSERT_TRUE(log.IsOpen());
    // Simulate a full disk: the file may not grow past 2000 bytes.
    auto* old = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 2000;
    setrlimit(RLIMIT_FSIZE, &small);
    for (int i = 0; i < 200; ++i)
        log.Log("filling the disk with line " + std::to_string(i));
    const std::string whileFull = zvtest::ReadFile(name);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    const std::string reason = "Debug log " + name + " cannot be written: File too large";
    EXPECT_EQ(told, std::vector<std::string>{reason + "; lines are missed until writing works again"});
    EXPECT_EQ(log.ErrorText(), told.front());
    // Only whole lines reached the file: the one that did not fit was cut off.
    ASSERT_GE(whileFull.size(), 2u);
    EXPECT_EQ(whileFull.substr(whileFull.size() - 2), "\r\n");
    const auto written = SplitCrLf(whileFull);
    const size_t firstMissed = written.size() - 4; // the opening lines and the empty one come first
    log.Log("back");
    EXPECT_TRUE(log.ErrorText().empty());
    log.SetFileName("");
    const auto lines = SplitCrLf(zvtest::ReadFile(name));
    ASSERT_GT(lines.size(), written.size() + 1);
    // Every line written before stays; the next says how many went missing
    // (the rest of the filling and the handler's line), and writing goes on.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(written.size()) - 1),
              std::vector<std::string>(written.begin(), written.end() - 1));
    const std::string& note = lines[written.size() - 1];
    // Missed lines are the unwritten fill lines plus the handler's line: with firstMissed 26, 200
    // - 26 + 1 = 175.
    EXPECT_NE(note.find("Debug log: " + std::to_string(200 - firstMissed + 1) + " lines missed since "),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("(File too large)"), std::string::npos) << note;
    EXPECT_EQ(lines[written.size()].substr(22), "back");
    // The handler is not called again when writing recovers.
    EXPECT_EQ(told.size(), 1u);
}

// In a child process with the signal's default action, as the program starts:
// a file-size limit would kill it with SIGXFSZ unless the start ignores it.
TEST_F(LogUnitTest, AFileSizeLimitDoesNotKillTheProgram)
{
    const std::string name = dir.File("limited.txt");
    // The child exits with 0 only if the handler ran exactly once and the log is still open; the
    // pattern checks the handler's text on stderr.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_DFL);
            IgnoreFileSizeSignal();
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 3000;
            setrlimit(RLIMIT_FSIZE, &limit);
            TLogger log;
            int told = 0;
            log.SetWriteErrorHandler([&](const std::string& text) {
                ++told;
                std::fprintf(stderr, "told: %s\n", text.c_str());
            });
            log.SetFileName(name);
            for (int i = 0; i < 500; ++i)
                log.Log("line " + std::to_string(i));
            std::exit(told == 1 && log.IsOpen() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "told: Debug log .*limited.txt cannot be written: File too large");
}

} // namespace
