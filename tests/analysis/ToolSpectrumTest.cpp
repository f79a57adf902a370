// zvam_stability --psd: a record of known level through the tool's options,
// reader and formats (the JSON form, the units, L(f) at a 10 MHz carrier),
// the program's own logs of the simulated counter, and the plot.

#include "ReaderLogFixture.h"
#include "SimulatedRecording.h"
#include "analysis/StabilityInputError.h"
#include "analysis/StabilityTool.h"
#include "analysis/StabilityToolOptions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <numbers>
#include <random>
#include <sys/wait.h>

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

// The argument string is split on single spaces, so two spaces in a row make an empty word. The
// options are parsed and the tool is run in this process, not as a child.
TStabilityToolRun RunTool(const std::string& args)
{
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < args.size()) {
        const size_t space = args.find(' ', pos);
        words.push_back(args.substr(pos, space == std::string::npos ? std::string::npos : space - pos));
        pos = space == std::string::npos ? args.size() : space + 1;
    }
    // The views point into words, which lives until the return, so they stay valid through both
    // parsing and the run.
    const std::vector<std::string_view> views(words.begin(), words.end());
    return RunStabilityTool(ParseStabilityToolOptions(views));
}

// Every number of a JSON key, in order ("null" as NaN).
std::vector<double> Values(const std::string& json, const std::string& key)
{
    std::vector<double> v;
    const std::string tag = "\"" + key + "\": ";
    // The next search starts one character on, so each occurrence is read once, in order.
    for (size_t at = json.find(tag); at != std::string::npos; at = json.find(tag, at + 1)) {
        double d = std::nan("");
        std::from_chars(json.data() + at + tag.size(), json.data() + json.size(), d);
        v.push_back(d);
    }
    return v;
}

class ToolSpectrum : public ::testing::Test {
protected:
    // White phase noise of 1 ps at 1 ms: S_x = 2 sigma^2 tau0 = 2e-27 s^2/Hz.
    ToolSpectrum()
    {
        // The fixed seed gives the same record on every run, so the measured levels and the yes/no
        // verdicts are repeatable.
        std::mt19937_64 random(4);
        std::normal_distribution<double> normal(0.0, Sigma);
        std::string text;
        for (int i = 0; i < Points; ++i) {
            char buf[40];
            // to_chars writes the shortest text that reads back exactly. Forty characters hold any
            // double.
            text.append(buf, std::to_chars(buf, buf + sizeof buf, normal(random)).ptr);
            text += '\n';
        }
        file = dir.File("white.txt");
        zvtest::WriteFile(file, text);
    }
    static constexpr double Sigma = 1e-12, Tau0 = 1e-3;
    static constexpr int Points = 1 << 15;
    zvtest::TempDir dir;
    std::string file;
};

TEST_F(ToolSpectrum, JsonHoldsTheLevelsInTheirUnits)
{
    const TStabilityToolRun run = RunTool("--psd --json --tau0 0.001 --carrier 1e7 " + file);
    // The 32768 points and the 7 averages are the same figures that the table header reports with
    // its 8192-point segments.
    const std::string start =
        "[\n{\"spectrum\": \"psd\", \"tau0\": 0.001, \"points\": 32768, \"averages\": 7, "
        "\"rows\": [\n  {\"f\": ";
    EXPECT_EQ(run.Output.substr(0, start.size()), start) << run.Output.substr(0, 200);
    // The h coefficients follow the rows as an object keyed by exponent, with "-2" first, and
    // close the spectrum object, hence the "}}" ending.
    EXPECT_NE(run.Output.find("], \"h\": {\"-2\": "), std::string::npos);
    EXPECT_EQ(run.Output.substr(run.Output.size() - 5), "}}\n]\n");
    const std::vector<double> f = Values(run.Output, "f"), sx = Values(run.Output, "sx"),
                              sy = Values(run.Output, "sy"), sphi = Values(run.Output, "sphi"),
                              lf = Values(run.Output, "lf"), n = Values(run.Output, "n");
    ASSERT_GT(f.size(), 20u);
    ASSERT_EQ(lf.size(), f.size());
    // S_x = 2 · (1e-12)^2 · 1e-3 = 2e-27 s^2/Hz.
    const double expectedSx = 2.0 * Sigma * Sigma * Tau0;
    // L(f) at 10 MHz: 10 log10((2 pi 1e7)^2 S_x / 2) = -114.0 dBc/Hz.
    const double expectedLf = 10.0 * std::log10(TwoPi * TwoPi * 1e14 * expectedSx / 2.0);
    double meanLf = 0.0;
    for (size_t i = 0; i < f.size(); ++i) {
        // Each row must satisfy S_y = (2 pi f)^2 S_x to within 5 percent.
        EXPECT_NEAR(sy[i] / (TwoPi * TwoPi * f[i] * f[i] * sx[i]), 1.0, 0.05);
        // S_phi = (2 pi nu0)^2 S_x with nu0 = 1e7, which holds to rounding.
        EXPECT_NEAR(sphi[i] / (TwoPi * TwoPi * 1e14 * sx[i]), 1.0, 1e-12);
        // L(f) is S_phi / 2 in decibels.
        EXPECT_NEAR(lf[i], 10.0 * std::log10(sphi[i] / 2.0), 1e-9);
        EXPECT_GE(n[i], 7);
        // The mean is weighted by each row's n, so rows that pool more estimates count more. A
        // single row scatters too far for the 0.5 dB check.
        meanLf += lf[i] * n[i];
    }
    double total = 0.0;
    for (const double v : n)
        total += v;
    EXPECT_NEAR(meanLf / total, expectedLf, 0.5);
    // The first frequency is 2 / (8192 · 0.001 s) ≈ 0.244 Hz, twice the resolution of an
    // 8192-point segment. The last lies below the 500 Hz Nyquist frequency.
    EXPECT_NEAR(f.front(), 2.0 / (8192 * Tau0), 1e-9);
    EXPECT_LT(f.back(), 0.5 / Tau0);

    // Without a carrier there is no S_phi and no L(f).
    const TStabilityToolRun bare = RunTool("--psd --json --tau0 0.001 " + file);
    for (const double v : Values(bare.Output, "lf"))
        EXPECT_TRUE(std::isnan(v));
    // Without a carrier, both sphi and lf are written as null rather than being left out.
    EXPECT_NE(bare.Output.find("\"sphi\": null, \"lf\": null"), std::string::npos);
}

TEST_F(ToolSpectrum, TableAndCsvShowTheFitBesideTheOadev)
{
    const TStabilityToolRun table = RunTool("--psd --tau0 0.001 --carrier 1e7 " + file);
    EXPECT_NE(table.Output.find("Phase noise: tau0 0.001 s, 32768 points, 0 gaps, segments of 8192 points, "
                                "7 averages, carrier 1e+07 Hz, Cf 0.683"),
              std::string::npos)
        << table.Output.substr(0, 300);
    EXPECT_NE(table.Output.find("L(f) (dBc/Hz)"), std::string::npos);
    EXPECT_NE(table.Output.find("ADEV implied by the fit beside the measured OADEV"), std::string::npos);
    // White PM: the fit's ADEV and the OADEV agree at every tau.
    EXPECT_NE(table.Output.find(" yes\n"), std::string::npos) << table.Output;
    EXPECT_EQ(table.Output.find(" no\n"), std::string::npos) << table.Output;

    const TStabilityToolRun csv = RunTool("--psd --csv --tau0 0.001 " + file);
    // The header is 31 characters long, including its newline.
    EXPECT_EQ(csv.Output.substr(0, 31), "f,sx,sy,sphi,lf,n,dof,low,high\n");
    // No carrier: the sphi and lf fields stay empty.
    const size_t line = csv.Output.find('\n') + 1;
    const std::string row = csv.Output.substr(line, csv.Output.find('\n', line) - line);
    EXPECT_NE(row.find(",,,"), std::string::npos) << row;
}

TEST_F(ToolSpectrum, BadOptionsAreRefusedWithAReason)
{
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"--psd --dev adev", "--dev does not go with it"},
        {"--psd --hat 1,2", "--hat does not go with it"},
        {"--carrier 1e7", "--carrier applies to --psd"},
        {"--psd --segment 7", "--segment: an even number"},
        {"--psd --carrier -5", "--carrier: the carrier frequency must be positive"},
        {"--psd --segment 65536 --tau0 0.001", "--segment 65536: the record has only 32768 points"},
    };
    for (const auto& c : cases) {
        try {
            // The valid record is always appended, so only the options are at fault. In the last
            // case 65536 exceeds its 32768 points.
            RunTool(std::string(c.args) + " " + file);
            ADD_FAILURE() << c.args << ": accepted";
        } catch (const EStabilityInput& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.args << ": " << e.what();
        }
    }
}

TEST_F(ToolSpectrum, ProgramLogOfTheSimulatedCounterGivesTheConfiguredLevel)
{
    // White FM of ADEV(1 s) = 1e-11 at 100 ms gates, through the program's
    // data object into its phase log; the log's nominal frequency is the carrier.
    using namespace std::chrono_literals;
    readertest::TLogRun log(readertest::LocalTime(2019, 3, 4, 10, 0, 0));
    constexpr double Level = 1e-11, Tau0 = 0.1;
    // Each report is split at its first ';'. The header word goes one way, and the next 26
    // characters are passed as the one channel's value.
    simtest::RecordTimeError("gate=6 seed=9 wfm=1e-11", 100, 1 << 14, [&](std::string_view report) {
        // "0g00;phase": the header word and the one channel's value.
        const size_t semi = report.find(';');
        log.Report(std::string(report.substr(0, semi)), {std::string(report.substr(semi + 1, 26))});
        // The clock advances 100 ms per report, so the log's stamps match the expected tau0 of 0.1
        // s.
        log.Advance(100ms);
    });
    const std::vector<std::string> files = log.Files(0);
    ASSERT_FALSE(files.empty());
    // No --tau0 or --carrier is given, so both must come from the log itself.
    const TStabilityToolRun run = RunTool("--psd --json " + files.front());
    ASSERT_TRUE(run.Spectrum);
    EXPECT_EQ(run.Spectrum->Tau0, Tau0);
    EXPECT_NEAR(run.Spectrum->Carrier, 1e7, 1.0);
    // White FM: h0 = 2 ADEV(1 s)^2.
    EXPECT_NEAR(run.Spectrum->H[2] / (2.0 * Level * Level), 1.0, 0.1);
    // L(f) = 10 log10((nu0 / f)^2 h0 / 2) at every row, within a few dB.
    for (const TSpectrumRow& r : run.Spectrum->Rows) {
        // Only rows below 0.05 / 0.1 s = 0.5 Hz are checked, well under the 5 Hz Nyquist
        // frequency.
        if (r.F < 0.05 / Tau0) {
            // With nu0^2 = 1e14 and h0 / 2 = Level^2, L(f) = 10 log10(1e14 / f^2 · Level^2),
            // checked to within 3 dB.
            EXPECT_NEAR(*r.Lf, 10.0 * std::log10(1e14 / (r.F * r.F) * Level * Level), 3.0) << "f " << r.F;
        }
    }
}

TEST_F(ToolSpectrum, PlotOfLf)
{
    // The built binary runs as its own process, since the plot comes from a separate plotting
    // library.
    const std::string tool = zvtest::BuildDir() + "/bin/zvam_stability";
    if (!std::filesystem::exists(zvtest::BuildDir() + "/lib/libzvam_stability_plot.so"))
        GTEST_SKIP() << "built without the windows: no plots";
    const std::string png = dir.File("lf.png");
    // Every path is single-quoted for the shell. Standard output is discarded, and standard error
    // goes to err.txt so a failure can show it.
    const std::string command = "'" + tool + "' --psd --carrier 1e7 --tau0 0.001 --plot '" + png + "' '" +
                                file + "' >/dev/null 2>'" + dir.File("err.txt") + "'";
    const int raw = std::system(command.c_str());
    // WIFEXITED is false when the tool dies by a signal, so the exit status is read only after a
    // normal exit.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << zvtest::ReadFile(dir.File("err.txt"));
    // A file over 5000 bytes indicates that an image was drawn, not merely created.
    EXPECT_GT(std::filesystem::file_size(png), 5000u);
}

} // namespace
