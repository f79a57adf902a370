// First start in an empty folder: live data at once, and after closing the
// settings file holds every key that start-up read and closing wrote.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

#include "base/CommonTypes.h"
#include "tests/scenario/ProgramRunner.h"

using namespace scenario;
using std::chrono::milliseconds;

namespace {

// True only when DISPLAY is set and command -v finds both xdotool and ImageMagick's import;
// without them the test skips its screen checks but still runs the program.
bool HaveDisplayTools()
{
    return std::getenv("DISPLAY") && !Shell("command -v xdotool").empty() &&
           !Shell("command -v import").empty();
}

/// The X window of the main window (its caption starts with the version text).
std::string MainWindowId()
{
    // Takes the first visible match; trailing newlines and spaces are cut so the id can go into
    // later commands, and an empty result means no such window yet.
    std::string id =
        Shell("xdotool search --onlyvisible --name '^Orvane ZVM  Version' 2>/dev/null | head -n 1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

size_t WindowPicture(const std::string& id)
{
    // Hashes the window's raw RGB capture, so the test can only tell whether the picture changed,
    // not what it shows.
    return std::hash<std::string>{}(Shell("import -silent -window " + id + " rgb:- 2>/dev/null"));
}

// Every key of the file after the first run, with the value a first run
// leaves there; an empty expectation only asks for the key.
std::map<std::string, std::string> FirstRunKeys()
{
    // A value of "*" only requires the key; every other value, the empty string included, must
    // match exactly in the loop below.
    std::map<std::string, std::string> k = {{"Debug_Log", "False"},
                                            {"ReportLog", "True"},
                                            {"LowLevelLog", "False"},
                                            {"Fre_Conv", "0"},
                                            {"Dec_Sep", "Win"},
                                            {"Text_Graph", "Text"},
                                            {"PhaDff_RelFre", "PhaDff"},
                                            {"Graph_Scale", "200"},
                                            {"Persist", "False"},
                                            {"Graph_Auto", "True"},
                                            {"Graph_RemoveOffset", "False"},
                                            {"Title", ""},
                                            {"Top", "*"},
                                            {"Left", "*"},
                                            {"Width", "1013"},
                                            {"Height", "*"},
                                            {"Phase_Log", "False"},
                                            {"Frequ_Log", "False"},
                                            {"PhDff_Log", "False"},
                                            {"ErrSaveFileName", ""},
                                            {"ErrAutoSave", "False"},
                                            {"FDI_Vertical", "True"},
                                            {"FDI_StayOnTop", "False"},
                                            {"FDI_Top", "*"},
                                            {"FDI_Left", "*"},
                                            {"FDIs_Menu", "3"},
                                            {"Port", ""},
                                            {"UserID", "0"},
                                            {"PortColor", "0"},
                                            {"RunLocalRpcServer", "False"},
                                            {"LocalRpcServerPort", ""},
                                            {"RunLocalTcpServer", "False"},
                                            {"LocalTcpServerPort", ""},
                                            {"RemoteIP", ""},
                                            {"LocalDataPort", ""},
                                            {"RemoteServerIP", ""},
                                            {"RemoteServerPort", ""},
                                            {"ConnectionType", "1"},
                                            {"LocalFilename", ""},
                                            {"FileLoop", "False"},
                                            {"FilePace", "realtime"}};
    // Channel_0 to Channel_24: 25 keys.
    for (int n = 0; n <= 24; ++n)
        k["Channel_" + std::to_string(n)] = "True";
    // Four cards of 32 bits each give 128 keys numbered 100 * card + bit in three digits; for
    // example, card 3 bit 31 gives LEDinactive_331.
    for (int card = 0; card < 4; ++card)
        for (int bit = 0; bit < 32; ++bit) {
            char key[32];
            std::snprintf(key, sizeof key, "LEDinactive_%03d", 100 * card + bit);
            k[key] = "True";
        }
    for (int ch = 1; ch <= 24; ++ch) {
        char key[32];
        std::snprintf(key, sizeof key, "LinCombMult_%02d", ch);
        // The expected text comes from the same formatting with the desktop's settings, so the
        // check follows its decimal separator.
        k[key] = FormatGrouped2(0, SystemFormatSettings()); // "0.00", "0,00" on a comma desktop
    }
    // The stability window's place and choices, written at every close.
    for (const char* key : {"Stab_Visible", "Stab_Deviation", "Stab_Source", "Stab_Channels", "Stab_Top",
                            "Stab_Left", "Stab_Width", "Stab_Height"})
        k[key] = "*";
    // Built anew on each call; the key check below calls it once per stored key.
    return k;
}

TEST(FirstStart, ShowsLiveDataAndStoresEveryKeyOnClose)
{
    // The same runner serves both runs, so the second start reads the file that the first close
    // wrote.
    ProgramRunner p;
    const bool screen = HaveDisplayTools();
    if (screen)
        p.SetPlatform("xcb");
    // Taken before Start, so the measured delay includes the program's start-up.
    const auto started = std::chrono::steady_clock::now();
    p.Start();

    if (screen) {
        // Live data: the window's picture changes as reports arrive.
        std::string id;
        ASSERT_TRUE(WaitUntil([&] { return !(id = MainWindowId()).empty(); }, milliseconds(10000)))
            << p.Output();
        // The window's own painting settles first; the change after that is data.
        size_t first = WindowPicture(id);
        // std::exchange stores the new capture in first and hands back the previous one; the wait
        // ends when two captures in a row agree, which leaves first as the settled picture.
        ASSERT_TRUE(WaitUntil(
            [&] {
                const size_t now = WindowPicture(id);
                return std::exchange(first, now) == now;
            },
            milliseconds(3000)));
        // The time at which the capture that shows the change began.
        auto seen = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitUntil(
            [&] {
                // seen is reset before each capture, so when one differs it holds the moment that
                // capture began, and the capture's own duration is not counted.
                seen = std::chrono::steady_clock::now();
                return WindowPicture(id) != first;
            },
            milliseconds(5000)));
        const auto liveAfter = std::chrono::duration_cast<milliseconds>(seen - started);
        std::printf("first start: live data after %lld ms\n", static_cast<long long>(liveAfter.count()));
        EXPECT_LE(liveAfter, Scaled(milliseconds(2000)));
        EXPECT_EQ(Shell("xdotool getwindowname " + id), "Orvane ZVM  Version 3.1.7 17-12-07 / MbqrYs");
    } else {
        std::printf("no display: the live-data and caption checks need DISPLAY, xdotool and import\n");
        // Without a screen the program still runs for a while before the close, so closing writes
        // its keys as usual.
        std::this_thread::sleep_for(Scaled(milliseconds(2000)));
    }
    ASSERT_EQ(p.Close(), 0) << p.Output();

    const auto keys = ParseSettings(p.Settings());
    for (const auto& [key, value] : FirstRunKeys()) {
        const auto it = keys.find(key);
        ASSERT_NE(it, keys.end()) << key;
        if (value != "*") {
            EXPECT_EQ(it->second, value) << key;
        }
    }
    // Nothing else is left there (a misspelt key would show up here).
    for (const auto& [key, value] : keys) {
        // The reverse check: any stored key outside the expected set fails, except Channels.
        EXPECT_TRUE(FirstRunKeys().count(key) || key == "Channels") << "unexpected key " << key;
    }

    // The second run keeps the file as it is and shows the stored title.
    std::string text = p.Settings();
    // The first run left Title empty, so "Title=\n" (seven characters) is found and replaced with
    // the new title.
    text.replace(text.find("Title=\n"), 7, "Title=Lab 3\n");
    p.WriteSettings(text);
    p.Start();
    if (screen) {
        std::string id;
        ASSERT_TRUE(WaitUntil([&] { return !(id = MainWindowId()).empty(); }, milliseconds(10000)))
            << p.Output() << Shell("xdotool search --onlyvisible --name . getwindowname %@ 2>&1");
        EXPECT_EQ(Shell("xdotool getwindowname " + id), "Orvane ZVM  Version 3.1.7 17-12-07 / MbqrYs Lab 3");
    } else {
        std::this_thread::sleep_for(Scaled(milliseconds(1000)));
    }
    ASSERT_EQ(p.Close(), 0) << p.Output();
    // The second close writes the same number of keys, neither adding nor dropping one, and the
    // changed title survives it.
    EXPECT_EQ(ParseSettings(p.Settings()).size(), keys.size());
    EXPECT_EQ(ParseSettings(p.Settings())["Title"], "Lab 3");
}

} // namespace
