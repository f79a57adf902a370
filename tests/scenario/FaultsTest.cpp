// Faults of the surroundings: a measurement log whose disk fills up, and a
// settings file in a folder the user may not write to.

#include <gtest/gtest.h>

#include <memory>

#include <csignal>
#include <thread>
#include <sys/mount.h>
#include <unistd.h>

#include "tests/scenario/ProgramRunner.h"

namespace fs = std::filesystem;
using namespace scenario;
using std::chrono::milliseconds;

namespace {

/// A small tmpfs file system, unmounted again at the end.
class SmallDisk {
public:
    SmallDisk(const fs::path& where, const std::string& size) : path_(where)
    {
        fs::create_directories(where);
        mounted_ =
            ::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

private:
    fs::path path_;
    bool mounted_ = false;
};

TEST(Faults, FullDiskUnderOneLogIsToldOnceAndWritingResumes)
{
    ProgramRunner p;
    SmallDisk disk(p.Root() / "small", "1m");
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small file system needs root (CAP_SYS_ADMIN)";
    // Everything but 24 KiB of the small disk is taken.
    const fs::path filler = p.Root() / "small" / "filler";
    zvtest::WriteFile(filler.string(), std::string(1000 * 1024, 'x'));
    // The phase log's first free name leads onto the small disk.
    const std::string phaseName = TodayYYMMDD() + "_1_Phase.txt";
    fs::create_symlink(p.Root() / "small" / "phase.txt", p.Bin() / phaseName);

    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=24 gate=3");
    p.WriteSettings(p.BaseSettings() + "Phase_Log=True\nFrequ_Log=True\nPhDff_Log=True\n");
    p.Start();
    const std::string full = "DataSampler.Write: " + p.Bin().string() + "/" + phaseName + ": ";
    ASSERT_TRUE(p.WaitForMessage(full, milliseconds(20000))) << p.Output() << p.Messages();
    EXPECT_NE(p.Messages().find("No space left on device"), std::string::npos) << p.Messages();

    // Acquisition and the other log go on while the disk stays full.
    const std::string frequName = p.Files("_Frequ.txt").front().string();
    const size_t frequBefore = RecordValues(zvtest::ReadFile(frequName)).size();
    const auto phaseFullSize = fs::file_size(p.Root() / "small" / "phase.txt");
    std::this_thread::sleep_for(milliseconds(1000));
    EXPECT_GT(RecordValues(zvtest::ReadFile(frequName)).size(), frequBefore + 20);
    EXPECT_EQ(CountOf(p.Messages(), full), 1u) << "told once";

    // Space is back: the held records and the new ones are written.
    fs::remove(filler);
    ASSERT_TRUE(p.WaitForDebugLine(full + "writing again", milliseconds(5000))) << p.DebugLog();
    EXPECT_TRUE(
        WaitUntil([&] { return fs::file_size(p.Root() / "small" / "phase.txt") > phaseFullSize + 20000; },
                  milliseconds(5000)));
    ASSERT_EQ(p.Close(), 0) << p.Output();

    // No record was lost: the phase log covers the same reports as the
    // phase-difference log on the big disk.
    const auto phase = RecordValues(zvtest::ReadFile((p.Root() / "small" / "phase.txt").string()));
    const auto phaseDiff = RecordValues(p.LogFile("_PhDff.txt"));
    EXPECT_EQ(phase.size(), phaseDiff.size());
    EXPECT_GT(phase.size(), 100u);
    EXPECT_EQ(CountOf(p.Messages(), full), 1u);
}

// The program runs as an unprivileged user from a folder it may not write to.
void RunFromReadOnlyFolder(ProgramRunner& p)
{
    fs::permissions(p.Bin(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    p.SetLauncher({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
}

bool CanRunAsNobody()
{
    return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0;
}

TEST(Faults, SettingsInAReadOnlyFolderStillStartsAndSaysWhy)
{
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root and setpriv to run the program as an unprivileged user";
    ProgramRunner p;
    // The message list goes to a folder the program may write to.
    const fs::path messages = p.Root() / "out";
    fs::create_directories(messages);
    fs::permissions(messages, fs::perms::all);
    const std::string messageFile = (messages / "messages.log").string();
    const uint16_t tcpPort = FreePort();
    const std::string stored = "Debug_Log=True\nErrAutoSave=True\nErrSaveFileName=" + messageFile +
                               "\nRunLocalTcpServer=True\nLocalTcpServerPort=" + std::to_string(tcpPort) +
                               "\nText_Graph=Graph\n";
    p.WriteSettings(stored);
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=4 gate=6");
    p.SetEnv("ZVAM_DEBUG_FILE", (messages / "qz_zvam_debug.txt").string());
    RunFromReadOnlyFolder(p);
    p.Start();

    auto listed = [&] { return zvtest::ReadFile(messageFile); };
    ASSERT_TRUE(WaitUntil([&] { return listed().find("Settings cannot be saved") != std::string::npos; },
                          milliseconds(15000)))
        << p.Output() << listed();
    EXPECT_NE(listed().find("Permission denied"), std::string::npos) << listed();
    // Acquisition runs: the local TCP server passes the reports on. The
    // warning is listed before the server starts, so the first connects may
    // be refused.
    std::unique_ptr<LineClient> client;
    ASSERT_TRUE(WaitUntil(
        [&] {
            client = std::make_unique<LineClient>(tcpPort);
            return client->Connected();
        },
        milliseconds(10000)));
    EXPECT_TRUE(client->ReadUntil("R ", milliseconds(5000))) << client->Received();
    // The settings could not be kept: a script sees it in the exit status.
    ASSERT_EQ(p.Close(), 1) << p.Output();
    EXPECT_NE(p.Output().find("zvam: ERROR: Settings not saved: "), std::string::npos) << p.Output();
    EXPECT_EQ(p.Settings(), stored) << "the stored file is left as it was";
}

TEST(Faults, MissingSettingsInAReadOnlyFolderStartWithDefaults)
{
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root and setpriv to run the program as an unprivileged user";
    ProgramRunner p;
    RunFromReadOnlyFolder(p);
    p.Start();
    // No box holds the start: the program runs, takes the signal and closes in order.
    std::this_thread::sleep_for(Scaled(milliseconds(2500)));
    ASSERT_TRUE(p.Process().Running()) << p.Output();
    EXPECT_EQ(p.Close(), 1) << p.Output();
    EXPECT_NE(p.Output().find("zvam: ERROR: Settings not saved: "), std::string::npos) << p.Output();
    EXPECT_FALSE(fs::exists(p.SettingsFile()));
}

} // namespace

namespace {

// The phase log cannot be created there either. Nobody is there to answer a
// box: the fault is listed, and acquisition and the servers start anyway.
TEST(Faults, LogInAReadOnlyFolderIsListedAndStartUpGoesOn)
{
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root and setpriv to run the program as an unprivileged user";
    ProgramRunner p;
    const fs::path out = p.Root() / "out";
    fs::create_directories(out);
    fs::permissions(out, fs::perms::all);
    const std::string messageFile = (out / "messages.log").string();
    const uint16_t tcpPort = FreePort();
    p.WriteSettings("ErrAutoSave=True\nErrSaveFileName=" + messageFile +
                    "\nPhase_Log=True\nFrequ_Log=True\n" +
                    "RunLocalTcpServer=True\nLocalTcpServerPort=" + std::to_string(tcpPort) + "\n");
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=4 gate=6");
    p.SetEnv("ZVAM_DEBUG_FILE", (out / "qz_zvam_debug.txt").string());
    RunFromReadOnlyFolder(p);
    p.Start();
    std::unique_ptr<LineClient> client;
    ASSERT_TRUE(WaitUntil(
        [&] {
            client = std::make_unique<LineClient>(tcpPort);
            return client->Connected();
        },
        milliseconds(15000)))
        << p.Output();
    EXPECT_TRUE(client->ReadUntil("R ", milliseconds(5000))) << client->Received();
    EXPECT_EQ(p.Close(), 1) << p.Output();
    const std::string listed = zvtest::ReadFile(messageFile);
    EXPECT_EQ(CountOf(listed, "Settings cannot be saved"), 1u) << listed;
    EXPECT_EQ(CountOf(listed, "ERROR: Cannot create file \"" + p.Bin().string() + "/"), 2u) << listed;
}

// The program's folder goes away while the program runs (a clean-up script):
// each measurement log tells it once and goes on in a new file when the
// folder is back; a settings save that then fails at close is told on
// standard error and in the message list, and the exit status says so.
TEST(Faults, DeletedProgramFolderIsToldAndTheLogsGoOnWhenItIsBack)
{
    ProgramRunner p;
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=4 gate=3");
    p.WriteSettings(p.BaseSettings() + "Phase_Log=True\nFrequ_Log=True\n");
    p.Start();
    ASSERT_TRUE(
        WaitUntil([&] { return RecordValues(p.LogFile("_Phase.txt")).size() > 5; }, milliseconds(15000)))
        << p.Output();
    fs::remove_all(p.Bin());
    const std::string gone = "the file or its folder was deleted";
    ASSERT_TRUE(WaitUntil([&] { return CountOf(p.Messages(), gone) == 2; }, milliseconds(5000)))
        << p.Messages();
    std::this_thread::sleep_for(milliseconds(500));
    fs::create_directory(p.Bin());
    // Each log tries its folder again on its own rhythm.
    for (const char* kind : {"_Phase.txt", "_Frequ.txt"})
        EXPECT_TRUE(WaitUntil([&] { return RecordValues(p.LogFile(kind)).size() > 10; }, milliseconds(5000)))
            << kind << p.Messages();
    EXPECT_EQ(CountOf(p.Messages(), gone), 2u) << "once per series";

    fs::remove_all(p.Bin());
    EXPECT_EQ(p.Close(), 1) << p.Output();
    const std::string notSaved = "Settings not saved: Cannot create settings file \"" +
                                 p.SettingsFile().string() + ".tmp\": No such file or directory";
    EXPECT_NE(p.Output().find("zvam: ERROR: " + notSaved + "\n"), std::string::npos) << p.Output();
    EXPECT_EQ(CountOf(p.Messages(), "ERROR: " + notSaved), 1u) << p.Messages();
}

// A SIGTERM that comes while the program is still starting closes it as one
// does later: in order, with the settings saved. The signal is held blocked
// from the spawn on, so it is there before the program could take it.
TEST(Faults, SignalDuringStartUpClosesInOrder)
{
    ProgramRunner p;
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=4 gate=6");
    p.WriteSettings(p.BaseSettings());
    p.SetBlockedAtStart({SIGTERM});
    p.Start();
    p.Signal(SIGTERM);
    ASSERT_EQ(p.WaitExit(Scaled(milliseconds(15000))), 0) << p.Output();
    EXPECT_NE(p.DebugLog().find("ZVAM_Graphic.FormClose END"), std::string::npos) << p.DebugLog();
    EXPECT_EQ(ParseSettings(p.Settings()).count("Height"), 1u) << p.Settings();
}

} // namespace
