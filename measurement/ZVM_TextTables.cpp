// Texts of the data object: the log columns, the report text view, the end
// of a report that publishes them (and hands the display table its lines),
// and the log series switches.

#include "measurement/ZVM_DataManagement.h"

#include "diagnostics/LogUnit.h"
#include "measurement/ShortCopy.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Width of a phase column of the log records.
constexpr size_t PhaseTextWidth = 26;
// A value may fill its column but for one blank in front: the columns of a
// record follow one another without a separator, and a reader must tell them
// apart.
constexpr size_t PhaseTextRoom = PhaseTextWidth - 1;

// Appends texts[first..last] to out with room for `spare` characters more:
// out grows at most once, and each text is one copy.
template <size_t N>
void AppendTexts(std::string& out, const std::array<std::string, N>& texts, int first, int last, size_t spare)
{
    const size_t start = out.size();
    size_t size = start;
    for (int k = first; k <= last; ++k)
        size += texts[static_cast<size_t>(k)].size();
    out.reserve(size + spare);
    out.resize(size);
    char* p = out.data() + start;
    for (int k = first; k <= last; ++k) {
        const std::string& text = texts[static_cast<size_t>(k)];
        CopyShortText(p, text.data(), text.size());
        p += text.size();
    }
}

} // namespace

void TZVM_DataManagement::PhaseText(std::string& out, const TSplitValue& V, int D) const
{
    // A phase or phase difference is a 26-character column of its log. The
    // data object keeps its values within that (differences modulo the phase
    // field), but a value too wide keeps its column with fewer decimals, and
    // one that cannot be shown at all gets the marker.
    if (std::isfinite(V.Frac)) {
        for (int decimals = D; decimals >= 0; --decimals) {
            FormatSplitTo(out, V, decimals, FormatSettings.DecimalSeparator);
            if (out.size() <= PhaseTextRoom || (out.size() == PhaseTextWidth && out.front() == ' '))
                return;
        }
    }
    PhaseMarker(out, D);
}

void TZVM_DataManagement::PhaseMarker(std::string& out, int D) const
{
    // Laid out like a value with D decimals: three dashes on either side of
    // the separator, where the digits next to it would stand.
    out.assign(PhaseTextWidth, ' ');
    const int sep = std::clamp(25 - D, 3, static_cast<int>(PhaseTextWidth) - 4);
    for (int i = sep - 3; i < sep + 4; ++i)
        out[static_cast<size_t>(i)] = '-';
    out[static_cast<size_t>(sep)] = FormatSettings.DecimalSeparator;
}

void TZVM_DataManagement::BuildReportText(std::string_view aReport)
{
    ReportText.clear();
    const size_t first = aReport.find(';');
    if (first == std::string_view::npos) {
        ReportText.assign(aReport);
        return;
    }
    ReportText.append(aReport.substr(0, first + 1));
    std::string_view rest = aReport.substr(first + 1);
    int onLine = 0;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        if (end == std::string_view::npos || end == 0)
            break;
        if (onLine == 4) {
            ReportText.append("\r\n     ");
            onLine = 0;
        }
        ReportText.append(rest.substr(0, end + 1));
        rest.remove_prefix(end + 1);
        ++onLine;
    }
    ReportText.append(rest);
}

void TZVM_DataManagement::JoinColumns(std::string& out,
                                      const std::array<std::string, MaxKanal + 1>& texts) const
{
    out.clear();
    if (texts[1].empty())
        return;
    AppendTexts(out, texts, 1, LastKanal, 32); // room for the combination's frequency
}

bool TZVM_DataManagement::BeginReport(std::string_view aReport)
{
    TQZ_DataLock guard(*this);
    // The report text is laid out when the display asks for it (ten times a
    // second), not for every report.
    NewReport.assign(aReport);
    record_.ValueColumns.clear();
    record_.FrequColumns.clear();
    record_.PhaDiffColumns.clear();
    LastKanal = 0;
    // The one decision on continuity for this report: what broke the line of
    // reports since the previous one, and for each channel how many gates
    // passed since its own last value.
    record_.Break = TakePendingBreak();
    for (int K = 1; K <= MaxKanal; ++K) {
        if (record_.Break != TQZ_Break::None) {
            // A channel that never had a value keeps saying so.
            if (HadValue(K))
                lineBreak_[K] = record_.Break;
            sinceLast_[K] = -1;
        } else if (sinceLast_[K] >= 0) {
            ++sinceLast_[K];
        }
    }
    ValueText[1].clear();
    FrequText[1].clear();
    PhaDiffText[1].clear();
    FrequConvRing[0][0] = 0.0;
    Frequ[0] = 0.0;
    AvgFrequ[0] = 0.0;
    return true;
}

bool TZVM_DataManagement::EndReport(std::string_view)
{
    TQZ_DataLock guard(*this);
    const uint8_t mode = ValueHeader.Mode;
    const int n = LastKanal;
    TZVM_ReportValues& r = record_;
    // A frequency record needs every channel's frequency: a report in which
    // one channel's value does not follow its last one by one gate has none.
    bool allFrequencies = true;
    for (int k = 1; k <= n; ++k)
        allFrequencies = allFrequencies && r.Ch[static_cast<size_t>(k)].Line.Continuous();
    JoinColumns(r.ValueColumns, ValueText);
    JoinColumns(r.PhaDiffColumns, PhaDiffText);
    if (mode == 2 || mode == 3 || allFrequencies)
        JoinColumns(r.FrequColumns, FrequText);
    else
        r.FrequColumns.clear();

    TZVM_DisplayTable::TLinComb linComb;
    bool hasLinComb = false;
    auto addLinComb = [&] {
        TZVM_DisplayTable::AppendFrequText(r.FrequColumns, Frequ[0], FormatSettings.DecimalSeparator);
        linComb.Frequ = Frequ[0];
        linComb.Offset = RelativeOffset(FrequConvRing[0][0], Nom_Frequ_[0]);
        hasLinComb = true;
        CompleteLinCombNominal();
    };
    r.PhaseRecord = r.FrequRecord = r.PhaDiffRecord = false;
    switch (mode) {
    case 0:
    case 1:
    case 6:
        if (allFrequencies)
            addLinComb();
        r.PhaseRecord = r.PhaDiffRecord = true;
        r.FrequRecord = allFrequencies;
        if (r.Break != TQZ_Break::None)
            Logger.Log("SuppressFirstFrequency wird jetzt false gesetzt");
        break;
    case 2:
    case 3:
        addLinComb();
        r.FrequRecord = true;
        break;
    case 4:
    case 5:
        r.PhaDiffRecord = true;
        break;
    default:
        break;
    }
    // The display lays the table out from this when it asks for it.
    const TZVM_DisplayTable::THeader shown{ValueHeader.HeaderWord, mode, FrequConvMode, Lost,
                                           FormatSettings.DecimalSeparator};
    table_.Publish(shown, n, {ValueText, r.ValueColumns}, {FrequText, r.FrequColumns},
                   {PhaDiffText, r.PhaDiffColumns}, hasLinComb ? &linComb : nullptr);
    // One time stamp for every receiver of the report.
    r.Time = logClock_ ? logClock_() : std::chrono::system_clock::now();
    r.Marker = ReCenterRequest ? std::string(ReCenterMarker) : Marker;
    r.FDIText = FDIText;
    FinishRecord();
    ReCenterRequest = false;
    Marker = MarkerDefault;
    FDIText.clear();
    RingIndex = RingIndex >= LastColumn ? 0 : RingIndex + 1;
    // Beyond a full ring the graph only ever catches up from the oldest
    // column, so the count need not grow further (and must not overflow).
    if (PendingCount <= LastColumn)
        ++PendingCount;
    Report.swap(NewReport);
    reportTextStale_ = true;
    return true;
}

std::string TZVM_DataManagement::GetDisplayText()
{
    TQZ_DataLock guard(*this);
    if (!headerApplied_)
        return "no data";
    if (ValueHeader.Mode <= 6)
        return table_.Text();
    return "no measurement data\r\nmode: " + IntToStr(ValueHeader.Mode);
}

std::string TZVM_DataManagement::GetReportText()
{
    TQZ_DataLock guard(*this);
    if (reportTextStale_) {
        BuildReportText(Report);
        reportTextStale_ = false;
    }
    return ReportText;
}

void TZVM_DataManagement::StartLog(int kind)
{
    TZVM_LogWriters::CheckKind(kind);
    char separator;
    {
        TQZ_DataLock guard(*this);
        separator = FormatSettings.DecimalSeparator;
    }
    logs_.Start(kind, separator);
}

void TZVM_DataManagement::FlushLogs()
{
    std::lock_guard receivers(receiversMutex_);
    for (TZVM_ReportSink* r : receivers_)
        r->Idle(true);
}

void TZVM_DataManagement::FlushStaleLogs()
{
    std::lock_guard receivers(receiversMutex_);
    for (TZVM_ReportSink* r : receivers_)
        r->Idle(false);
}

void TZVM_DataManagement::StopLog(int kind)
{
    logs_.Stop(kind);
}

bool TZVM_DataManagement::IsLogging(int kind)
{
    return logs_.IsLogging(kind);
}

std::string TZVM_DataManagement::LogFileName(int kind)
{
    return logs_.FileName(kind);
}

void TZVM_DataManagement::SetLogDirectory(const std::string& directory)
{
    logs_.SetDirectory(directory);
}

void TZVM_DataManagement::SetLogClock(TZVM_Clock clock)
{
    {
        TQZ_DataLock guard(*this);
        logClock_ = clock;
    }
    logs_.SetClock(std::move(clock));
}

// Copies of the current report's texts, for tests and tools.
std::string TZVM_DataManagement::GetLineText(int32_t index)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.LineText: index ", index, 0, MaxKanal);
    return table_.LineText(index);
}

std::string TZVM_DataManagement::GetFrequText(int32_t kanal)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.FrequText: kanal ", kanal, 1, MaxKanal);
    return FrequText[kanal];
}

std::string TZVM_DataManagement::GetPhaDiffText(int32_t kanal)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.PhaDiffText: kanal ", kanal, 1, MaxKanal);
    return PhaDiffText[kanal];
}

std::string TZVM_DataManagement::GetLinCombLine()
{
    TQZ_DataLock guard(*this);
    return table_.LinCombLine();
}

std::string TZVM_DataManagement::GetValueColumns()
{
    TQZ_DataLock guard(*this);
    return record_.ValueColumns;
}

std::string TZVM_DataManagement::GetFrequColumns()
{
    TQZ_DataLock guard(*this);
    return record_.FrequColumns;
}

std::string TZVM_DataManagement::GetPhaDiffColumns()
{
    TQZ_DataLock guard(*this);
    return record_.PhaDiffColumns;
}

std::string TZVM_DataManagement::GetFDIText()
{
    TQZ_DataLock guard(*this);
    return FDIText;
}

std::string TZVM_DataManagement::GetMarker()
{
    TQZ_DataLock guard(*this);
    return Marker;
}

TQZ_Continuity TZVM_DataManagement::GetContinuity(int32_t kanal)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.Continuity: kanal ", kanal, 1, MaxKanal);
    return record_.Ch[static_cast<size_t>(kanal)].Line;
}
