#include "MeasurementTestSupport.h"
#include "measurement/QZ_DataManagement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using meastest::Report;

// Records what the extraction hands to the derived class.
class RecordingData : public TQZ_DataManagement {
public:
    int32_t GetMaxKanal() override { return 24; }
    void AddValueString(std::string_view aValue, int32_t Kanal) override
    {
        if (aValue == failValue)
            throw EConvertError("'" + std::string(aValue) + "' is not a valid floating point value");
        added.emplace_back(Kanal, std::string(aValue));
    }
    void AddRawData(std::string_view aItem, int32_t Kanal) override
    {
        added.emplace_back(Kanal, std::string(aItem));
    }
    bool EndReport(std::string_view) override
    {
        ++endReports;
        return true;
    }
    std::vector<std::pair<int32_t, std::string>> added;
    int endReports = 0;
    std::string failValue = "-";
};

std::string Value(int k)
{
    std::string v = "+000000000000.000000000000";
    v[11] = static_cast<char>('0' + k % 10);
    v[10] = static_cast<char>('0' + k / 10);
    return v;
}

std::string Values(int n)
{
    std::string r;
    for (int k = 1; k <= n; ++k)
        r += ";" + Value(k);
    return r;
}

class Extraction : public ::testing::Test {
protected:
    Extraction()
    {
        data.OnError = [this](const std::string& m) { errors.push_back(m); };
        data.OnChannelCount = [this](int32_t n) { counts.push_back(n); };
    }
    RecordingData data;
    std::vector<std::string> errors;
    std::vector<int32_t> counts;
};

TEST_F(Extraction, FullReportAddsChannelsInOrderAndCountsOnce)
{
    const std::string report = "3104" + Values(24) + "\r\n";
    EXPECT_TRUE(data.ExtractData(report));
    ASSERT_EQ(data.added.size(), 24u);
    for (int k = 1; k <= 24; ++k) {
        EXPECT_EQ(data.added[k - 1].first, k);
        EXPECT_EQ(data.added[k - 1].second, Value(k));
    }
    EXPECT_EQ(data.ValueHeader.Mode, 3);
    EXPECT_EQ(data.ValueHeader.IntervalMs, 2);
    EXPECT_EQ(data.ChannelCount, 24);
    EXPECT_EQ(counts, std::vector<int32_t>{24});
    EXPECT_TRUE(data.ExtractData(report));
    EXPECT_EQ(counts, std::vector<int32_t>{24});
    EXPECT_TRUE(errors.empty());
}

TEST_F(Extraction, LongPayloadIsCutAndStillProcessed)
{
    EXPECT_TRUE(data.ExtractData("3104" + Values(25)));
    EXPECT_EQ(errors, std::vector<std::string>{"Measurement data too long! Truncated to 648 Bytes!"});
    EXPECT_EQ(data.added.size(), 24u);
}

TEST_F(Extraction, ShortReportIsDropped)
{
    EXPECT_FALSE(data.ExtractData("3104;+0001"));
    EXPECT_EQ(errors, std::vector<std::string>{"Transfer error. Data lost: %3104;+0001%"});
    EXPECT_TRUE(data.added.empty());
    EXPECT_EQ(data.endReports, 0);
    EXPECT_TRUE(counts.empty());
}

TEST_F(Extraction, PartialRecordAndTrailingControlsAreIgnored)
{
    EXPECT_TRUE(data.ExtractData("0000" + Values(2) + ";+00000000 \r\n\t  "));
    EXPECT_EQ(data.added.size(), 2u);
    EXPECT_TRUE(errors.empty());
    // 27 characters of record plus blanks: exactly one channel, not a long report
    EXPECT_TRUE(data.ExtractData("0000" + Values(1) + std::string(700, ' ')));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(counts, (std::vector<int32_t>{2, 1}));
}

TEST_F(Extraction, FailingValueDropsTheRestOfTheReport)
{
    EXPECT_TRUE(data.ExtractData("0000" + Values(3)));
    data.added.clear();
    data.failValue = Value(5);
    EXPECT_FALSE(data.ExtractData("0000" + Values(8)));
    EXPECT_EQ(data.added.size(), 4u);
    EXPECT_EQ(data.endReports, 1);
    EXPECT_EQ(data.ChannelCount, 3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "ExtractData Exception(EConvertError): '" + Value(5) + "' is not a valid floating point value");
}

TEST_F(Extraction, HeaderThatIsNotHexGoesToTheCaller)
{
    EXPECT_THROW(data.ExtractData("31G4" + Values(2)), EConvertError);
    EXPECT_THROW(data.ExtractData("31"), EConvertError);
    EXPECT_THROW(data.ExtractRawData(std::string("\0\0\0\0", 4) + Values(2)), EConvertError);
    EXPECT_TRUE(data.added.empty());
}

TEST_F(Extraction, RawRecordsAreSixteenCharactersWide)
{
    std::string report = "6000";
    for (int k = 0; k < 26; ++k)
        report += ";;1A2B 0C3D 1FF" + std::to_string(k % 10);
    EXPECT_TRUE(data.ExtractRawData(report));
    EXPECT_EQ(errors, std::vector<std::string>{"Raw data too long! Truncated to 384 Bytes!"});
    ASSERT_EQ(data.added.size(), 24u);
    EXPECT_EQ(data.added[0].second, "1A2B 0C3D 1FF0");
    EXPECT_EQ(data.added[23].second, "1A2B 0C3D 1FF3");
    errors.clear();
    EXPECT_FALSE(data.ExtractRawData("6000;;1A2B 0C3D"));
    EXPECT_EQ(errors, std::vector<std::string>{"Transfer error. Data lost: %6000;;1A2B 0C3D%"});
}

TEST_F(Extraction, DecimalSeparatorFollowsTheReports)
{
    meastest::DebugLogCapture log;
    EXPECT_TRUE(data.ExtractData("0000;+000000000001,000000000000;+000000000001.000000000000"));
    EXPECT_EQ(data.GetDecimalSeparator(), '.');
    EXPECT_TRUE(data.ExtractData("0000;+000000000001,000000000000"));
    EXPECT_EQ(data.GetDecimalSeparator(), ',');
    EXPECT_TRUE(data.ExtractData("0000;+000000000001,000000000000"));
    EXPECT_TRUE(data.ExtractData("0000;+000000000001 000000000000")); // neither: unchanged
    EXPECT_EQ(data.GetDecimalSeparator(), ',');
    EXPECT_EQ(log.Count("QZ_DataManagement.DecimalSeparator: ,"), 1u);
}

TEST_F(Extraction, ErrorsReachTheDebugLogWithoutAHandler)
{
    meastest::DebugLogCapture log;
    data.OnError = nullptr;
    EXPECT_FALSE(data.ExtractData("3104;short"));
    EXPECT_EQ(log.Count("ERROR: DataManagement: Transfer error. Data lost: %3104;short%"), 1u);
}

TEST(DataManagementBase, AbstractOperationsRaise)
{
    TQZ_DataManagement base;
    EXPECT_EQ(base.ValueHeader.HeaderWord, 0x7FFF);
    EXPECT_TRUE(base.SuppressFirstFrequency());
    try {
        base.GetMaxKanal();
        FAIL();
    } catch (const EQZ_Exception& e) {
        EXPECT_STREQ(e.what(), "In abgeleiteten Klassen \xFC"
                               "berschreiben: GetMaxKanal");
    }
    EXPECT_THROW(base.AddValueString("x", 1), EQZ_Exception);
    EXPECT_THROW(base.AddRawData("x", 1), EQZ_Exception);
    // The base cannot extract: the abstract operation's exception goes to the caller.
    EXPECT_THROW(base.ExtractData("0000" + Values(1)), EQZ_Exception);
}

} // namespace
