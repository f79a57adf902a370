/*
 * Runs the program and its tools as child processes for scenario tests and reads back what they
 * leave behind. Spawn builds each child's environment from this process's own plus overrides,
 * feeds stdin from /dev/null, appends stdout and stderr to one file and resets signal handling.
 * ChildProcess owns one pid and caches its exit status once reaped. ProgramRunner owns a temporary
 * root with a copied executable in bin and a lib symlink beside it; settings, environment and
 * launcher are set before Start, and the log readers look in bin. LineClient is a loopback TCP
 * client that keeps every byte it receives.
 */
#include "tests/scenario/ProgramRunner.h"

#include <algorithm>
#include <array>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace scenario {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under address or thread sanitizers every deadline passed through Scaled is multiplied by this,
// so a 20000 ms wait becomes 80000 ms.
constexpr int SlowFactor = 4;
#else
constexpr int SlowFactor = 1;
#endif

// The pointers point into strings, so strings must outlive the result and stay unchanged; the
// trailing nullptr ends the list as exec-style calls require.
std::vector<char*> CStrings(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

pid_t Spawn(std::vector<std::string> argv, const std::map<std::string, std::string>& extraEnv,
            const std::string& workDir, const std::string& outFile, const std::vector<int>& blocked)
{
    // The parent's variables are copied first and extraEnv then overwrites any of the same name;
    // entries without '=' are dropped.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : extraEnv)
        env[name] = value;
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env)
        envStrings.push_back(name + "=" + value);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    // Stdin comes from /dev/null so the child never reads the test runner's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!outFile.empty()) {
        // With O_APPEND, a second run into the same file adds to it; duplicating 1 onto 2 sends
        // stderr to the same file. With no outFile the child keeps the runner's stdout and stderr.
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // Start with default signal dispositions, whatever the test runner set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigfillset(&all);
    // The mask is set to exactly the blocked signals rather than inherited, so a caller can start
    // a child with chosen signals blocked.
    sigset_t mask;
    sigemptyset(&mask);
    for (int sig : blocked)
        sigaddset(&mask, sig);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    auto args = CStrings(argv);
    auto envp = CStrings(envStrings);
    pid_t pid = -1;
    // posix_spawnp searches PATH for args[0], so a launcher such as prlimit needs no full path.
    // Any failure gives -1, not a pid.
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

bool StartsWithTimeStamp(const std::string& line)
{
    // "YYMMDD HHNNSS,ZZZ " (18 characters)
    if (line.size() < 18)
        return false;
    // Index 13, between seconds and milliseconds, is not checked, so either a comma or a period
    // there passes.
    for (size_t i : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 14, 15, 16})
        if (line[i] < '0' || line[i] > '9')
            return false;
    return line[6] == ' ' && line[17] == ' ';
}

// Splits only on CRLF; a bare '\n' stays inside its line. Text ending in CRLF yields a trailing
// empty piece: "a\r\nb\r\n" gives "a", "b", "". Empty text gives one empty line.
std::vector<std::string> CrLfLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return lines;
}

} // namespace

milliseconds Scaled(milliseconds ms)
{
    return ms * SlowFactor;
}

// Returns everything the command wrote to stdout with trailing newlines and spaces removed, or ""
// if popen fails; the exit status is ignored.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buf{};
        size_t n = 0;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

bool WaitUntil(const std::function<bool()>& condition, milliseconds deadline)
{
    // The condition is tested before the deadline, so a condition that already holds returns true
    // even with a zero deadline; it is polled every 50 ms.
    const auto end = std::chrono::steady_clock::now() + Scaled(deadline);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(milliseconds(50));
    }
}

uint16_t FreePort()
{
    // Binding port 0 on loopback lets the kernel choose a free port; the socket is closed before
    // returning, so the port is handed over unbound. The result is 0 if bind or getsockname fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

std::string TodayYYMMDD()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // Uses local time, the same clock as localtime_r-based file names, giving six digits such as
    // "YYMMDD".
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%y%m%d", &tm);
    return buf;
}

std::map<std::string, std::string> ParseSettings(const std::string& text)
{
    // Each line is split at its first '=', so a value may itself contain '='; lines without '='
    // are skipped, a trailing CR is dropped and a repeated key keeps its last value.
    std::map<std::string, std::string> keys;
    size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return keys;
}

size_t CountOf(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    // Counts non-overlapping matches: searching "aaa" for "aa" gives 1.
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size()))
        ++n;
    return n;
}

// ---------------------------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& workDir, const std::string& outFile,
                           const std::vector<int>& blocked)
{
    std::map<std::string, std::string> extra;
    for (const auto& e : env) {
        const auto eq = e.find('=');
        extra[e.substr(0, eq)] = e.substr(eq + 1);
    }
    // A spawn failure leaves pid_ at -1, which every other member treats as no process.
    pid_ = Spawn(argv, extra, workDir, outFile, blocked);
}

ChildProcess::~ChildProcess()
{
    // A child still running when its owner dies is killed and reaped, so none outlives the test or
    // stays a zombie.
    if (pid_ > 0 && Running()) {
        ::kill(pid_, SIGKILL);
        Reap(true);
    }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), status_(other.status_)
{
    // The moved-from object gets pid -1, so its destructor and Signal do nothing.
    other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        // A child already held here is killed and reaped before it is replaced.
        if (pid_ > 0 && Running()) {
            ::kill(pid_, SIGKILL);
            Reap(true);
        }
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

bool ChildProcess::Reap(bool block)
{
    // True means nothing is left to wait for: no pid, a status already cached, or waitpid just
    // collected it. Caching keeps waitpid from being called twice on one pid.
    if (pid_ <= 0 || status_ >= 0)
        return true;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r != pid_)
        return false;
    // A signal death reads as 128 plus the signal number, so SIGKILL (9) gives 137 and an ordinary
    // exit keeps its own code.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool ChildProcess::Running()
{
    // Asking whether the child runs also reaps it if it has ended, so status_ is ready afterwards.
    return pid_ > 0 && !Reap(false);
}

void ChildProcess::Signal(int sig) const
{
    // Once reaped the pid may belong to another process, so no signal is sent then.
    if (pid_ > 0 && status_ < 0)
        ::kill(pid_, sig);
}

int ChildProcess::WaitExit(milliseconds deadline)
{
    // The deadline is scaled inside WaitUntil. On timeout the child is killed and reaped and -1 is
    // returned, a value no exit status can take.
    if (WaitUntil([this] { return !Running(); }, deadline))
        return status_;
    ::kill(pid_, SIGKILL);
    Reap(true);
    return -1;
}

// ---------------------------------------------------------------------------

ProgramRunner::ProgramRunner() : bin_(root_.Path() / "bin")
{
    // Readable for all, so that the program may also run as another user.
    fs::permissions(root_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    // The program runs from this copy, and Files searches bin_ for the logs it writes.
    fs::create_directories(bin_);
    fs::copy_file(zvtest::BuildDir() + "/bin/zvam", Exe());
    // The program finds the counter library in ../lib.
    fs::create_directory_symlink(zvtest::BuildDir() + "/lib", root_.Path() / "lib");
    SetPlatform("offscreen");
    // The counter library's own debug file stays with the test's files.
    SetEnv("ZVAM_DEBUG_FILE", (root_.Path() / "qz_zvam_debug.txt").string());
}

std::string ProgramRunner::BaseSettings() const
{
    // Tests append their own keys after this text; the message file it names is what Messages and
    // WaitForMessage read.
    return "Debug_Log=True\nErrAutoSave=True\nErrSaveFileName=" + MessageFile().string() + "\n";
}

void ProgramRunner::WriteSettings(const std::string& text) const
{
    zvtest::WriteFile(SettingsFile().string(), text);
}

void ProgramRunner::SetEnv(const std::string& name, const std::string& value)
{
    env_[name] = value;
}

void ProgramRunner::Start()
{
    // Launcher words come first, so a launcher such as prlimit --fsize=4000 -- starts the program
    // under its limit.
    std::vector<std::string> argv = launcher_;
    argv.push_back(Exe().string());
    const std::string out = (root_.Path() / "output.txt").string();
    std::vector<std::string> env;
    for (const auto& [name, value] : env_)
        env.push_back(name + "=" + value);
    // Assigning over process_ kills and reaps any earlier child still running.
    process_ = ChildProcess(argv, env, root_.Path().string(), out, blocked_);
}

int ProgramRunner::Close(milliseconds deadline)
{
    // SIGTERM first, so the program can close in order and save its settings; WaitExit returns its
    // exit status or -1.
    Signal(SIGTERM);
    return WaitExit(deadline);
}

std::string ProgramRunner::Settings() const
{
    return zvtest::ReadFile(SettingsFile().string());
}

std::vector<fs::path> ProgramRunner::Files(const std::string& suffix) const
{
    std::vector<fs::path> found;
    // With an error_code, a missing bin gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(bin_, ec))
        if (e.path().filename().string().ends_with(suffix))
            found.push_back(e.path());
    // Sorted by name, so front() and the order of joined logs do not depend on directory order.
    std::sort(found.begin(), found.end());
    return found;
}

std::string ProgramRunner::DebugLog() const
{
    std::string text;
    // Every zvam_*.txt in bin is joined in name order.
    for (const auto& p : Files(".txt"))
        if (p.filename().string().starts_with("zvam_"))
            text += zvtest::ReadFile(p.string());
    return text;
}

std::string ProgramRunner::Messages() const
{
    return zvtest::ReadFile(MessageFile().string());
}

std::string ProgramRunner::Output() const
{
    return zvtest::ReadFile((root_.Path() / "output.txt").string());
}

std::string ProgramRunner::LogFile(const std::string& kind) const
{
    const auto files = Files(kind);
    // Only the first matching file by name is read; "" if none exists.
    return files.empty() ? std::string() : zvtest::ReadFile(files.front().string());
}

bool ProgramRunner::WaitForDebugLine(const std::string& text, milliseconds deadline) const
{
    // The whole debug log is read again on each 50 ms poll.
    return WaitUntil([&] { return DebugLog().find(text) != std::string::npos; }, deadline);
}

bool ProgramRunner::WaitForMessage(const std::string& text, milliseconds deadline) const
{
    return WaitUntil([&] { return Messages().find(text) != std::string::npos; }, deadline);
}

// ---------------------------------------------------------------------------

std::vector<std::string> RecordValues(const std::string& logText)
{
    std::vector<std::string> values;
    // Each line that starts with the 18-character time stamp yields its text after it, including
    // the leading marker character.
    for (const auto& line : CrLfLines(logText))
        if (StartsWithTimeStamp(line))
            values.push_back(line.substr(18));
    return values;
}

std::vector<std::string> FreeLines(const std::string& logText)
{
    std::vector<std::string> lines;
    // Lines without a time stamp, such as headings, are kept; empty lines are dropped.
    for (const auto& line : CrLfLines(logText))
        if (!line.empty() && !StartsWithTimeStamp(line))
            lines.push_back(line);
    return lines;
}

// ---------------------------------------------------------------------------

LineClient::LineClient(uint16_t port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    // On a failed connect fd_ becomes -1, and Send and ReadFor then do nothing.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

LineClient::~LineClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void LineClient::Send(const std::string& line) const
{
    const std::string bytes = line + "\n";
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process; the result is not
    // checked.
    if (fd_ >= 0) [[maybe_unused]]
        auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void LineClient::ReadFor(milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    while (fd_ >= 0) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd p{fd_, POLLIN, 0};
        // Each poll waits only the time left; a timeout or interrupt loops back and the
        // remaining-time check ends the call.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // End of stream or a receive error ends reading early; received_ is never cleared.
        if (n <= 0)
            return;
        received_.append(buf, static_cast<size_t>(n));
    }
}

bool LineClient::ReadUntil(const std::string& prefix, milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + Scaled(deadline);
    while (std::chrono::steady_clock::now() < end) {
        // The prefix counts only at the start of the data or just after a newline, and text
        // received earlier still matches. The deadline is scaled, the 100 ms read slices are not.
        if (received_.starts_with(prefix) || received_.find("\n" + prefix) != std::string::npos)
            return true;
        ReadFor(milliseconds(100));
    }
    return false;
}

std::vector<std::string> LineClient::Lines() const
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Only lines ended by '\n' are returned, with a trailing CR removed; text after the last
    // newline is left out until its newline arrives.
    for (auto end = received_.find('\n'); end != std::string::npos; end = received_.find('\n', start)) {
        std::string line = received_.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace scenario
