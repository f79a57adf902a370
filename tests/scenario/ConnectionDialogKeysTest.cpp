// The connection dialog used with the keyboard on a real X display, as a
// first-time user meets it: Delete edits a port field (X11 sends it with the
// text "\x7F"), and tabbing through every field, the empty addresses of the
// connection types not chosen included, reaches OK, which confirms.

#include <gtest/gtest.h>

#include "tests/scenario/ProgramRunner.h"

using namespace scenario;
using std::chrono::milliseconds;

namespace {

std::string VisibleWindow(const std::string& captionPattern)
{
    return Shell("xdotool search --onlyvisible --name '" + captionPattern + "' 2>/dev/null | head -n 1");
}

void Keys(const std::string& keys)
{
    Shell("xdotool key --delay 60 " + keys);
}

TEST(ConnectionDialogKeys, DeleteEditsAndTabbingThroughEveryFieldConfirms)
{
    if (!std::getenv("DISPLAY") || Shell("command -v xdotool").empty())
        GTEST_SKIP() << "needs an X display and xdotool";
    ProgramRunner p;
    p.SetPlatform("xcb");
    p.WriteSettings(p.BaseSettings());
    p.Start();
    std::string main;
    ASSERT_TRUE(WaitUntil([&] { return !(main = VisibleWindow("^Orvane ZVM  Version")).empty(); },
                          milliseconds(10000)))
        << p.Output();

    // The "Device:" field opens the dialog; its place in the window is fixed.
    Shell("xdotool mousemove --window " + main + " 111 543 click 1");
    std::string dialog;
    ASSERT_TRUE(WaitUntil([&] { return !(dialog = VisibleWindow("^Orvane Connection Settings$")).empty(); },
                          milliseconds(5000)))
        << p.DebugLog();
    // A click on the dialog's frame gives it the keyboard; the focus is on
    // its first control, the RPC server's switch.
    Shell("xdotool mousemove --window " + dialog + " 4 4 click 1");
    Keys("Tab 8 0 8 1 1 Left Delete");
    // From the RPC port through the TCP server, the local device, the
    // remote device, the remote server and the recording (loop, file name,
    // browse, pace) to the user ID and OK.
    Keys("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space");
    ASSERT_TRUE(p.WaitForDebugLine("FormConnectionSettings: gleicher OpenString", milliseconds(5000)))
        << p.DebugLog();
    EXPECT_TRUE(VisibleWindow("^Orvane Connection Settings$").empty());

    ASSERT_EQ(p.Close(), 0) << p.Output();
    EXPECT_EQ(ParseSettings(p.Settings())["LocalRpcServerPort"], "8081");
    const std::string log = p.DebugLog();
    EXPECT_EQ(log.find("ung\xFCltig"), std::string::npos) << log;
}

} // namespace
