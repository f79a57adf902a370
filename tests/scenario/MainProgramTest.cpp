// End to end: the real program in a fresh folder against the simulated
// counter, with the three measurement logs and the debug log on; closed by
// SIGTERM, which closes the main window in order.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

/// Starts program with the environment additions; returns its process id.
pid_t Start(const std::string& program, const std::string& folder)
{
    const pid_t pid = fork();
    if (pid == 0) {
        chdir(folder.c_str());
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("ZVAM_SIM_OPTIONS", "channels=4 gate=6", 1); // 100 ms reports
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

/// Waits up to timeout for the process to end; its exit status or -1.
int WaitFor(pid_t pid, std::chrono::seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

std::vector<fs::path> FilesEndingIn(const fs::path& folder, const std::string& suffix)
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().ends_with(suffix))
            found.push_back(e.path());
    return found;
}

TEST(MainProgram, AcquiresWithLogsAndStoresSettingsOnClose)
{
    zvtest::TempDir dir;
    const fs::path bin = dir.Path() / "bin";
    fs::create_directories(bin);
    fs::copy_file(zvtest::BuildDir() + "/bin/zvam", bin / "zvam");
    fs::create_directory_symlink(zvtest::BuildDir() + "/lib", dir.Path() / "lib");
    zvtest::WriteFile((bin / "zvam.ini").string(),
                      "Debug_Log=True\nPhase_Log=True\nFrequ_Log=True\nPhDff_Log=True\nText_Graph=Graph\n");

    const pid_t pid = Start((bin / "zvam").string(), dir.Path().string());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    kill(pid, SIGTERM);
    ASSERT_EQ(WaitFor(pid, std::chrono::seconds(15)), 0);

    const std::string ini = zvtest::ReadFile((bin / "zvam.ini").string());
    for (const char* line : {"Debug_Log=True", "ReportLog=True", "LowLevelLog=False", "Fre_Conv=0", "Dec_Sep=Win",
                             "Text_Graph=Graph", "PhaDff_RelFre=PhaDff", "Graph_Scale=200", "Persist=False",
                             "Channel_0=True", "Channel_24=True", "Title=", "Phase_Log=True", "ErrAutoSave=False",
                             "LEDinactive_000=True", "LEDinactive_331=True", "LinCombMult_01=", "LinCombMult_24=",
                             "FDIs_Menu=", "Top=", "Left=", "Width=1013", "Height=", "ConnectionType=1"})
        EXPECT_NE(ini.find(line), std::string::npos) << line;

    const auto debugLogs = FilesEndingIn(bin, ".txt");
    std::string debug;
    for (const auto& p : debugLogs)
        if (p.filename().string().starts_with("zvam_"))
            debug += zvtest::ReadFile(p.string());
    for (const char* line : {"  Version 3.1.7 17-12-07 QZ-DLL Version: ", "Form1.StartThread",
                             "GetReportThread.Execute START", "Form.SetCommand 80", "ThreadEventReport: ",
                             "ZVAM_Graphic.FormClose", "ZVAM_Graphic.FormClose END"})
        EXPECT_NE(debug.find(line), std::string::npos) << line;

    for (const char* kind : {"_Phase.txt", "_Frequ.txt", "_PhDff.txt"}) {
        const auto logs = FilesEndingIn(bin, kind);
        ASSERT_EQ(logs.size(), 1u) << kind;
        const std::string text = zvtest::ReadFile(logs[0].string());
        EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 5) << kind;
    }
}

} // namespace
