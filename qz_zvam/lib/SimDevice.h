#pragma once
// A simulated local counter: the model, paced by the monotonic clock (or as
// fast as the caller asks), with its status replies and injected faults.

#include "CommandParser.h"
#include "Device.h"
#include "FaultPlan.h"
#include "SimModel.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace qzsim {

class TSimDevice final : public TDevice {
public:
    explicit TSimDevice(const TSimConfig& cfg);

    int GetReport(char sep, std::string& text) override;
    int SendCommand(const std::string& bytes, std::string& error) override;
    int SendClientCommand(const std::string& bytes, uint64_t client, std::string& error) override;
    void Close() override;

    /// Reports the device has lost because nobody fetched them in time.
    uint64_t LostReports() const;

    /// Replies ($7001, $7020, $7E01) to one RPC client's commands that may
    /// wait at once; a command that would pass it is refused ("busy: ").
    static constexpr size_t MaxClientReplies = 32;
    /// The same for all RPC clients together.
    static constexpr size_t MaxClientRepliesInAll = 256;
    /// While data reports are due they go first; a reply to an RPC client
    /// takes a turn only after this many of them (and whenever none is due).
    static constexpr int DataReportsPerReply = 10;

private:
    /// Data reports a real device could hold before it drops and flags overflow.
    static constexpr int64_t MaxBacklog = 1000;
    static constexpr std::chrono::milliseconds BurstPeriod{10};

    /// A reply to an RPC client's command and who sent the command.
    struct TReply {
        std::string text;
        uint64_t client = 0;
    };
    /// A gate change that waits until the reports of the old gate that were
    /// due before it have been delivered.
    struct TGateSwitch {
        int index = 0;
        TClock::time_point at;
    };

    int Command(const std::string& bytes, uint64_t client, std::string& error);
    /// "busy: ..." when the replies these commands cause may not wait now.
    bool RepliesFit(const std::vector<TCommand>& commands, uint64_t client, std::string& error) const;
    void Reply(std::string text, uint64_t client);
    void TakeReply(std::string& text);

    /// Result of an injected fault due as report n, or -1 when none is due.
    int InjectFault(uint64_t n, char sep, std::string& text);
    /// True when the next data report is due; otherwise wakeAt is when it will be.
    bool DataDue(TClock::time_point now, TClock::time_point& wakeAt);
    void MakeDataReport(char sep, std::string& text);
    /// Gates of the current gate interval complete by t (not beyond a pending gate change).
    int64_t GatesBefore(TClock::time_point t) const;
    /// Data reports delivered together at a short gate.
    int64_t Burst() const;
    /// $80: the replies and the data reports the caller has fallen behind by go.
    void ClearBuffer(TClock::time_point now);
    void SwitchGate();
    void Push(std::string report) { pending_.push_back(std::move(report)); }
    std::string VersionText() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    TSimModel model_;
    TFaultPlan faults_;
    std::deque<std::string> pending_;    ///< status reports due before the next data report
    std::deque<std::string> ownReplies_; ///< replies to the program's commands: before the next data report
    std::deque<TReply> replies_;         ///< replies to RPC clients' commands, oldest first
    std::unordered_map<uint64_t, size_t> clientReplies_; ///< replies waiting per RPC client
    size_t clientRepliesInAll_ = 0;
    int dataSinceReply_ = 0;
    std::optional<TGateSwitch> gateSwitch_;
    bool closed_ = false;
    int deadResult_ = 0; ///< a lost or fatal result repeated from then on
    std::string deadText_;
    uint64_t results_ = 0; ///< results handed out, idle ones not counted
    int64_t overflowLeft_ = 0;
    uint64_t lost_ = 0;
    bool firstData_ = true;
    int64_t lastSecond_ = 0;
    TClock::time_point epoch_;    ///< start of the current gate interval's grid
    int64_t gatesSinceEpoch_ = 0; ///< data reports made since epoch_
};

} // namespace qzsim
