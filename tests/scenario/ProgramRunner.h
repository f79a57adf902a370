#pragma once
// Runs the real program binary in a fresh folder: the executable is copied
// there with a prepared settings file beside it (the program keeps its
// settings, debug log and measurement logs next to itself), started with
// posix_spawn, watched through the files it writes, and closed by a signal.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/TestSupport.h"

namespace scenario {

using std::chrono::milliseconds;

/// Deadlines grow in sanitizer builds, where the program starts and runs slower.
milliseconds Scaled(milliseconds ms);
/// Polls condition every 50 ms until it holds or the (scaled) deadline passes.
bool WaitUntil(const std::function<bool()>& condition, milliseconds deadline);
/// A TCP port on 127.0.0.1 that was free a moment ago.
uint16_t FreePort();
/// Today's local date as YYMMDD, the prefix of the measurement log names.
std::string TodayYYMMDD();
/// The name=value lines of a settings file text as a map (last line wins).
std::map<std::string, std::string> ParseSettings(const std::string& text);
/// Occurrences of needle in text.
size_t CountOf(const std::string& text, const std::string& needle);
/// What a shell command prints on its standard output, without the line
/// breaks and blanks at its end (desktop tools: xdotool, import).
std::string Shell(const std::string& command);

/// A started helper process (daemon, recorder) that is killed when dropped.
class ChildProcess {
public:
    ChildProcess() = default;
    /// blocked: signals the process starts with blocked, as a launcher may hand them on.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& workDir, const std::string& outFile,
                 const std::vector<int>& blocked = {});
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    void Signal(int sig) const;
    /// Waits for the end; the exit status (128 + signal when killed by one),
    /// or -1 when it did not end in time (it is then killed).
    int WaitExit(milliseconds deadline);
    /// Exit status once ended, -1 while running or unknown.
    int ExitStatus() const { return status_; }

private:
    bool Reap(bool block);

    pid_t pid_ = -1;
    int status_ = -1;
};

class ProgramRunner {
public:
    ProgramRunner();
    ~ProgramRunner() = default;

    /// The folder that holds the program, its settings and its logs.
    const std::filesystem::path& Bin() const { return bin_; }
    std::filesystem::path Exe() const { return bin_ / "zvam"; }
    std::filesystem::path SettingsFile() const { return bin_ / "zvam.ini"; }
    /// The message list's auto-save file that BaseSettings switches on.
    std::filesystem::path MessageFile() const { return root_.Path() / "messages.log"; }
    const std::filesystem::path& Root() const { return root_.Path(); }

    /// Debug log on and the message list auto-saved to MessageFile.
    std::string BaseSettings() const;
    void WriteSettings(const std::string& text) const;

    /// Environment variables added to (or replacing those of) the test's own.
    void SetEnv(const std::string& name, const std::string& value);
    /// Runs the program through this command (for instance setpriv).
    void SetLauncher(std::vector<std::string> launcher) { launcher_ = std::move(launcher); }
    /// Qt platform: "offscreen" (default) or "xcb" for a real display.
    void SetPlatform(const std::string& platform) { SetEnv("QT_QPA_PLATFORM", platform); }
    /// The program starts with these signals blocked; one sent meanwhile stays
    /// pending until the program takes it.
    void SetBlockedAtStart(std::vector<int> signals) { blocked_ = std::move(signals); }

    void Start();
    ChildProcess& Process() { return process_; }
    void Signal(int sig) const { process_.Signal(sig); }
    int WaitExit(milliseconds deadline) { return process_.WaitExit(deadline); }
    /// SIGTERM and the exit status within the deadline.
    int Close(milliseconds deadline = milliseconds(15000));

    std::string Settings() const;
    /// All debug log files (zvam_YYYYMMDD_hhnnss*.txt) in name order.
    std::string DebugLog() const;
    std::string Messages() const;
    /// What the program wrote to stdout and stderr (sanitizer reports land here).
    std::string Output() const;
    /// Files in the program's folder whose names end in suffix, in name order.
    std::vector<std::filesystem::path> Files(const std::string& suffix) const;
    /// The only measurement log of a kind ("_Phase.txt"...), empty when none.
    std::string LogFile(const std::string& kind) const;

    bool WaitForDebugLine(const std::string& text, milliseconds deadline) const;
    bool WaitForMessage(const std::string& text, milliseconds deadline) const;

private:
    zvtest::TempDir root_;
    std::filesystem::path bin_;
    std::map<std::string, std::string> env_;
    std::vector<std::string> launcher_;
    std::vector<int> blocked_;
    ChildProcess process_;
};

/// The data records of a measurement log: each record without its time
/// stamp (marker, digital inputs and columns), free text lines left out.
std::vector<std::string> RecordValues(const std::string& logText);
/// Lines of the measurement log that carry no time stamp (re-sync texts).
std::vector<std::string> FreeLines(const std::string& logText);

/// A line-protocol client of the counter library's servers.
class LineClient {
public:
    explicit LineClient(uint16_t port);
    ~LineClient();
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    void Send(const std::string& line) const;
    /// Reads what arrived within the time, appended to Received().
    void ReadFor(milliseconds time);
    /// Reads until a line starting with prefix arrived (true) or the deadline.
    bool ReadUntil(const std::string& prefix, milliseconds deadline);
    const std::string& Received() const { return received_; }
    std::vector<std::string> Lines() const;

private:
    int fd_ = -1;
    std::string received_;
};

} // namespace scenario
