/*
 * Checks the key-value settings store that the other tests build on. It reads `Name=value` lines
 * from a file, looks names up ignoring case, and appends a missing key with its default on the
 * first read. Numbers are written with the store's decimal separator but read under either
 * separator, and a value that does not convert is reported once through `OnBadValue`. `Save`
 * writes through a `.tmp` file, so any failure raises and leaves the old file whole.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

#include "base/ZV_Settings.h"
#include "tests/support/TestSupport.h"

namespace {

using zvtest::kComma;
using zvtest::kDot;

// Writes `content` to `zvam.ini` in the temporary folder and returns a store loaded from it, so
// each test starts from a known file.
TZVSettings Loaded(const zvtest::TempDir& dir, const std::string& content, TFormatSettings fmt = kDot)
{
    zvtest::WriteFile(dir.File("zvam.ini"), content);
    TZVSettings s(fmt);
    s.LoadFromFile(dir.File("zvam.ini"));
    return s;
}

TEST(ZV_Settings, MissingKeyIsAddedWithItsDefault)
{
    // A read of an absent key appends `Name=default` in the order the reads happen, so the four
    // reads below leave four lines.
    TZVSettings s(kDot);
    EXPECT_FALSE(s.ReadBool("Persist", false));
    // A bool default is stored as the text `False`, and the float 200 below is stored as `200`
    // with no decimal part.
    EXPECT_EQ(s.Lines(), std::vector<std::string>{"Persist=False"});
    EXPECT_DOUBLE_EQ(s.ReadFloat("Graph_Scale", 200), 200.0);
    EXPECT_EQ(s.ReadInteger("Top", 62), 62);
    EXPECT_EQ(s.ReadString("Title", ""), "");
    EXPECT_EQ(s.Lines(), (std::vector<std::string>{"Persist=False", "Graph_Scale=200", "Top=62", "Title="}));
}

TEST(ZV_Settings, NamesIgnoreCaseButNotBlanksAndBoolsAreExact)
{
    zvtest::TempDir dir;
    // The third line's name is `Persist ` with a trailing blank, so only the first two lines can
    // match the names read below.
    TZVSettings s = Loaded(dir, "debug_log=True\nReportLog=true\nPersist = True\n");
    EXPECT_TRUE(s.ReadBool("Debug_Log", false));
    EXPECT_FALSE(s.ReadBool("ReportLog", true)); // only the exact text "True" is true
    // "Persist " (trailing blank) is another name: the read appends the key.
    EXPECT_FALSE(s.ReadBool("Persist", false));
    EXPECT_EQ(s.Lines().back(), "Persist=False");
    // Three loaded lines plus the one appended by the failed `Persist` lookup.
    EXPECT_EQ(s.Lines().size(), 4u);
}

TEST(ZV_Settings, FirstOfTwoEqualNamesWinsAndValuesMayHoldEquals)
{
    zvtest::TempDir dir;
    // A line is split at its first `=`, so `Title=a=b` holds the value `a=b`; a line with no `=`
    // is kept as it stands.
    TZVSettings s = Loaded(dir, "Title=a=b\ntitle=second\nno equals sign here\n");
    EXPECT_EQ(s.ReadString("TITLE", "x"), "a=b");
    // The write changes the first matching line in place; the later `title` line and the line
    // without `=` are untouched.
    s.WriteString("Title", "");
    EXPECT_EQ(s.Lines(), (std::vector<std::string>{"Title=", "title=second", "no equals sign here"}));
}

TEST(ZV_Settings, NumbersFollowTheStoreFormat)
{
    zvtest::TempDir dir;
    // The store uses the comma format, so `1,5` reads as 1.5, and a `$` prefix marks a hexadecimal
    // integer: `$1F` is 31.
    TZVSettings s = Loaded(dir, "LinCombMult_01=1,5\nHex=$1F\nNeg=-12\n", kComma);
    EXPECT_DOUBLE_EQ(s.ReadFloat("LinCombMult_01", 0), 1.5);
    EXPECT_EQ(s.ReadInteger("Hex", 0), 31);
    EXPECT_EQ(s.ReadInteger("Neg", 0), -12);
    s.WriteFloat("Graph_Scale", 12.25);
    s.WriteFloat("Tiny", 1e-7);
    s.WriteFloat("Huge", 1e20);
    // Written floats use the store's separator; a very small or very large value is written with
    // an exponent and no `+` or padding.
    EXPECT_EQ(s.ReadString("Graph_Scale", ""), "12,25");
    EXPECT_EQ(s.ReadString("Tiny", ""), "1E-7");
    EXPECT_EQ(s.ReadString("Huge", ""), "1E20");
}

// A file written on a desktop of the other language: the program's own
// numbers are read under either decimal separator, whatever the store's is.
struct TSeparatorCase {
    // The store's own format, which decides how numbers are written; reading accepts both
    // separators regardless.
    TFormatSettings Format;
    const char* Text;
    double Value;
};

class SettingsNumbers : public testing::TestWithParam<TSeparatorCase> {};

TEST_P(SettingsNumbers, ReadUnderEitherDecimalSeparator)
{
    zvtest::TempDir dir;
    TZVSettings s = Loaded(dir, std::string("Graph_Scale=") + GetParam().Text + "\n", GetParam().Format);
    std::vector<std::string> told;
    s.OnBadValue = [&](const std::string& text) { told.push_back(text); };
    // `told` must stay empty: a value written under the other separator counts as a good number,
    // not a bad one.
    EXPECT_DOUBLE_EQ(s.ReadFloat("Graph_Scale", 200), GetParam().Value);
    EXPECT_TRUE(told.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, SettingsNumbers,
    testing::Values(TSeparatorCase{kComma, "12.5", 12.5}, TSeparatorCase{kComma, "12,5", 12.5},
                    TSeparatorCase{kDot, "12,5", 12.5}, TSeparatorCase{kDot, "12.5", 12.5},
                    TSeparatorCase{kComma, "1.5E-7", 1.5e-7}, TSeparatorCase{kDot, "-0,25", -0.25}));

TEST(ZV_Settings, ValuesThatDoNotConvertAreToldOnceAndGiveTheDefault)
{
    zvtest::TempDir dir;
    TZVSettings s =
        Loaded(dir, "Top=abc\nGraph_Scale=1.5.5\nFre_Conv=\nWidth=99999999999\ngraph_scale=7\n", kComma);
    std::vector<std::string> told;
    s.OnBadValue = [&](const std::string& text) { told.push_back(text); };
    EXPECT_EQ(s.ReadInteger("Top", 62), 62);
    EXPECT_DOUBLE_EQ(s.ReadFloat("Graph_Scale", 200.5), 200.5);
    EXPECT_EQ(s.ReadInteger("Fre_Conv", 0), 0);
    EXPECT_EQ(s.ReadInteger("Width", 1013), 1013);
    // `GRAPH_SCALE` still resolves to the first `Graph_Scale` line, not to `graph_scale=7`, and
    // produces no second report.
    EXPECT_DOUBLE_EQ(s.ReadFloat("GRAPH_SCALE", 200.5), 200.5); // told already
    // The default in each message is formatted with the store's separator, so 200.5 appears as
    // `200,5`.
    EXPECT_EQ(told, (std::vector<std::string>{
                        "Settings: Top=\"abc\" is not a number; the default 62 is used",
                        "Settings: Graph_Scale=\"1.5.5\" is not a number; the default 200,5 is used",
                        "Settings: Fre_Conv=\"\" is not a number; the default 0 is used",
                        "Settings: Width=\"99999999999\" is not a number; the default 1013 is used",
                    }));
    // The stored texts stay as they were, nothing is appended.
    EXPECT_EQ(s.Lines(), (std::vector<std::string>{"Top=abc", "Graph_Scale=1.5.5",
                                                   "Fre_Conv=", "Width=99999999999", "graph_scale=7"}));
}

TEST(ZV_Settings, OddFilesLoadWithBytesUnchanged)
{
    zvtest::TempDir dir;
    const std::string longValue(100000, 'x');
    // Mixes CR-only, CRLF and LF line ends, a value with a NUL and a high byte, and a
    // 100000-character last value with no final newline.
    const std::string content = "A=1\rB=2\r\nC=3\nD=" + std::string("\xFC\0z", 3) + "\nE=" + longValue;
    TZVSettings s = Loaded(dir, content);
    EXPECT_EQ(s.ReadInteger("A", 0), 1);
    EXPECT_EQ(s.ReadInteger("B", 0), 2);
    EXPECT_EQ(s.ReadInteger("C", 0), 3);
    // The NUL stays inside the value, so the stored text cannot have been treated as a C string.
    EXPECT_EQ(s.ReadString("D", ""), std::string("\xFC\0z", 3));
    EXPECT_EQ(s.ReadString("E", ""), longValue);
}

TEST(ZV_Settings, LoadCreatesAMissingFileAndSaveRoundTrips)
{
    zvtest::TempDir dir;
    const std::string file = dir.File("monitor.ini");
    TZVSettings s(kDot);
    // Loading a file that does not exist creates it empty instead of failing.
    s.LoadFromFile(file);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(s.Lines().empty());
    s.WriteBool("Debug_Log", true);
    s.WriteString("Title", std::string("Lab \xFC", 5));
    s.Save();
    // The temporary file is renamed or removed by the time `Save` returns.
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    // Each line is written with `\n` only, and the high byte in the title is written unchanged.
    EXPECT_EQ(zvtest::ReadFile(file), std::string("Debug_Log=True\nTitle=Lab \xFC\n"));

    TZVSettings again(kDot);
    again.LoadFromFile(file);
    EXPECT_EQ(again.Lines(), s.Lines());
}

TEST(ZV_Settings, SaveWithoutFileNameDoesNothingAndFailuresRaise)
{
    // A store that was never loaded has no file name, so its `Save` returns without touching the
    // disk.
    TZVSettings unnamed(kDot);
    unnamed.WriteBool("X", true);
    EXPECT_NO_THROW(unnamed.Save());

    zvtest::TempDir dir;
    TZVSettings s(kDot);
    // Loading into a folder that does not exist raises, because the missing file cannot be created
    // there.
    EXPECT_THROW(s.LoadFromFile(dir.File("missing/dir/zvam.ini")), std::runtime_error);
    // A settings file whose folder vanished: Save raises and leaves nothing behind.
    std::filesystem::create_directory(dir.Path() / "gone");
    s.LoadFromFile(dir.File("gone/zvam.ini"));
    std::filesystem::remove_all(dir.Path() / "gone");
    EXPECT_THROW(s.Save(), std::runtime_error);
}

TEST(ZV_Settings, SaveKeepsTheOldFileWholeWhenTheNewOneCannotBeWritten)
{
    zvtest::TempDir dir;
    const std::string file = dir.File("zvam.ini");
    TZVSettings s = Loaded(dir, "Top=1\n");
    // A folder in the way of the temporary file makes the save fail before
    // the settings file is touched.
    std::filesystem::create_directory(file + ".tmp");
    s.WriteInteger("Top", 2);
    EXPECT_THROW(s.Save(), std::runtime_error);
    // The first line of the settings file is still `Top=1`, so the failed save never reached the
    // real file.
    EXPECT_EQ(zvtest::ReadFile(file), "Top=1\n");
}

// In a child process that ignores SIGXFSZ as the program does from its start:
// a save that meets a file-size limit raises with the file and the reason,
// and the old settings file stays whole.
TEST(ZV_Settings, SaveBeyondAFileSizeLimitRaisesAndKeepsTheOldFile)
{
    zvtest::TempDir dir;
    const std::string file = dir.File("zvam.ini");
    TZVSettings s = Loaded(dir, "Top=1\n");
    // 400 extra lines push the saved text well past the 1024-byte limit set in the child below.
    for (int i = 0; i < 400; ++i)
        s.WriteInteger("Key" + std::to_string(i), i);
    // Ignoring `SIGXFSZ` makes a write past `RLIMIT_FSIZE` fail with an error instead of killing
    // the process. The child exits with 0 only if `Save` raised and the old file is whole with no
    // `.tmp` left, with 2 if it raised but left damage, and with 1 if it did not raise.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 1024;
            setrlimit(RLIMIT_FSIZE, &limit);
            try {
                s.Save();
            } catch (const std::runtime_error& e) {
                std::fprintf(stderr, "%s\n", e.what());
                std::exit(zvtest::ReadFile(file) == "Top=1\n" && !std::filesystem::exists(file + ".tmp") ? 0
                                                                                                         : 2);
            }
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "Cannot write settings file \".*zvam.ini\": File too large");
}

} // namespace
