// The report thread's evaluation of what the counter library returns, with a
// device that plays the input as its answers: header codes and changes,
// service and error reports, overflow runs, raw-data and block reports,
// malformed texts, result codes, and commands queued between reports. The
// fuzzer's thread plays the GUI thread and runs every hand-over.
//
// Input: lines (LF). "=" and a digit answer that result code with the rest
// as the library's text; "!" queues the rest as a command; "~" makes the
// device a replayed file; any other line is a report (result 1), so a
// recording is an input as it stands. Once the lines are used up the device
// answers "connection lost".

#include "acquisition/QZ_GetReportThread.h"
#include "device/QZ_CommandEncoding.h"
#include "tests/support/NullDeviceApi.h"
#include "measurement/ZVM_DataManagement.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TAnswer {
    int Result = 1;
    std::string Text;
};

class TScriptDevice : public TNullDeviceApi {
public:
    explicit TScriptDevice(std::vector<TAnswer> script) : script_(std::move(script)) {}

    int GetReport(char, std::string& report) override
    {
        const size_t i = next_.fetch_add(1);
        if (i >= script_.size()) {
            report.clear();
            return 3;
        }
        report = script_[i].Text;
        return script_[i].Result;
    }
    int SendCommand(const std::string& escaped, std::string&) override
    {
        // The library ends a command at $00: what reaches it must hold none
        // and decode to exactly one of the commands queued.
        const auto decoded = DecodeCommand(escaped);
        if (escaped.empty() || escaped.find('\0') != std::string::npos || !decoded ||
            std::find(Commands.begin(), Commands.end(), *decoded) == Commands.end())
            std::abort();
        return 1;
    }
    bool IsFileDevice() override { return FileDevice; }

    bool FileDevice = false;
    std::vector<std::string> Commands;

private:
    std::vector<TAnswer> script_;
    std::atomic<size_t> next_{0};
};

/// The fuzzer's thread as the GUI thread: hand-overs wait here until run.
class TGuiQueue {
public:
    TGuiQueue()
        : dispatcher_([this](std::function<void()> call) {
              {
                  std::lock_guard lock(mutex_);
                  queue_.push_back(std::move(call));
              }
              ready_.notify_one();
          })
    {
    }
    const TQZ_GuiDispatcher& Dispatcher() const { return dispatcher_; }
    void RunUntil(const bool& done)
    {
        while (!done) {
            std::function<void()> call;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                call = std::move(queue_.front());
                queue_.pop_front();
            }
            call();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    TQZ_GuiDispatcher dispatcher_;
};

TZVM_DataManagement& Data()
{
    static TZVM_DataManagement* data = [] {
        auto* d = new TZVM_DataManagement;
        d->SetMarkerDefault("0");
        d->OnError = [](const std::string&) {};
        return d;
    }();
    return *data;
}

constexpr size_t MaxLines = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    std::vector<TAnswer> script;
    std::vector<std::string> commands;
    bool fileDevice = false;
    for (size_t start = 0; start < input.size() && script.size() < MaxLines;) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;
        if (line.size() >= 2 && line[0] == '=' && line[1] >= '0' && line[1] <= '9')
            script.push_back({line[1] - '0', std::string(line.substr(2))});
        else if (!line.empty() && line[0] == '!')
            commands.emplace_back(line.substr(1));
        else if (!line.empty() && line[0] == '~')
            fileDevice = true;
        else
            script.push_back({1, std::string(line)});
    }

    TScriptDevice device(std::move(script));
    device.FileDevice = fileDevice;
    device.Commands = commands;
    TGuiQueue gui;
    bool ended = false;
    auto thread = std::make_unique<TQZ_GetReportThread>(Data(), device, gui.Dispatcher());
    thread->OnReport = [](uint16_t code, const std::string&) {
        if (code & 0x8000)
            std::abort(); // the overflow bit is removed before a report is handed on
    };
    thread->OnResult = [](int code, const std::string&) {
        if (code != 0 && code != 3 && code != 4 && code != 7 && code != 9)
            std::abort();
    };
    thread->OnTerminate = [&ended](TQZ_GetReportThread&) { ended = true; };
    for (const std::string& command : commands)
        thread->AddCmd(command);
    TQZ_GetReportThread::Start(std::move(thread));
    gui.RunUntil(ended);
    TQZ_GetReportThread::WaitForAllEnded(std::chrono::seconds(10));
    return 0;
}
