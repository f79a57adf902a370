// build/bin/zvam_stability as a user runs it: output forms, exit status and
// the messages on standard error.

#include "ReaderLogFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <random>
#include <sys/wait.h>

namespace {

struct TRun {
    int Status = -1;
    std::string Out, Err;
};

TRun Tool(const zvtest::TempDir& dir, const std::string& args)
{
    const std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
    const std::string command = "cd '" + dir.Path().string() + "' && '" + zvtest::BuildDir() +
                                "/bin/zvam_stability' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    TRun run;
    run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.Out = zvtest::ReadFile(out);
    run.Err = zvtest::ReadFile(err);
    return run;
}

// The 1000-point set of NIST SP 1065 as fractional frequency, one a line.
std::string Thousand()
{
    std::string text = "# NBS 1000-point set\n";
    int64_t n = 1234567890;
    for (int i = 0; i < 1000; ++i) {
        char buf[40];
        text.append(buf, std::to_chars(buf, buf + sizeof buf, static_cast<double>(n) / 2147483647.0,
                                       std::chars_format::general, 17)
                             .ptr);
        text += '\n';
        n = (16807 * n) % 2147483647;
    }
    return text;
}

::testing::AssertionResult StartsWith(const std::string& text, const std::string& start)
{
    if (text.compare(0, start.size(), start) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "\"" << text.substr(0, start.size() + 20) << "\" does not start with \"" << start << "\"";
}

class ToolEndToEnd : public ::testing::Test {
protected:
    ToolEndToEnd() { zvtest::WriteFile(dir.File("nbs.txt"), Thousand()); }
    zvtest::TempDir dir;
};

TEST_F(ToolEndToEnd, JsonOfTheThousandPointSet)
{
    const TRun r = Tool(dir, "--frequency --tau0 1 --json --dev oadev,mtie --taus 1,3 nbs.txt");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // The published OADEV at tau 1 s, its limits (Stable32), then MTIE without them.
    EXPECT_TRUE(StartsWith(
        r.Out, "[\n{\"deviation\": \"oadev\", \"tau0\": 1, \"points\": 1001, \"gaps\": 0, \"rows\": [\n"
               "  {\"af\": 1, \"tau\": 1, \"n\": 999, \"alpha\": 0, \"min\": 0.2851"));
    EXPECT_NE(r.Out.find("\"sigma\": 0.29223"), std::string::npos) << r.Out;
    EXPECT_NE(
        r.Out.find(
            "{\"deviation\": \"mtie\", \"tau0\": 1, \"points\": 1001, \"gaps\": 0, \"rows\": [\n"
            "  {\"af\": 1, \"tau\": 1, \"n\": 1000, \"alpha\": null, \"min\": null, \"sigma\": 0.99574"),
        std::string::npos)
        << r.Out;
    EXPECT_EQ(r.Out.substr(r.Out.size() - 7), "}\n]}\n]\n");
}

TEST_F(ToolEndToEnd, TableAndCsv)
{
    const TRun table = Tool(dir, "--frequency nbs.txt");
    EXPECT_EQ(table.Status, 0);
    EXPECT_NE(
        table.Out.find("         1  1.0000e+00        999      0  2.8515e-01  2.9223e-01  2.9987e-01\n"),
        std::string::npos)
        << table.Out;
    EXPECT_EQ(table.Err, "zvam_stability: tau0 1 s assumed; give the spacing with --tau0\n");
    const TRun csv = Tool(dir, "--frequency --tau0=1 --csv --dev adev nbs.txt");
    EXPECT_EQ(csv.Status, 0);
    EXPECT_TRUE(StartsWith(csv.Out, "deviation,af,tau,n,alpha,min,sigma,max\nadev,1,1,999,0,0.2851"));
}

// Each bad input: exit status 2, a message that says what and where, and
// nothing on standard output that could pass for a whole result.
TEST_F(ToolEndToEnd, BadInputEndsWithStatusTwoAndSaysWhy)
{
    zvtest::WriteFile(dir.File("bad.txt"), "1e-9\n2e-9\n3e-9 # fine\n4,0e-9\n");
    zvtest::WriteFile(dir.File("short.txt"), "1e-9\n2e-9\n");
    // A plain file is plain whatever its name.
    zvtest::WriteFile(dir.File("my_Phase.txt"), "1e-9\n2e-9\nx\n");
    // A decimal comma whose integer part grows reads as time tag and value.
    zvtest::WriteFile(dir.File("comma.txt"), "5,402\n7,274\n8,113\n10,061\n11,5\n");
    // Differences of values near the largest double overflow.
    zvtest::WriteFile(dir.File("huge.txt"), "1e-9\n1e308\n-1e308\n2e-9\n1e308\n");
    const struct {
        std::string Args;
        std::string Message;
    } cases[] = {
        {"missing.txt", "zvam_stability: missing.txt: cannot read: No such file or directory\n"},
        {"bad.txt", "zvam_stability: bad.txt:4: two columns where the file began with one: \"4,0e-9\"\n"},
        {"--tau0 0 nbs.txt", "zvam_stability: --tau0: tau0 must be positive (seconds) (see --help)\n"},
        {"--channel 3 nbs.txt",
         "zvam_stability: --channel applies to the program's logs; nbs.txt is a plain series\n"},
        {"short.txt", "zvam_stability: short.txt: 2 phase points are too few for any deviation\n"},
        {"my_Phase.txt", "zvam_stability: my_Phase.txt:3: not a number: \"x\"\n"},
        {"--json --csv nbs.txt", "zvam_stability: --json and --csv exclude each other (see --help)\n"},
        {"--hat 1,2 --stats nbs.txt",
         "zvam_stability: --hat takes the records as they are: no --stats, --remove, "
         "--outliers, --from, --to or --alpha (see --help)\n"},
        {"comma.txt", "zvam_stability: comma.txt:1: a decimal comma? \"5,402\" reads as time tag and value; "
                      "write the number with a decimal point, or separate time tag and value by blanks or "
                      "\";\": \"5,402\"\n"},
        {"--tau0 1 huge.txt", "zvam_stability: oadev at AF 1: the result overflows double precision; are the "
                              "values and tau0 in seconds (phase) or fractional frequency?\n"},
        {"--frequency --tau0 1e300 nbs.txt",
         "zvam_stability: oadev at AF 1: the result overflows double precision; are the values and tau0 in "
         "seconds (phase) or fractional frequency?\n"},
    };
    for (const auto& c : cases) {
        const TRun r = Tool(dir, c.Args);
        EXPECT_EQ(r.Status, 2) << c.Args;
        EXPECT_EQ(r.Out, "") << c.Args;
        EXPECT_EQ(r.Err, c.Message) << c.Args;
    }
}

// Missing points at the ends only shorten the record; a UTF-8 byte-order
// mark before the first value is skipped.
TEST_F(ToolEndToEnd, MissingEndsAndAByteOrderMark)
{
    std::string body = Thousand();
    zvtest::WriteFile(dir.File("ends.txt"), "nan\nnan\n" + body + "nan\n");
    zvtest::WriteFile(dir.File("bom.txt"), "\xEF\xBB\xBF" + body);
    for (const char* file : {"ends.txt", "bom.txt"}) {
        const TRun r = Tool(dir, std::string("--frequency --tau0 1 --json --taus 1 ") + file);
        EXPECT_EQ(r.Status, 0) << file << ": " << r.Err;
        EXPECT_TRUE(StartsWith(r.Out, "[\n{\"deviation\": \"oadev\", \"tau0\": 1, \"points\": 1001, "
                                      "\"gaps\": 0, \"rows\": [\n  {\"af\": 1, \"tau\": 1, \"n\": 999,"))
            << file;
    }
}

// Frequencies in Hz of a 10 MHz oscillator with --nominal: the same table as
// the fractional frequencies they stand for. Without it, the large mean is
// taken off before the phase is summed, and the deviations keep their digits.
TEST_F(ToolEndToEnd, FrequenciesInHz)
{
    std::string hz;
    int64_t n = 1234567890;
    for (int i = 0; i < 1000; ++i) {
        char buf[40];
        const double f = 1e7 + 1e-2 * (static_cast<double>(n) / 2147483647.0);
        hz.append(buf, std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, 17).ptr);
        hz += '\n';
        n = (16807 * n) % 2147483647;
    }
    zvtest::WriteFile(dir.File("hz.txt"), hz);
    const TRun given = Tool(dir, "--frequency --tau0 1 --nominal 1e7 --csv --taus 1 hz.txt");
    EXPECT_EQ(given.Status, 0) << given.Err;
    EXPECT_TRUE(StartsWith(given.Out, "deviation,af,tau,n,alpha,min,sigma,max\noadev,1,1,999,0,2.851"))
        << given.Out;
    EXPECT_NE(given.Out.find(",2.9223"), std::string::npos) << given.Out;
    const TRun bare = Tool(dir, "--frequency --tau0 1 --csv --taus 1 hz.txt");
    EXPECT_EQ(bare.Status, 0) << bare.Err;
    EXPECT_NE(bare.Out.find(",0.0029223"), std::string::npos) << bare.Out;
    EXPECT_NE(bare.Err.find("the mean is removed"), std::string::npos) << bare.Err;
}

// --stats and the preparation options print what they did before the
// results: lines in the table, comment lines in CSV, "data" in JSON.
TEST_F(ToolEndToEnd, StatisticsAndPreparationAreReported)
{
    const TRun json = Tool(dir, "--frequency --tau0 1 --json --taus 1 --stats --from 2 --to 1000 nbs.txt");
    EXPECT_EQ(json.Status, 0) << json.Err;
    EXPECT_TRUE(StartsWith(json.Out, "[\n{\"deviation\": \"oadev\", \"data\": {\"first\": 2, \"last\": 1000, "
                                     "\"points\": 999, \"gaps\": 0, \"mean_frequency\": 0.48968"))
        << json.Out;
    const TRun csv = Tool(dir, "--frequency --tau0 1 --csv --taus 1 --remove freq nbs.txt");
    EXPECT_EQ(csv.Status, 0) << csv.Err;
    EXPECT_NE(csv.Out.find("# Removed: frequency offset 4.8977e-01 (fractional frequency)\n"),
              std::string::npos)
        << csv.Out;
    // OADEV does not see a frequency offset.
    EXPECT_NE(csv.Out.find("\noadev,1,1,999,0,0.2851"), std::string::npos) << csv.Out;
    const TRun bad = Tool(dir, "--remove drift:linear nbs.txt");
    EXPECT_EQ(bad.Status, 2);
    EXPECT_EQ(bad.Err,
              "zvam_stability: --remove drift:linear is a model of frequency records; for phase give "
              "--remove drift (see --help)\n");
}

// An averaging factor asked for that the data cannot give: the other rows
// are printed, the note says which is missing, and the status says so too.
TEST_F(ToolEndToEnd, TooFewPointsForATauLeavesItsRowOutWithANote)
{
    const TRun r = Tool(dir, "--frequency --tau0 1 --json --taus 1,251 nbs.txt");
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Out.find("{\"af\": 1,"), std::string::npos);
    EXPECT_EQ(r.Out.find("{\"af\": 251,"), std::string::npos);
    EXPECT_EQ(r.Err, "zvam_stability: oadev: AF 251 left out: the largest for 1001 points is 250\n");
}

// A phase log written by the data object across midnight, channel 2 of 2,
// two reports lost: the gap is counted and the time stamps give tau0.
TEST_F(ToolEndToEnd, ProgramLogsJoinedInOrder)
{
    using namespace std::chrono_literals;
    readertest::TLogRun run(readertest::LocalTime(2017, 12, 7, 23, 59, 0));
    const readertest::TPicoPeriods step =
        static_cast<readertest::TPicoPeriods>(10'000'000'000'000) * 1'000'000;
    for (int i = 0; i < 120; ++i) {
        if (i != 70 && i != 71) {
            const auto p = static_cast<readertest::TPicoPeriods>(i) * step + (i % 7) * 1'000'000;
            run.Report("0900",
                       {readertest::PhaseText(p + 5), readertest::PhaseText(p + 999'000'000'000'000)});
        }
        run.Advance(1s);
    }
    const auto files = run.Files(0);
    ASSERT_EQ(files.size(), 2u);
    const TRun r = Tool(dir, "--json --channel 2 '" + files[0] + "' '" + files[1] + "'");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(
        StartsWith(r.Out, "[\n{\"deviation\": \"oadev\", \"tau0\": 1, \"points\": 120, \"gaps\": 1,"));
    EXPECT_NE(r.Err.find("tau0 1 s from the log's time stamps"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("nominal frequency 10000000.000001 Hz, the first frequency of the log"),
              std::string::npos)
        << r.Err;

    // A range by the logs' time stamps, across the midnight between the files:
    // 00:00:10 is the first such time after the start (point 71; 71 and 72
    // are missing, so the range starts at 73).
    const TRun range = Tool(dir, "--json --stats --channel 2 --from 000010 --to '171208 000050' '" +
                                     files[0] + "' '" + files[1] + "'");
    EXPECT_EQ(range.Status, 0) << range.Err;
    EXPECT_NE(range.Out.find("\"data\": {\"first\": 73, \"last\": 111, \"points\": 39, \"gaps\": 0,"),
              std::string::npos)
        << range.Out;
    const TRun outside = Tool(dir, "--channel 2 --to '171209 000000' '" + files[0] + "' '" + files[1] + "'");
    EXPECT_EQ(outside.Status, 2);
    EXPECT_EQ(outside.Err,
              "zvam_stability: --to \"171209 000000\" lies outside the record (points 1 to 120)\n");

    const TRun frequency = Tool(dir, "--frequency --channel 2 '" + files[0] + "'");
    EXPECT_EQ(frequency.Status, 2);
    EXPECT_NE(frequency.Err.find("--frequency: " + files[0] + " is a phase log"), std::string::npos)
        << frequency.Err;

    const TRun missing = Tool(dir, "--channel 5 '" + files[0] + "'");
    EXPECT_EQ(missing.Status, 2);
    EXPECT_NE(missing.Err.find("the log has channels 1 to 2; there is no channel 5"), std::string::npos)
        << missing.Err;
}

// A field ("sigma", "min", "max") of one source at one averaging factor in
// the --hat --json output.
double HatValue(const std::string& json, const std::string& deviation, const std::string& source, int af,
                const std::string& field = "sigma")
{
    const size_t object = json.find("{\"deviation\": \"" + deviation + "\", \"source\": \"" + source + "\"");
    const size_t row = json.find("{\"af\": " + std::to_string(af) + ",", object);
    const size_t at = json.find("\"" + field + "\": ", row);
    if (object == std::string::npos || row == std::string::npos || at == std::string::npos)
        return -1;
    double v = -1;
    std::from_chars(json.data() + at + field.size() + 4, json.data() + json.size(), v);
    return v;
}

// White phase noise of known level for three sources and their common
// reference, written as each source against the reference: the hat finds
// every level, the reference's too (OADEV at tau0 = sqrt(3) sigma_x / tau0).
TEST_F(ToolEndToEnd, HatOfAPlainFileFindsEachSourcesLevel)
{
    const double levels[] = {1e-9, 2e-9, 4e-9}, reference = 2e-9;
    std::mt19937_64 random(7);
    std::normal_distribution<double> normal;
    std::string text = "# sources 1 to 3 against one reference; column 4 is not asked for\n";
    char buf[40];
    for (int i = 0; i < 20000; ++i) {
        const double r = reference * normal(random);
        for (const double level : levels) {
            text.append(buf, std::to_chars(buf, buf + sizeof buf, level * normal(random) - r).ptr);
            text += ' ';
        }
        text += "0\n";
    }
    zvtest::WriteFile(dir.File("hat.txt"), text);
    const TRun r = Tool(dir, "--hat 3,1,2 --dev oadev,mdev --taus 1,4 --cf 0.95 --json hat.txt");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "zvam_stability: tau0 1 s assumed; give the spacing with --tau0\n");
    const std::pair<std::string, double> sources[] = {
        {"reference", reference}, {"column 1", levels[0]}, {"column 2", levels[1]}, {"column 3", levels[2]}};
    for (const auto& [name, level] : sources)
        for (const int af : {1, 4}) {
            const double expected = std::sqrt(3.0) * level / af;
            EXPECT_LE(HatValue(r.Out, "oadev-hat", name, af, "min"), expected) << name << " AF " << af;
            EXPECT_GE(HatValue(r.Out, "oadev-hat", name, af, "max"), expected) << name << " AF " << af;
            EXPECT_NEAR(HatValue(r.Out, "oadev-hat", name, af) / expected, 1.0, 0.1) << name << " AF " << af;
            EXPECT_GT(HatValue(r.Out, "mdev-hat", name, af), 0) << name;
        }

    const TRun csv = Tool(dir, "--hat 1,2 --tau0 2 --csv --taus 1 hat.txt");
    EXPECT_EQ(csv.Status, 0) << csv.Err;
    EXPECT_TRUE(StartsWith(csv.Out, "deviation,source,af,tau,n,min,sigma,max,variance\n"
                                    "oadev-hat,reference,1,2,19998,"));
    if (std::filesystem::exists(zvtest::BuildDir() + "/lib/libzvam_stability_plot.so")) {
        const TRun plot = Tool(dir, "--hat 1,2,3 --plot hat.png hat.txt");
        EXPECT_EQ(plot.Status, 0) << plot.Err;
        EXPECT_EQ(zvtest::ReadFile(dir.File("hat.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
}

// Channels of the program's phase log: each against the counter's time
// base, which is a source of its own.
TEST_F(ToolEndToEnd, HatOfLogChannelsIncludesTheTimeBase)
{
    using namespace std::chrono_literals;
    readertest::TLogRun run(readertest::LocalTime(2018, 5, 6, 12, 0, 0));
    const readertest::TPicoPeriods step =
        static_cast<readertest::TPicoPeriods>(10'000'000) * 1'000'000'000'000;
    std::mt19937_64 random(3);
    std::uniform_int_distribution<int64_t> jitter(0, 1'000'000'000);
    for (int i = 0; i < 300; ++i) {
        const auto p = static_cast<readertest::TPicoPeriods>(i) * step;
        run.Report("0900",
                   {readertest::PhaseText(p + jitter(random)), readertest::PhaseText(p + 7 * jitter(random)),
                    readertest::PhaseText(p + 3 * jitter(random))});
        run.Advance(1s);
    }
    const std::string log = run.Files(0).front();
    const TRun r = Tool(dir, "--hat 1,2,3 --json '" + log + "'");
    ASSERT_EQ(r.Status, 0) << r.Err;
    // Notes every channel shares are told once; the others name their channel.
    EXPECT_NE(r.Err.find("zvam_stability: tau0 1 s from the log's time stamps"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("zvam_stability: channel 2: nominal frequency "), std::string::npos) << r.Err;
    EXPECT_TRUE(StartsWith(r.Out, "[\n{\"deviation\": \"oadev-hat\", \"source\": \"time base\", \"tau0\": 1, "
                                  "\"points\": 300, \"gaps\": 0, \"rows\": [\n"));
    // Channel 2 jitters seven times as much as channel 1, channel 3 three times.
    const double one = HatValue(r.Out, "oadev-hat", "channel 1", 1);
    EXPECT_NEAR(HatValue(r.Out, "oadev-hat", "channel 2", 1) / one, 7.0, 1.5) << r.Out;
    EXPECT_NEAR(HatValue(r.Out, "oadev-hat", "channel 3", 1) / one, 3.0, 0.7) << r.Out;

    const TRun missing = Tool(dir, "--hat 1,4 '" + log + "'");
    EXPECT_EQ(missing.Status, 2);
    EXPECT_NE(missing.Err.find("there is no channel 4"), std::string::npos) << missing.Err;
}

TEST_F(ToolEndToEnd, HatRefusesWhatItCannotEstimate)
{
    zvtest::WriteFile(dir.File("cols.txt"), "1e-9 2e-9\n2e-9, 3e-9\n3e-9\n");
    const struct {
        std::string Args;
        std::string Message;
    } cases[] = {
        {"--hat 1 cols.txt", "--hat: at least two sources (with the reference, three) (see --help)"},
        {"--hat 1,2 --dev hdev cols.txt",
         "--hat: the N-cornered hat takes oadev, mdev and tdev, not hdev (see --help)"},
        {"--hat 1,1 cols.txt", "--hat: source 1 is named twice (see --help)"},
        {"--hat 1,2 cols.txt", "cols.txt:3: 1 column where the first line had 2: \"3e-9\""},
        {"--hat 1,3 cols.txt", "cols.txt:1: the line has 2 columns, column 3 was asked for: \"1e-9 2e-9\""},
        {"--hat 1,2 --channel 1 cols.txt",
         "--hat names the channels; --channel does not go with it (see --help)"},
    };
    for (const auto& c : cases) {
        const TRun r = Tool(dir, c.Args);
        EXPECT_EQ(r.Status, 2) << c.Args;
        EXPECT_EQ(r.Out, "") << c.Args;
        EXPECT_EQ(r.Err, "zvam_stability: " + c.Message + "\n") << c.Args;
    }
}

TEST_F(ToolEndToEnd, PlotAndHelp)
{
    const TRun help = Tool(dir, "--help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(StartsWith(help.Out, "usage: zvam_stability [options] FILE..."));
    if (!std::filesystem::exists(zvtest::BuildDir() + "/lib/libzvam_stability_plot.so"))
        GTEST_SKIP() << "built without the windows: no plots";
    const TRun r = Tool(dir, "--frequency --tau0 1 --dev oadev,mdev --plot p.png nbs.txt");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(zvtest::ReadFile(dir.File("p.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    const TRun svg = Tool(dir, "--frequency --tau0 1 --plot p.svg nbs.txt");
    EXPECT_EQ(svg.Status, 0) << svg.Err;
    EXPECT_NE(zvtest::ReadFile(dir.File("p.svg")).find("<svg"), std::string::npos);
}

} // namespace
