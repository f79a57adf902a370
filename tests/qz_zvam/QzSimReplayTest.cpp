// Recording and replaying report files: the recorder tool, FILE: to the end,
// loop=on and the decimal separator of replayed reports.

#include "QzSimTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdio>
#include <algorithm>

#include <cstdlib>
#include <sstream>

using namespace qztest;

namespace {

// getline drops each '\n' but keeps a '\r', and a last line with no line end is still returned.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The recorder runs as its own process; FILE: replay of its output must return every recorded line
// in order with code 1, and then code 7 with the end message on each further Get.
TEST(QzSimReplay, RecorderToolWritesWhatFileReplays)
{
    zvtest::TempDir dir;
    const std::string file = dir.File("rec.txt");
    // The open string is quoted so the shell passes it as one argument.
    const std::string cmd = zvtest::BuildDir() + "/bin/zvam_record -n 25 -c C2 -o " + file +
                            " 'ZVM-SIM-1 pace=max channels=4 fdi=1 seed=9' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto recorded = Lines(zvtest::ReadFile(file));
    // -n counts data reports; the seconds reports between them are kept too.
    EXPECT_EQ(DataReportLines(zvtest::ReadFile(file)), 25);
    // Seconds reports add lines, so the file can only be longer than the 25 data reports.
    ASSERT_GE(recorded.size(), 25u);

    TClosePort closer;
    ASSERT_EQ(Open("FILE:" + file + " pace=max"), "");
    EXPECT_EQ(QZ_IsFileDevice(), 1);
    for (const std::string& line : recorded) {
        const TResult r = Get();
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.text, line);
    }
    const TResult end = Get();
    EXPECT_EQ(end.code, 7);
    EXPECT_EQ(end.text, "End of recorded file " + file + " reached");
    EXPECT_EQ(Get().code, 7);
}

TEST(QzSimReplay, RecorderToolSaysWhatIsWrongWithACount)
{
    zvtest::TempDir dir;
    for (const char* bad : {"abc", "-3", "2.5"}) {
        const std::string cmd = zvtest::BuildDir() + "/bin/zvam_record -n " + bad + " -o " +
                                dir.File("r.txt") + " ZVM-SIM-1 2>&1";
        // popen with 2>&1 captures the error message the tool writes, and pclose gives the exit
        // status to check.
        std::FILE* pipe = popen(cmd.c_str(), "r");
        ASSERT_TRUE(pipe);
        std::string out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe))
            out += buf;
        const int status = pclose(pipe);
        EXPECT_EQ(WEXITSTATUS(status), 2) << bad;
        EXPECT_EQ(out,
                  std::string("zvam_record: -n wants a whole number of data reports, 0 or more, not \"") +
                      bad + "\"\n")
            << bad;
    }
}

TEST(QzSimReplay, SeparatorCommentsLoopAndBlanksInThePath)
{
    zvtest::TempDir dir;
    const std::string file = dir.File("with blank.txt");
    // The comment line and the blank line must not come out as reports, the CRLF ending is
    // stripped, and Get(',') turns the decimal point of value reports into a comma while the
    // seconds text is unchanged.
    zvtest::WriteFile(file, "# recorded by hand\r\n0000;+000000000001.500000000000\r\n\n7015;Seconds 1\n"
                            "2000;+00010000.0000000000000000\n");
    TClosePort closer;
    ASSERT_EQ(Open("FILE:" + file + " pace=max loop=on"), "");
    EXPECT_EQ(Get(',').text, "0000;+000000000001,500000000000");
    EXPECT_EQ(Get(',').text, "7015;Seconds 1");
    EXPECT_EQ(Get(',').text, "2000;+00010000,0000000000000000");
    // Again from the start, told first: the program must not take a
    // frequency across the wrap.
    EXPECT_EQ(Get(',').text, "7022;replay wrap: " + file + " starts again");
    EXPECT_EQ(Get(',').text, "0000;+000000000001,500000000000");
    EXPECT_EQ(Get(',').text, "7015;Seconds 1");
}

// Without pace=max the two reports, one second apart, are not delivered back to back: the second
// Get returns code 2.
TEST(QzSimReplay, RealTimeReplayFollowsTheGateInterval)
{
    zvtest::TempDir dir;
    const std::string file = dir.File("slow.txt");
    zvtest::WriteFile(file, "0900;+000000000001.500000000000\n0900;+000000000002.500000000000\n");
    TClosePort closer;
    ASSERT_EQ(Open("FILE:" + file), "");
    EXPECT_EQ(Get().code, 1);
    EXPECT_EQ(Get().code, 2); // the next one is a second away
}

TEST(QzSimReplay, EmptyFileIsRefused)
{
    zvtest::TempDir dir;
    const std::string file = dir.File("empty.txt");
    // A comment and a blank line hold no report, so Open must refuse the file with that reason.
    zvtest::WriteFile(file, "# nothing\n\n");
    EXPECT_NE(Open("FILE:" + file).find("holds no report"), std::string::npos);
}

} // namespace
