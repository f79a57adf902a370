// The counter library through its C functions: open strings, report forms of
// every mode, commands, injected faults, pacing and the wake-up on close.

#include "QzSimTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace qztest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* Fast = "ZVM-SIM-1 pace=max seconds=off ";

TEST(QzSimApi, OpensEveryLocalFormAndRefusesBadOnes)
{
    TClosePort closer;
    for (const char* ok : {"", "ZVM-SIM-1", "ZVM-SIM-1 USERID=2", " USERID=3", "ZVM-SIM-1 USER ID=1 pace=max",
                           "channels=24 freq3=5 offset=1e-9 fdi=4 gate=0 mode=6 scrambler=3",
                           "wpm=1e-11 fpm2=1e-12 wfm24=3e-12 ffm=0 rwfm=1e-8"}) {
        EXPECT_EQ(Open(ok), "") << ok;
        EXPECT_EQ(QZ_IsFileDevice(), 0);
    }
    struct TBad {
        const char* open;
        const char* error;
    };
    for (const TBad& bad :
         {TBad{"NOPE-1", "Unknown device 'NOPE-1'"},
          TBad{"ZVM-SIM-1 channels=30", "channels=30: must be a whole number from 1 to 24"},
          TBad{"ZVM-SIM-1 freq=7", "must be 5 or 10"}, TBad{"ZVM-SIM-1 overflow=0", "report number '0'"},
          TBad{"ZVM-SIM-1 error=3:1234", "7800 to 7FFF"},
          TBad{"ZVM-SIM-1 fpm=2e-8", "fpm=2e-8: must be an Allan deviation at 1 s from 0 to 1e-8"},
          TBad{"ZVM-SIM-1 rwfm3=-1e-12", "from 0 to 1e-8"},
          TBad{"ZVM-SIM-1 wfm25=1e-12", "Unknown device 'ZVM-SIM-1 wfm25=1e-12'"},
          TBad{"SERVER:1.2.3", "Invalid IPv4 address '1.2.3'"},
          TBad{"TCP:127.0.0.1:99999", "Invalid port '99999'"}, TBad{"TCP:127.0.0.1:0", "Port 0"},
          TBad{"FILE:", "needs the path"},
          TBad{"FILE:/nonexistent/rec.txt", "Cannot open recorded file /nonexistent/rec.txt"},
          TBad{"FILE:/tmp/x.txt channels=3", "does not apply to a recorded file"},
          TBad{"ZVM-SIM-1 USERID=300", "Invalid user ID"}, TBad{"1.2.3.4.5", "Invalid IPv4 address"}}) {
        const std::string error = Open(bad.open);
        EXPECT_NE(error.find(bad.error), std::string::npos) << bad.open << " -> " << error;
    }
}

TEST(QzSimApi, NullPointersAreHarmless)
{
    TClosePort closer;
    EXPECT_EQ(ZV_OpenPortBlockingIO(nullptr), 1); // the first simulated counter
    EXPECT_EQ(ZV_GetReport(nullptr), 2);          // its first report is a second away
    EXPECT_EQ(ZV_SendCommand(nullptr), 0);
    const char* none = nullptr;
    EXPECT_EQ(ZV_SendCommand(&none), 0);
    EXPECT_NE(none, nullptr);
    EXPECT_EQ(QZ_EnumerateDevices(nullptr, 3), 0);
    EXPECT_EQ(QZ_TcpReportLog(nullptr, 0), 0);
    EXPECT_EQ(QZ_StartTcpServer(nullptr), 1);
    EXPECT_EQ(QZ_StopTcpServer(), 0);
    EXPECT_STRNE(QZ_GetDLLVersion(), "");
}

TEST(QzSimApi, EnumerationFollowsTheEnvironment)
{
    const char* list = nullptr;
    ASSERT_EQ(QZ_EnumerateDevices(&list, 3), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list, "ZVM-SIM-1");

    setenv("ZVAM_SIM_DEVICES", "ZVM-SIM-1, ZVM-SIM-2 channels=2", 1);
    ASSERT_EQ(QZ_EnumerateDevices(&list, 3), 0);
    EXPECT_STREQ(list, "ZVM-SIM-1,ZVM-SIM-2 channels=2");
    {
        TClosePort closer;
        EXPECT_EQ(Open("ZVM-SIM-2 pace=max"), "");
        EXPECT_EQ(ValueRecords(NextData()).size(), 2u); // the listed options apply
    }
    setenv("ZVAM_SIM_DEVICES", "", 1);
    ASSERT_EQ(QZ_EnumerateDevices(&list, 3), 0);
    EXPECT_EQ(list, nullptr);
    unsetenv("ZVAM_SIM_DEVICES");

    setenv("ZVAM_SIM_ENUM_ERROR", "USB subsystem busy", 1);
    EXPECT_NE(QZ_EnumerateDevices(&list, 3), 0);
    EXPECT_STREQ(QZ_GetEnumerateDevicesErrorMsg(0), "USB subsystem busy");
    unsetenv("ZVAM_SIM_ENUM_ERROR");
    EXPECT_EQ(QZ_EnumerateDevices(&list, 3), 0);
}

TEST(QzSimApi, PhaseReportsParseBackToTheChannelFrequencies)
{
    TClosePort closer;
    ASSERT_EQ(Open(std::string(Fast) + "channels=24 gate=0 freq2=5"), "");
    const std::string first = NextData(',');
    const std::string second = NextData(',');
    EXPECT_EQ(HeaderOf(second), 0x0000u);
    EXPECT_EQ(second.size(), 4u + 24 * 27);
    const auto a = ValueRecords(first);
    const auto b = ValueRecords(second);
    ASSERT_EQ(b.size(), 24u);
    for (size_t k = 0; k < 24; ++k) {
        EXPECT_EQ(second[4 + 27 * k], ';');
        EXPECT_EQ(b[k][13], ',') << b[k];
        int64_t w0 = 0, w1 = 0;
        double f0 = 0, f1 = 0;
        SplitPhase(a[k], ',', w0, f0);
        SplitPhase(b[k], ',', w1, f1);
        const double hz = (static_cast<double>(w1 - w0) + (f1 - f0)) * 1000.0;
        EXPECT_NEAR(hz, k == 1 ? 5e6 : 1e7, 1.0) << "channel " << k + 1;
    }
}

TEST(QzSimApi, EveryModeHasItsReportForm)
{
    TClosePort closer;
    struct TCase {
        int mode;
        unsigned header; // gate 3 (10 ms), scrambler auto
        size_t length;
    };
    for (const TCase& c :
         {TCase{0, 0x0310, 4 + 3 * 27}, TCase{1, 0x1310, 4 + 3 * 27}, TCase{2, 0x2310, 4 + 3 * 27},
          TCase{3, 0x3310, 4 + 3 * 27}, TCase{4, 0x4310, 4 + 3 * 27}, TCase{5, 0x5310, 4 + 3 * 27},
          TCase{6, 0x6310, 4 + 3 * 16}}) {
        ASSERT_EQ(Open(std::string(Fast) + "channels=3 gate=3 scrambler=1 mode=" + std::to_string(c.mode)),
                  "");
        const std::string report = NextData();
        EXPECT_EQ(HeaderOf(report), c.header) << report;
        EXPECT_EQ(report.size(), c.length) << report;
        if (c.mode == 2 || c.mode == 3) {
            for (const std::string& v : ValueRecords(report)) {
                EXPECT_EQ(v[9], '.') << v; // 8 digits of kHz, 16 decimals
                EXPECT_NEAR(Number(v) * 1000.0, 1e7, 1.0) << v;
            }
        } else if (c.mode == 4 || c.mode == 5) {
            EXPECT_EQ(ValueRecords(report)[0], "+000000000000.000000000000");
        } else if (c.mode == 6) {
            for (const std::string& item : RawItems(report)) {
                EXPECT_EQ(item[4], ' ');
                EXPECT_EQ(item[9], ' ');
            }
        }
    }
}

TEST(QzSimApi, RawItemsUnwrapToTheChannelFrequency)
{
    TClosePort closer;
    ASSERT_EQ(Open(std::string(Fast) + "channels=2 gate=0 mode=6 freq2=5"), "");
    // The program's unwrapping of T3/T2/T1 (17-bit T1, wraps of 131072).
    int64_t lastT1[2] = {0, 0}, wraps[2] = {0, 0};
    double freq[2] = {1e7, 5e6}, prev[2] = {0, 0};
    for (int n = 0; n < 40; ++n) {
        const auto items = RawItems(NextData());
        ASSERT_EQ(items.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            const double t3 = std::stoi(items[k].substr(0, 4), nullptr, 16);
            int64_t t2 = std::stoi(items[k].substr(5, 4), nullptr, 16);
            int64_t t1 = std::stoi(items[k].substr(10, 4), nullptr, 16);
            t1 += (t2 & 0x2000) * 8;
            t2 &= 0x1FFF;
            if (lastT1[k] >= t1)
                wraps[k] += 131072;
            lastT1[k] = t1;
            const double phase =
                static_cast<double>(wraps[k]) + (static_cast<double>(t1) - (t2 - t3 / 8192) * freq[k] / 1e7);
            if (n > 0) {
                freq[k] = (phase - prev[k]) * 1000.0;
                EXPECT_NEAR(freq[k], k == 0 ? 1e7 : 5e6, 2.0) << "report " << n << " channel " << k + 1;
            }
            prev[k] = phase;
        }
    }
}

TEST(QzSimApi, CommandsChangeTheHeaderWordAndGetReplies)
{
    TClosePort closer;
    ASSERT_EQ(Open(std::string(Fast) + "channels=24"), "");
    EXPECT_EQ(HeaderOf(NextData()), 0x0900u);
    ASSERT_EQ(Send("\xA3"), 1);
    ASSERT_EQ(Send("\xC2"), 1);
    ASSERT_EQ(Send("\x5E"), 1);
    ASSERT_EQ(Send(std::string("\x3F\x0C", 2)), 1);
    std::string report = NextData();
    EXPECT_EQ(HeaderOf(report), 0x2310u);
    EXPECT_EQ(ValueRecords(report).size(), 12u);
    ASSERT_EQ(Send("\x35"), 1);
    EXPECT_EQ(ValueRecords(NextData()).size(), 5u);
    ASSERT_EQ(Send("\xAE"), 1); // beyond the interval table: not a command of the device
    ASSERT_EQ(Send(std::string("\x00\x01", 2)), 1);
    ASSERT_EQ(Send("\x0A"), 1);
    ASSERT_EQ(Send("\x81"), 1);
    // The program's own commands are answered before the next data report.
    EXPECT_EQ(Get().text, "7E01;Unknown command $AE");
    EXPECT_EQ(Get().text, "7E01;Unknown command $00");
    EXPECT_EQ(Get().text, "7E01;Unknown command $01");
    EXPECT_EQ(Get().text, "7020;$2310"); // re-center: the unchanged header word
    EXPECT_EQ(Get().text.substr(0, 14), "7001;ZVM-SIM-1");
    // Extended gate range: bit 1 plus 13.
    ASSERT_EQ(Send("\xAD"), 1);
    EXPECT_EQ(HeaderOf(NextData()), 0x2D10u);

    const char* bad = "\x01\x05";
    EXPECT_EQ(ZV_SendCommand(&bad), 0);
    EXPECT_NE(std::string(bad).find("Invalid escape"), std::string::npos);
}

TEST(QzSimApi, ExtendedGateIndexAndDigitalInputs)
{
    TClosePort closer;
    ASSERT_EQ(Open(std::string(Fast) + "gate=15 fdi=3 channels=1"), "");
    const TResult fdi = Get();
    ASSERT_EQ(fdi.text.substr(0, 5), "7100;");
    EXPECT_EQ((fdi.text.size() - 5) / 9, 3u);
    EXPECT_EQ(HeaderOf(Get().text), 0x0202u); // index 15 = 2 + 13
    EXPECT_EQ(Get().text, "7040;03");
}

TEST(QzSimApi, SameSeedSameStream)
{
    auto take = [](const std::string& open) {
        TClosePort closer;
        std::string all;
        if (Open(open) != "")
            return all;
        for (int i = 0; i < 20; ++i)
            all += Get().text + "\n";
        return all;
    };
    const std::string a = take(std::string(Fast) + "seed=42 channels=4 fdi=1 mode=6 gate=0");
    EXPECT_EQ(a, take(std::string(Fast) + "seed=42 channels=4 fdi=1 mode=6 gate=0"));
    EXPECT_NE(a, take(std::string(Fast) + "seed=43 channels=4 fdi=1 mode=6 gate=0"));
}

TEST(QzSimApi, InjectedFaultsArriveAtTheirReportNumber)
{
    struct TCase {
        const char* option;
        int code;         ///< result of report 3
        const char* text; ///< start of its text
    };
    const TCase cases[] = {
        {"error=3:7F23", 1, "7F23;"},
        {"resync=3", 1, "7F51;"},
        {"suppress=3", 1, "7022;"},
        {"block=3:2", 1, "7002;"},
        {"lost=3", 3, "Connection to ZVM-SIM-1 lost"},
        {"lost4=3", 4, "Connection to"},
        {"fatal=3", 9, "Fatal error"},
        {"malformed=3", 1, "ZQ7!"},
        {"malformed=3:short", 1, "31"},
        {"warn=3", 0, "ZVM-SIM-1: simulated notice"},
        {"end=3", 7, "ZVM-SIM-1: simulated end"},
    };
    for (const TCase& c : cases) {
        TClosePort closer;
        ASSERT_EQ(Open(std::string(Fast) + "channels=2 " + c.option), "") << c.option;
        Get();
        Get();
        const TResult r = Get();
        EXPECT_EQ(r.code, c.code) << c.option;
        EXPECT_EQ(r.text.rfind(c.text, 0), 0u) << c.option << ": " << r.text;
        const TResult after = Get();
        if (c.code == 3 || c.code == 4 || c.code == 9)
            EXPECT_EQ(after.code, c.code) << c.option << " stays lost";
        else
            EXPECT_EQ(after.code, 1) << c.option;
        if (std::string(c.option) == "block=3:2") {
            EXPECT_EQ(Get().text.rfind("7003;", 0), 0u);
        }
    }
    {
        TClosePort closer;
        ASSERT_EQ(Open(std::string(Fast) + "channels=2 malformed=1:trunc,2:long"), "");
        EXPECT_LT(Get().text.size(), 31u);
        EXPECT_EQ(ValueRecords(Get().text).size(), 25u);
    }
    {
        TClosePort closer;
        ASSERT_EQ(Open(std::string(Fast) + "channels=2 overflow=3:2"), "");
        std::vector<unsigned> headers;
        for (int i = 0; i < 6; ++i)
            headers.push_back(HeaderOf(Get().text));
        // 1 data, 2 the additional byte, 3 and 4 flagged, then clean again.
        EXPECT_EQ(headers, (std::vector<unsigned>{0x0900, 0x7040, 0x8900, 0x8900, 0x0900, 0x0900}));
    }
}

TEST(QzSimApi, RealTimePaceAndSecondsReports)
{
    TClosePort closer;
    ASSERT_EQ(Open("ZVM-SIM-1 gate=0 channels=1"), "");
    int data = 0, seconds = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(1300);
    while (Clock::now() < end) {
        const TResult r = Get();
        if (r.code == 1 && r.text[0] == '0')
            ++data;
        if (r.code == 1 && r.text.rfind("7015;Seconds ", 0) == 0)
            ++seconds;
    }
    EXPECT_GT(data, 1000);
    EXPECT_LT(data, 1400);
    EXPECT_EQ(seconds, 1);
}

TEST(QzSimApi, IdleWithinAHundredMillisecondsAndCloseWakesAtOnce)
{
    TClosePort closer;
    ASSERT_EQ(Open("ZVM-SIM-1 gate=13"), ""); // 20 s gate: nothing due for a while
    auto t0 = Clock::now();
    const TResult idle = Get();
    EXPECT_EQ(idle.code, 2);
    EXPECT_TRUE(idle.isNull);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(300));

    std::atomic<int64_t> returnedAt{0};
    std::thread reader([&] {
        Get();
        returnedAt = Clock::now().time_since_epoch().count();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto closedAt = Clock::now();
    ZV_ClosePort();
    reader.join();
    const auto woke = Clock::time_point(Clock::duration(returnedAt.load())) - closedAt;
    EXPECT_LT(woke, std::chrono::milliseconds(40));
}

} // namespace
