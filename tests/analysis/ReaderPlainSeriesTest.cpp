// Plain phase and frequency files: one column or time tag and value,
// comments, nan gaps, and clear messages for lines that do not parse.

#include "analysis/PlainSeriesReader.h"
#include "analysis/StabilityInputError.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Marks a gap in the expected series. NaN never equals itself, so SameSeries tests it with isnan.
constexpr double N = std::numeric_limits<double>::quiet_NaN();

// NaN-aware equality of two series.
::testing::AssertionResult SameSeries(const std::vector<double>& a, const std::vector<double>& b)
{
    // A size mismatch is reported before any point, so the loop never reads past the shorter
    // series.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return ::testing::AssertionFailure() << "point " << i << ": " << a[i] << " and " << b[i];
    return ::testing::AssertionSuccess();
}

// In "time tags", the steps are 10, so tau0 is 10, and 120 to 150 adds two NaNs. Gaps counts runs
// of missing points, not points: "nan is a gap" has three NaNs in two runs.
TEST(PlainSeriesReader, ReadsTheForms)
{
    struct TCase {
        const char* Name;
        std::string Text;
        // 0.0 means no tau0 was given, so the reader takes it from time tags or a comment, or else
        // assumes 1 s.
        double Tau0Option;
        std::vector<double> Values;
        double Tau0;
        int64_t Gaps;
    } cases[] = {
        {"one column", "1e-9\n-2.5e-9\n+3.25E-9\n", 0.0, {1e-9, -2.5e-9, 3.25e-9}, 1.0, 0},
        {"comments, blanks, CR LF",
         "# phase, s\r\n\r\n  1.5 # first\r\n\t2.5\r\n# end",
         0.5,
         {1.5, 2.5},
         0.5,
         0},
        {"nan is a gap", "1\nnan\nNaN\n4\nnan\n6", 0.0, {1, N, N, 4, N, 6}, 1.0, 2},
        {"time tags", "100 1\n110 2\n120 3\n150 6\n160 7\n", 0.0, {1, 2, 3, N, N, 6, 7}, 10.0, 1},
        {"time tags, commas", "0.5,1e-12\n1.0,2e-12\n1.5;3e-12\n", 0.0, {1e-12, 2e-12, 3e-12}, 0.5, 0},
        {"time tags with a given tau0", "0 1\n2 2\n4 3\n", 1.0, {1, N, 2, N, 3}, 1.0, 2},
        {"no final line break", "0.125\n0.25", 0.0, {0.125, 0.25}, 1.0, 0},
        {"the program's export names its tau0",
         "# Channel 2\n# time error in seconds, one value per gate, nan for a gap; tau0 0.01 s\n1e-9\n2e-9\n",
         0.0,
         {1e-9, 2e-9},
         0.01,
         0},
        {"the option wins over the comment", "# tau0 0.01 s\n1\n2\n", 2.0, {1, 2}, 2.0, 0},
        {"tau0 only in the leading comments", "1\n# tau0 5 s\n2\n", 0.0, {1, 2}, 1.0, 0},
    };
    for (const auto& c : cases) {
        // The first option asks for frequency; JoinsFilesAndKeepsFrequency sets it and gets
        // Frequency back true.
        TPlainSeriesReader reader({false, c.Tau0Option});
        reader.Add(c.Text, "f.txt");
        const TSeriesData d = reader.Finish();
        EXPECT_TRUE(SameSeries(d.Values, c.Values)) << c.Name;
        EXPECT_EQ(d.Tau0, c.Tau0) << c.Name;
        EXPECT_EQ(d.Gaps, c.Gaps) << c.Name;
        EXPECT_FALSE(d.Frequency);
    }
}

// An unparseable tau0 in the comment, "zero", falls back to 1 s with a note, not an error.
TEST(PlainSeriesReader, SaysWhereItsTau0CameFrom)
{
    TPlainSeriesReader fromComment({false, 0.0});
    fromComment.Add("# tau0 0.01 s\n1\n2\n", "x.txt");
    EXPECT_EQ(fromComment.Finish().Notes, std::vector<std::string>{"tau0 0.01 s from the file's comment"});
    TPlainSeriesReader assumed({false, 0.0});
    assumed.Add("# tau0 zero s\n1\n2\n", "x.txt");
    EXPECT_EQ(assumed.Finish().Notes,
              std::vector<std::string>{"tau0 1 s assumed; give the spacing with --tau0"});
}

TEST(PlainSeriesReader, JoinsFilesAndKeepsFrequency)
{
    TPlainSeriesReader reader({true, 0.0});
    // Time tags carry on across files. b.txt jumps from tag 2 to 4, so tag 3 becomes one NaN and
    // one gap.
    reader.Add("0 1e-11\n1 2e-11\n", "a.txt");
    reader.Add("2 3e-11\n4 5e-11\n", "b.txt");
    const TSeriesData d = reader.Finish();
    EXPECT_TRUE(d.Frequency);
    EXPECT_TRUE(SameSeries(d.Values, {1e-11, 2e-11, 3e-11, N, 5e-11}));
    EXPECT_EQ(d.Gaps, 1);
}

// A locale with a decimal comma changes nothing: the files have ".".
TEST(PlainSeriesReader, IgnoresTheLocale)
{
    // The old locale name is copied into a std::string because the next setlocale call may
    // overwrite the text it returns.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale";
    TPlainSeriesReader reader({false, 0.0});
    reader.Add("1.5\n2.25\n", "f.txt");
    // The locale is restored right after Add, the call that reads the text, so later tests run in
    // the old locale.
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_TRUE(SameSeries(reader.Finish().Values, {1.5, 2.25}));
}

// In "1.2 3", the step is the double 1.2 - 1 = 0.19999999999999996. In the no-times cases, the
// step is given in units of the first step: tags 5, 7, 8 give 1 / 2 = 0.5, and 3.6 after a step of
// 1 gives 1.6.
TEST(PlainSeriesReader, BadLinesNameFileLineAndText)
{
    struct TCase {
        std::string Text;
        std::string Message;
    } cases[] = {
        {"1\n2\n3,5\n", "f.txt:3: two columns where the file began with one: \"3,5\""},
        {"1\n2\nx7\n", "f.txt:3: not a number: \"x7\""},
        {"1\n\n2.5.1\n", "f.txt:3: not a number: \"2.5.1\""},
        {"1\ninf\n", "f.txt:2: not a number: \"inf\""},
        {"0 1\n1 2\n1 3\n", "f.txt:3: the time tag does not increase (previous 1): \"1 3\""},
        {"0 1\n1 2\n2\n", "f.txt:3: one column where the file began with two (time tag, value): \"2\""},
        {"0 1 2\n", "f.txt:1: more than two columns: \"0 1 2\""},
        {"nan 1\n", "f.txt:1: the time tag is not a number: \"nan 1\""},
        {"1 x\n", "f.txt:1: the second column is not a number: \"1 x\""},
        {"0 1\n1 2\n1.2 3\n", "f.txt:3: the time tag is only 0.19999999999999996 s after the previous one"},
        // Numbers split at their decimal mark whose integer part grows unevenly: no times.
        {"5 402\n7 274\n8 911\n10 3\n11 7\n13 1\n", "f.txt:3: the time tags are no times: this step is 0.5"},
        {"0 1\n1 2\n2 3\n3.6 4\n", "f.txt:4: the time tags are no times: this step is 1.6"},
        {"# nothing\n", "f.txt: no values"},
    };
    for (const auto& c : cases) {
        std::string message = "no error";
        // Add and Finish both sit inside the try, so an error from either is caught. Without one,
        // "no error" stays and fails the comparison.
        try {
            TPlainSeriesReader reader({false, 0.0});
            reader.Add(c.Text, "f.txt");
            reader.Finish();
        } catch (const EStabilityInput& e) {
            message = e.what();
        }
        // Only the prefix is compared, so each expected message may be shortened to the part that
        // matters.
        EXPECT_EQ(message.substr(0, c.Message.size()), c.Message);
    }
}

// A large file is read in two pieces at once: the values join in order, and
// a problem anywhere, at the cut too, names its line in the whole file.
TEST(PlainSeriesReader, LargeFilesJoinTheirPiecesExactly)
{
    // Each line is 23 bytes: a 6-digit tag, a blank, a 15-character value such as 1.000000000e-12,
    // and a line break.
    constexpr int Lines = 300000;
    // With sameTag, the bad line repeats the previous tag, so the tag does not increase.
    // Otherwise, the last mantissa digit, 6 bytes from the end, becomes 'x'.
    auto text = [](int badLine, bool sameTag) {
        std::string t;
        t.reserve(Lines * 23);
        for (int i = 1; i <= Lines; ++i) {
            char line[32];
            // Every line 23 characters: tag (6 digits), blank, value, line break.
            const int tag = sameTag && i == badLine ? i - 1 : i;
            std::snprintf(line, sizeof line, "%06d ", tag);
            t += line;
            // The value in the C notation whatever the desktop's locale.
            t.append(
                line,
                std::to_chars(line, line + sizeof line, i * 1e-12, std::chars_format::scientific, 9).ptr);
            t += '\n';
            if (i == badLine && !sameTag)
                t.replace(t.size() - 6, 1, "x");
        }
        return t;
    };
    const std::string good = text(0, false);
    ASSERT_EQ(good.size(), static_cast<size_t>(Lines) * 23);
    TPlainSeriesReader reader({false, 0.0});
    reader.Add(good, "big.txt");
    const TSeriesData d = reader.Finish();
    ASSERT_EQ(d.Values.size(), static_cast<size_t>(Lines));
    for (int i = 1; i <= Lines; ++i) {
        // The value starts 7 bytes into its line. It is parsed the same way it was written, so the
        // reader must match it exactly with ==.
        const char* value = good.data() + static_cast<size_t>(i - 1) * 23 + 7;
        double written = 0;
        std::from_chars(value, value + 15, written);
        ASSERT_EQ(d.Values[i - 1], written) << i;
    }

    const int firstOfSecondPiece = static_cast<int>(good.size() / 2 / 23) + 2;
    for (const auto& [line, sameTag] : {std::pair{250001, false}, std::pair{firstOfSecondPiece, true},
                                        std::pair{firstOfSecondPiece, false}, std::pair{17, false}}) {
        std::string message = "no error";
        try {
            TPlainSeriesReader r({false, 0.0});
            // Only Add is called, so these errors must come from Add, with the line number counted
            // over the whole text.
            r.Add(text(line, sameTag), "big.txt");
        } catch (const EStabilityInput& e) {
            message = e.what();
        }
        const std::string where = "big.txt:" + std::to_string(line) + ": ";
        EXPECT_EQ(message.substr(0, where.size()), where) << message;
    }
}

// The third option is 1000. At tau0 1, tags 1 to 5000 span 4999 intervals, and Finish must throw
// instead of filling them.
TEST(PlainSeriesReader, RefusesARunawayGap)
{
    TPlainSeriesReader reader({false, 1.0, 1000});
    reader.Add("0 1\n1 2\n5000 3\n", "f.txt");
    EXPECT_THROW(reader.Finish(), EStabilityInput);
}

} // namespace
