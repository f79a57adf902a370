// The command line of zvam_stability.

#include "analysis/StabilityInputError.h"
#include "analysis/StabilityToolOptions.h"

#include <gtest/gtest.h>

namespace {

TStabilityToolOptions Parse(std::vector<std::string_view> args)
{
    return ParseStabilityToolOptions(args);
}

TEST(ToolOptions, DefaultsAndEveryOption)
{
    // With only a file named, the defaults come back: OADEV alone, octave-spaced taus, a
    // confidence factor of 0.683 and the table form. The lone word is taken as a file.
    const auto d = Parse({"a.txt"});
    EXPECT_EQ(d.Deviations, std::vector<TDeviation>{TDeviation::Oadev});
    EXPECT_EQ(d.Taus.Spacing, TTauSpacing::Octave);
    EXPECT_EQ(d.Cf, 0.683);
    EXPECT_EQ(d.Output, TStabilityOutput::Table);
    EXPECT_EQ(d.Files, std::vector<std::string>{"a.txt"});

    // Both the "--opt value" and "--opt=value" forms are mixed here. "-" is kept as a file name,
    // and after "--" even a word that starts with dashes is a file.
    const auto o = Parse({"--dev", "mdev,adev,mtie,mdev", "--taus=10,1,4,4", "--cf", "0.95", "--json",
                          "--plot", "p.SVG", "--frequency", "--channel=12", "--nominal", "10e6", "--tau0",
                          "0.001", "a.txt", "-", "--", "--odd-name.txt"});
    // The --dev list keeps the order of first mention and drops the repeat: "mdev,adev,mtie,mdev"
    // gives Mdev, Adev, Mtie.
    EXPECT_EQ(o.Deviations, (std::vector<TDeviation>{TDeviation::Mdev, TDeviation::Adev, TDeviation::Mtie}));
    EXPECT_EQ(o.Taus.Spacing, TTauSpacing::List);
    // Unlike --dev, the tau list comes back sorted and without duplicates: "10,1,4,4" gives 1, 4,
    // 10.
    EXPECT_EQ(o.Taus.Factors, (std::vector<int64_t>{1, 4, 10}));
    EXPECT_EQ(o.Cf, 0.95);
    EXPECT_EQ(o.Output, TStabilityOutput::Json);
    // "p.SVG" passes, so the .png/.svg suffix check ignores case.
    EXPECT_EQ(o.PlotFile, "p.SVG");
    EXPECT_TRUE(o.Frequency);
    EXPECT_EQ(o.Channel, 12);
    EXPECT_EQ(o.Nominal, 10e6);
    EXPECT_EQ(o.Tau0, 0.001);
    EXPECT_EQ(o.Files, (std::vector<std::string>{"a.txt", "-", "--odd-name.txt"}));

    EXPECT_EQ(Parse({"--taus", "decade", "--csv", "x"}).Taus.Spacing, TTauSpacing::Decade);
    EXPECT_EQ(Parse({"--taus", "all", "x"}).Taus.Spacing, TTauSpacing::All);
    EXPECT_EQ(Parse({"--csv", "x"}).Output, TStabilityOutput::Csv);
    // --help parses without error even though no file is named, while the first bad case shows
    // that an empty command line is refused.
    EXPECT_TRUE(Parse({"--help"}).Help);
}

TEST(ToolOptions, BadOptionsSayWhat)
{
    const struct {
        std::vector<std::string_view> Args;
        std::string Message;
    } cases[] = {
        {{}, "no input file"},
        {{"--dev", "adev,foo", "x"}, "--dev: unknown deviation \"foo\""},
        {{"--taus", "1,0", "x"}, "--taus: averaging factor 0 is not positive"},
        {{"--taus", "octaves", "x"}, "--taus: \"octaves\" is not a whole number"},
        {{"--cf", "1", "x"}, "--cf: the confidence factor must lie between 0 and 1"},
        {{"--cf", "0,683", "x"}, "--cf: \"0,683\" is not a number"},
        {{"--tau0", "0", "x"}, "--tau0: tau0 must be positive"},
        {{"--tau0", "-1", "x"}, "--tau0: tau0 must be positive"},
        {{"--nominal", "nan", "x"}, "--nominal: \"nan\" is not a number"},
        {{"--channel", "25", "x"}, "--channel: channels are 1 to 24"},
        {{"--plot", "p.pdf", "x"}, "--plot: the file must end in .png or .svg"},
        {{"--json", "--csv", "x"}, "--json and --csv exclude each other"},
        {{"--tau0"}, "--tau0 needs a value"},
        {{"--json=1", "x"}, "--json takes no value"},
        {{"--bogus", "x"}, "unknown option --bogus"},
        {{"-x", "x"}, "unknown option -x"},
    };
    for (const auto& c : cases) {
        // A case that wrongly parses leaves "no error" here, so it fails on the message compare
        // instead of escaping the loop.
        std::string message = "no error";
        try {
            Parse(c.Args);
        } catch (const EStabilityInput& e) {
            message = e.what();
        }
        // Only the start of the message is compared, so the parser may add more text after the
        // part asserted here.
        EXPECT_EQ(message.substr(0, c.Message.size()), c.Message);
    }
}

} // namespace
