#include "SimDevice.h"

#include "ReportFormatter.h"

#include <algorithm>

namespace qzsim {

TSimDevice::TSimDevice(const TSimConfig& cfg) : model_(cfg), faults_(cfg.faults), epoch_(TClock::now()) {}

uint64_t TSimDevice::LostReports() const
{
    std::lock_guard lock(mutex_);
    return lost_;
}

std::string TSimDevice::VersionText() const
{
    const TSimConfig& cfg = model_.Config();
    return "7001;" + cfg.name + " simulated counter, firmware 3.1, " + std::to_string(cfg.channels) +
           " channels, " + std::to_string(cfg.fdiCards) + " FDI cards";
}

int64_t TSimDevice::GatesBefore(TClock::time_point t) const
{
    if (gateSwitch_ && t > gateSwitch_->at)
        t = gateSwitch_->at;
    return std::max<int64_t>(0, (t - epoch_) / std::chrono::milliseconds(model_.GateMilliseconds()));
}

int64_t TSimDevice::Burst() const
{
    return std::max<int64_t>(1, BurstPeriod / std::chrono::milliseconds(model_.GateMilliseconds()));
}

void TSimDevice::SwitchGate()
{
    const TGateSwitch change = *gateSwitch_;
    gateSwitch_.reset();
    if (model_.Config().pace == EPace::Max) {
        model_.SetGateIndex(change.index);
        return;
    }
    // The counter's time goes on through the part of the old gate that had
    // begun: the model runs over it at the 1 ms gate (index 0), and the new
    // gate's grid starts at the moment of the change.
    const auto begun = std::chrono::duration_cast<std::chrono::milliseconds>(
        change.at - (epoch_ + std::chrono::milliseconds(model_.GateMilliseconds()) * gatesSinceEpoch_));
    if (begun.count() > 0) {
        model_.SetGateIndex(0);
        model_.Advance(begun.count());
    }
    model_.SetGateIndex(change.index);
    epoch_ = change.at;
    gatesSinceEpoch_ = 0;
}

bool TSimDevice::DataDue(TClock::time_point now, TClock::time_point& wakeAt)
{
    if (model_.Config().pace == EPace::Max)
        return true;
    // A gate change takes effect once the old gate's reports that were due
    // before it are out.
    if (gateSwitch_ && gatesSinceEpoch_ >= GatesBefore(gateSwitch_->at))
        SwitchGate();
    // What is due follows from the time since the epoch, and the next due time
    // from the count, so the pace never drifts.
    const auto gate = std::chrono::milliseconds(model_.GateMilliseconds());
    const int64_t due = GatesBefore(now);
    if (due > gatesSinceEpoch_ + MaxBacklog) {
        // Nobody fetched the reports: like the device's buffer, drop the
        // oldest and flag the next report with the overflow bit.
        const int64_t skip = due - gatesSinceEpoch_ - 1;
        model_.Advance(skip);
        gatesSinceEpoch_ += skip;
        lost_ += static_cast<uint64_t>(skip);
        overflowLeft_ = std::max<int64_t>(overflowLeft_, 1);
    }
    if (due > gatesSinceEpoch_)
        return true;
    // Short gates are delivered in bursts, as a counter's USB link does: the
    // caller wakes about every BurstPeriod and takes what is due, instead of
    // paying a sleep and a wake-up for every millisecond report.
    wakeAt = epoch_ + gate * (gatesSinceEpoch_ + Burst());
    return false;
}

void TSimDevice::ClearBuffer(TClock::time_point now)
{
    // A notice of dropped reports not fetched yet survives the clear: the
    // reports it tells of are lost all the same.
    const auto notice = std::find_if(ownReplies_.begin(), ownReplies_.end(),
                                     [](const std::string& r) { return r.starts_with("7022;"); });
    std::string waiting = notice == ownReplies_.end() ? std::string() : std::move(*notice);
    ownReplies_.clear();
    replies_.clear();
    clientReplies_.clear();
    clientRepliesInAll_ = 0;
    if (!waiting.empty())
        ownReplies_.push_back(std::move(waiting));
    if (model_.Config().pace == EPace::Max)
        return;
    // The counter's time goes on: the data reports the caller has fallen
    // behind by are dropped (at their place in the model's time), the ones of
    // the burst under way are already on their way to it, and the next one
    // comes at the next gate of the same grid.
    const int64_t behind = GatesBefore(now) - gatesSinceEpoch_ - Burst();
    if (behind > 0) {
        model_.Advance(behind);
        gatesSinceEpoch_ += behind;
        // Whoever sent the command (this program, an RPC client, a second
        // program on the network), the program reading the reports lost
        // them: the counter tells it to suppress the next frequency. One
        // notice waiting is enough, however many clears come before the
        // program fetches it.
        if (ownReplies_.empty())
            ownReplies_.push_back("7022;clear buffer: " + std::to_string(behind) + " reports dropped");
    }
}

void TSimDevice::MakeDataReport(char sep, std::string& text)
{
    ++gatesSinceEpoch_;
    const bool fdiChanged = model_.Advance(1);
    const bool overflow = overflowLeft_ > 0;
    if (overflow)
        --overflowLeft_;
    text.clear();
    if (model_.Config().fdiCards > 0 && (fdiChanged || firstData_)) {
        // The inputs belong to the column the next data report fills, so the
        // digital-input report goes first.
        model_.AppendFdiReport(text);
        std::string data;
        model_.AppendDataReport(data, sep, overflow);
        pending_.push_front(std::move(data));
    } else {
        model_.AppendDataReport(text, sep, overflow);
    }
    if (firstData_) {
        // The additional byte: the number of digital-input cards.
        Push("7040;0" + std::to_string(model_.Config().fdiCards));
        firstData_ = false;
    }
    if (model_.Config().secondsReports && model_.DeviceMs() / 1000 > lastSecond_) {
        lastSecond_ = model_.DeviceMs() / 1000;
        Push("7015;Seconds " + std::to_string(lastSecond_));
    }
}

int TSimDevice::InjectFault(uint64_t n, char sep, std::string& text)
{
    const auto fault = faults_.Take(n);
    if (!fault)
        return -1;
    const std::string& name = model_.Config().name;
    text.clear();
    switch (fault->kind) {
    case EFault::Overflow:
        overflowLeft_ += fault->arg;
        return -1;
    case EFault::Error:
        AppendHex4(text, fault->arg);
        text += ";Device error (simulated) at report " + std::to_string(n);
        return ResultReport;
    case EFault::ReSync:
        text = "7F51;Re-sync after lost data (simulated) at report " + std::to_string(n);
        return ResultReport;
    case EFault::Suppress:
        text = "7022;";
        return ResultReport;
    case EFault::Block:
        faults_.Add(TFault{EFault::BlockEnd, n + fault->arg, 0});
        text = "7002;Block start (simulated)";
        return ResultReport;
    case EFault::BlockEnd:
        text = "7003;Block end (simulated)";
        return ResultReport;
    case EFault::Lost:
    case EFault::Lost4:
        deadResult_ = fault->kind == EFault::Lost ? ResultLost : ResultLost4;
        deadText_ = "Connection to " + name + " lost (simulated)";
        text = deadText_;
        return deadResult_;
    case EFault::Fatal:
        deadResult_ = ResultFatal;
        deadText_ = "Fatal error of " + name + " (simulated)";
        text = deadText_;
        return deadResult_;
    case EFault::Malformed:
        switch (static_cast<EMalformed>(fault->arg)) {
        case EMalformed::BadHex:
            text = "ZQ7!;not a report";
            break;
        case EMalformed::Short:
            text = "31";
            break;
        case EMalformed::Truncated:
            AppendHex4(text, model_.HeaderWord());
            text += ";+00000000";
            break;
        case EMalformed::TooLong:
            model_.AppendTooLongReport(text, sep);
            break;
        }
        return ResultReport;
    case EFault::Warn:
        text = name + ": simulated notice at report " + std::to_string(n);
        return ResultNotice;
    case EFault::End:
        text = name + ": simulated end of data at report " + std::to_string(n);
        return ResultEnd;
    }
    return -1;
}

void TSimDevice::Reply(std::string text, uint64_t client)
{
    // The program's commands come one at a time (one per report it takes),
    // so their replies go out at once, as the device's own reports do.
    if (client == 0) {
        ownReplies_.push_back(std::move(text));
        return;
    }
    replies_.push_back(TReply{std::move(text), client});
    ++clientReplies_[client];
    ++clientRepliesInAll_;
}

void TSimDevice::TakeReply(std::string& text)
{
    TReply& reply = replies_.front();
    text = std::move(reply.text);
    if (auto it = clientReplies_.find(reply.client); it != clientReplies_.end() && --it->second == 0)
        clientReplies_.erase(it);
    --clientRepliesInAll_;
    replies_.pop_front();
}

int TSimDevice::GetReport(char sep, std::string& text)
{
    std::unique_lock lock(mutex_);
    const auto deadline = TClock::now() + MaxReportWait;
    while (true) {
        if (closed_) {
            text.clear();
            return ResultIdle;
        }
        if (deadResult_ != 0) {
            text = deadText_;
            return deadResult_;
        }
        const int injected = InjectFault(results_ + 1, sep, text);
        if (injected >= 0) {
            ++results_;
            return injected;
        }
        if (!pending_.empty() || !ownReplies_.empty()) {
            auto& queue = pending_.empty() ? ownReplies_ : pending_;
            text = std::move(queue.front());
            queue.pop_front();
            ++results_;
            return ResultReport;
        }
        const auto now = model_.Config().pace == EPace::Max ? TClock::time_point() : TClock::now();
        TClock::time_point wakeAt;
        const bool dataDue = DataDue(now, wakeAt);
        // Data first: RPC clients' replies go out while no data report is
        // due, and while some are, only one after every DataReportsPerReply
        // of them. So a caller too slow for both still keeps up with the data.
        if (!replies_.empty() && (!dataDue || dataSinceReply_ >= DataReportsPerReply)) {
            TakeReply(text);
            dataSinceReply_ = 0;
            ++results_;
            return ResultReport;
        }
        if (dataDue) {
            MakeDataReport(sep, text);
            ++dataSinceReply_;
            ++results_;
            return ResultReport;
        }
        if (now >= deadline) {
            text.clear();
            return ResultIdle;
        }
        wake_.wait_until(lock, std::min(wakeAt, deadline));
    }
}

int TSimDevice::SendCommand(const std::string& bytes, std::string& error)
{
    return Command(bytes, 0, error);
}

int TSimDevice::SendClientCommand(const std::string& bytes, uint64_t client, std::string& error)
{
    return Command(bytes, client, error);
}

bool TSimDevice::RepliesFit(const std::vector<TCommand>& commands, uint64_t client, std::string& error) const
{
    size_t asked = 0;
    for (const TCommand& cmd : commands)
        if (cmd.kind == ECommand::Version || cmd.kind == ECommand::ReCenter || cmd.kind == ECommand::Unknown)
            ++asked;
    if (client == 0 || asked == 0)
        return true; // the program's own commands come one at a time
    const auto it = clientReplies_.find(client);
    const size_t mine = it == clientReplies_.end() ? 0 : it->second;
    auto refuse = [&](const char* whose, size_t waiting, size_t limit) {
        error = std::string("busy: too many replies waiting for ") + whose + " (" + std::to_string(waiting) +
                " waiting, " + std::to_string(asked) + " asked, at most " + std::to_string(limit) + ")";
        return false;
    };
    if (mine + asked > MaxClientReplies)
        return refuse("this client", mine, MaxClientReplies);
    if (clientRepliesInAll_ + asked > MaxClientRepliesInAll)
        return refuse("all clients", clientRepliesInAll_, MaxClientRepliesInAll);
    return true;
}

int TSimDevice::Command(const std::string& bytes, uint64_t client, std::string& error)
{
    std::lock_guard lock(mutex_);
    if (closed_) {
        error = "Device " + model_.Config().name + " is closed";
        return 0;
    }
    if (deadResult_ != 0) {
        error = deadText_;
        return 0;
    }
    const std::vector<TCommand> commands = ParseCommands(bytes);
    // All or nothing: a refused command changes nothing.
    if (!RepliesFit(commands, client, error))
        return 0;
    const auto now = TClock::now();
    for (const TCommand& cmd : commands) {
        switch (cmd.kind) {
        case ECommand::Interval:
            // The new gate's pace starts at this moment, once the reports of
            // the old gate due until now are out. A second change before that
            // only changes the gate that follows.
            if (gateSwitch_) {
                gateSwitch_->index = cmd.arg;
                break;
            }
            gateSwitch_ = TGateSwitch{cmd.arg, now};
            if (model_.Config().pace == EPace::Max || gatesSinceEpoch_ >= GatesBefore(now))
                SwitchGate();
            break;
        case ECommand::Mode:
            model_.SetMode(cmd.arg);
            break;
        case ECommand::Scrambler:
            model_.SetScrambler(cmd.arg);
            break;
        case ECommand::Channels:
            model_.SelectChannels(cmd.arg);
            break;
        case ECommand::ReCenter: {
            std::string reply = "7020;$";
            AppendHex4(reply, model_.HeaderWord());
            Reply(std::move(reply), client);
            break;
        }
        case ECommand::SyncEnable:
            break;
        case ECommand::ClearBuffer:
            ClearBuffer(now);
            break;
        case ECommand::Version:
            Reply(VersionText(), client);
            break;
        case ECommand::Unknown: {
            std::string reply = "7E01;Unknown command $";
            reply += HexText(std::string(1, static_cast<char>(cmd.arg)));
            Reply(std::move(reply), client);
            break;
        }
        }
    }
    wake_.notify_all();
    return 1;
}

void TSimDevice::Close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    wake_.notify_all();
}

} // namespace qzsim
