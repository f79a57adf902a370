#pragma once
// A report thread between the fakes: every event it hands over is recorded
// as a line of text on the (test's) GUI thread.

#include <gtest/gtest.h>

#include "ReportThreadFakes.h"
#include "acquisition/QZ_GetReportThread.h"

namespace zvtest {

/// A 16-bit code as four upper-case hex digits.
inline std::string Hex4(uint16_t code)
{
    return HexText(std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
}

class ReportThreadTest : public ::testing::Test {
protected:
    TLogCapture log;
    TFakeGui gui;
    TFakeDevice firstDevice;
    std::vector<std::unique_ptr<TFakeDevice>> laterDevices;
    TFakeDevice* device = &firstDevice; // the device the next thread talks to
    TRecordingData data;
    TQZ_DeviceApi* api = nullptr; // when set, the next thread talks to it instead
    // Written on the GUI thread (this test's thread) only.
    std::vector<std::string> events;
    std::vector<int> headerWords; // the thread's header word at each OnReport
    TQZ_GetReportThread* thread = nullptr;
    bool ended = false;

    void TearDown() override
    {
        Stop();
        EXPECT_TRUE(TQZ_GetReportThread::WaitForAllEnded(std::chrono::seconds(10)));
    }

    /// A thread with every event connected, not started.
    std::unique_ptr<TQZ_GetReportThread> Make()
    {
        auto t = std::make_unique<TQZ_GetReportThread>(data, api ? *api : *device, gui.Dispatcher());
        Connect(*t);
        return t;
    }

    void Connect(TQZ_GetReportThread& t)
    {
        t.OnErrorText = [this](const std::string& text) { events.push_back("Error " + text); };
        t.OnResult = [this](int code, const std::string& text) {
            events.push_back("Result " + std::to_string(code) + " " + text);
        };
        t.OnOverflow = [this](TQZ_GetReportThread&) { events.push_back("Overflow"); };
        t.OnReport = [this](uint16_t code, const std::string& text) {
            events.push_back("Report " + Hex4(code) + " " + text);
            headerWords.push_back(thread ? thread->CurrentHeaderWord() : -2);
        };
        t.OnInfo = [this](TQZ_GetReportThread&) { events.push_back("Info"); };
        t.OnTerminate = [this](TQZ_GetReportThread& sender) {
            if (&sender == thread)
                thread = nullptr;
            ended = true;
            events.push_back("Terminate");
        };
    }

    void Start(std::unique_ptr<TQZ_GetReportThread> t = nullptr)
    {
        ended = false;
        thread = TQZ_GetReportThread::Start(t ? std::move(t) : Make());
    }

    /// Plays steps to a running thread (started if none) until it has
    /// evaluated them all or has ended by itself.
    void Feed(const std::vector<TStep>& steps)
    {
        device->Push(steps);
        if (!thread)
            Start();
        ASSERT_TRUE(gui.ProcessUntil([&] { return ended || device->ScriptDone(); }));
    }

    /// Starts t with the steps already waiting, plays them and ends it.
    void Play(std::unique_ptr<TQZ_GetReportThread> t, const std::vector<TStep>& steps)
    {
        device->Push(steps);
        Start(std::move(t));
        Play({});
    }

    /// Feed, then end the thread.
    void Play(const std::vector<TStep>& steps)
    {
        Feed(steps);
        Stop();
    }

    /// A device without left-overs of an earlier script, for the next thread.
    TFakeDevice& FreshDevice()
    {
        laterDevices.push_back(std::make_unique<TFakeDevice>());
        device = laterDevices.back().get();
        return *device;
    }

    void Stop()
    {
        TQZ_GetReportThread::TerminateAndWait(thread, [&] { gui.ProcessEvents(); });
    }

    /// Reports as result-1 steps.
    static std::vector<TStep> Reports(const std::vector<std::string>& texts)
    {
        std::vector<TStep> steps;
        for (const auto& t : texts)
            steps.push_back({1, t});
        return steps;
    }

    /// Events without the final "Terminate".
    std::vector<std::string> EventsBeforeEnd() const
    {
        std::vector<std::string> e = events;
        if (!e.empty() && e.back() == "Terminate")
            e.pop_back();
        return e;
    }
};

} // namespace zvtest
