/*
 * Passes stored report records, free lines and idle ticks to up to three log writers, one per
 * series kind, which Start creates and Stop or the destructor removes. Every member that reaches a
 * writer holds mutex_, so writes from the report thread and Start or Stop from the GUI thread
 * never overlap. ReportStored writes only the series that the report asks for and that are
 * running. Idle flushes every held record when final, and otherwise only stale ones.
 */
#include "measurement/ZVM_LogWriters.h"

#include "base/CommonTypes.h"
#include "diagnostics/LogUnit.h"

#include <string_view>

namespace {

// Indexed by kind, like samplers_ and fault_. Each entry serves both as the file pattern and as
// the label in error messages.
constexpr std::string_view Suffixes[TZVM_LogWriters::Kinds] = {"_Phase.txt", "_Frequ.txt", "_PhDff.txt"};

} // namespace

TZVM_LogWriters::TZVM_LogWriters() = default;

TZVM_LogWriters::~TZVM_LogWriters()
{
    std::lock_guard lock(mutex_);
    for (auto& s : samplers_)
        s.reset();
}

void TZVM_LogWriters::CheckKind(int kind)
{
    if (kind < 0 || kind >= Kinds)
        throw EQZ_Exception("DataManagement.Log: kind " + IntToStr(kind) + " out of range: 0 .. 2");
}

void TZVM_LogWriters::ReportStored(const TZVM_ReportValues& r)
{
    // Both arrays follow kind order, so kind k takes its record flag and its column text from the
    // same position.
    const bool wanted[Kinds] = {r.PhaseRecord, r.FrequRecord, r.PhaDiffRecord};
    const std::string* columns[Kinds] = {&r.ValueColumns, &r.FrequColumns, &r.PhaDiffColumns};
    std::lock_guard lock(mutex_);
    for (int kind = 0; kind < Kinds; ++kind) {
        if (!wanted[kind] || !samplers_[kind])
            continue;
        // The writers report their own failures and go on; should one raise
        // all the same, the other series and the rest of the report must not
        // pay for it.
        try {
            samplers_[kind]->WriteRecord(r.Time, r.Marker, r.FDIText, *columns[kind]);
            // A good write clears the flag, so the next failure of this series is reported again.
            fault_[kind] = false;
        } catch (const std::exception& e) {
            // Only the first failure in a row is reported: three failing reports in a row give one
            // message.
            if (!fault_[kind]) {
                fault_[kind] = true;
                const std::string message = std::string(Suffixes[kind]) + " log: " + e.what();
                Logger.LogError("DataManagement: " + message);
                if (OnError)
                    OnError(message);
            }
        }
    }
}

void TZVM_LogWriters::FreeLine(const std::string& line, bool frequencySuppressed)
{
    std::lock_guard lock(mutex_);
    if (samplers_[0])
        samplers_[0]->WriteLine(line);
    if (samplers_[2])
        samplers_[2]->WriteLine(line);
    // The frequency file alone skips a suppressed line; the phase and phase-difference files
    // always get it.
    if (samplers_[1] && !frequencySuppressed)
        samplers_[1]->WriteLine(line);
}

void TZVM_LogWriters::Idle(bool final)
{
    if (final)
        Flush();
    else
        FlushStale();
}

void TZVM_LogWriters::Start(int kind, char decimalSeparator)
{
    CheckKind(kind);
    std::lock_guard lock(mutex_);
    // The old writer is destroyed first. If Open below throws, the series stays stopped with an
    // empty slot.
    samplers_[kind].reset();
    const std::string pattern =
        directory_.empty() ? std::string(Suffixes[kind]) : directory_ + "/" + std::string(Suffixes[kind]);
    auto sampler = std::make_unique<TZVM_DataSampler>(pattern, decimalSeparator, clock_);
    // A failing write is told to the user once, like every other error of the
    // data object (the writer has put it on the debug log already).
    sampler->OnError = [this](const std::string& message) {
        if (OnError)
            OnError(message);
    };
    sampler->SetHoldTime(HoldTime);
    sampler->Open();
    samplers_[kind] = std::move(sampler);
}

void TZVM_LogWriters::Stop(int kind)
{
    CheckKind(kind);
    std::lock_guard lock(mutex_);
    samplers_[kind].reset();
}

bool TZVM_LogWriters::IsLogging(int kind)
{
    CheckKind(kind);
    std::lock_guard lock(mutex_);
    return samplers_[kind] && samplers_[kind]->IsOpen();
}

std::string TZVM_LogWriters::FileName(int kind)
{
    CheckKind(kind);
    std::lock_guard lock(mutex_);
    return samplers_[kind] && samplers_[kind]->IsOpen() ? samplers_[kind]->FileName() : std::string();
}

void TZVM_LogWriters::Flush()
{
    std::lock_guard lock(mutex_);
    for (auto& s : samplers_)
        if (s)
            s->Flush();
}

void TZVM_LogWriters::FlushStale()
{
    std::lock_guard lock(mutex_);
    for (auto& s : samplers_)
        if (s)
            s->FlushStale();
}

void TZVM_LogWriters::SetDirectory(const std::string& directory)
{
    std::lock_guard lock(mutex_);
    directory_ = directory;
}

void TZVM_LogWriters::SetClock(TZVM_Clock clock)
{
    std::lock_guard lock(mutex_);
    // Only writers created by later Start calls get this clock.
    clock_ = std::move(clock);
}
