#include "measurement/QZ_DataManagement.h"

#include "diagnostics/LogUnit.h"

#include <utility>

TQZ_DataManagement::TQZ_DataManagement() : FormatSettings(SystemFormatSettings()) {}

TQZ_DataManagement::~TQZ_DataManagement() = default;

void TQZ_DataManagement::ReportError(const std::string& aMessage)
{
    Logger.LogError("DataManagement: " + aMessage);
    if (OnError)
        OnError(aMessage);
}

void TQZ_DataManagement::TransferError(std::string_view aReport)
{
    ++transferErrors_;
    ReportError("Transfer error. Data lost: %" + std::string(aReport) + "%");
    MarkBreak(TQZ_Break::TransferError, "report dropped");
}

void TQZ_DataManagement::ChannelCountChanged(int32_t aCount)
{
    Logger.Log("DataManagement: ChannelCount=" + IntToStr(aCount));
    if (OnChannelCount)
        OnChannelCount(aCount);
}

void TQZ_DataManagement::DetectDecimalSeparator(std::string_view aReport)
{
    char sep;
    if (aReport.find('.') != std::string_view::npos)
        sep = '.';
    else if (aReport.find(',') != std::string_view::npos)
        sep = ',';
    else
        return;
    if (sep == FormatSettings.DecimalSeparator)
        return;
    FormatSettings.DecimalSeparator = sep;
    Logger.Log(std::string("QZ_DataManagement.DecimalSeparator: ") + sep);
}

int32_t TQZ_DataManagement::GetMaxKanal()
{
    throw EQZ_Exception("In abgeleiteten Klassen \xFC"
                        "berschreiben: GetMaxKanal");
}

void TQZ_DataManagement::SetValueHeader(uint16_t aHeader)
{
    ValueHeader.SetHeader(aHeader);
}

void TQZ_DataManagement::AddValueString(std::string_view, int32_t)
{
    throw EQZ_Exception("In abgeleiteten Klassen \xFC"
                        "berschreiben: AddValueString");
}

void TQZ_DataManagement::AddRawData(std::string_view, int32_t)
{
    throw EQZ_Exception("In abgeleiteten Klassen \xFC"
                        "berschreiben: AddRawData");
}

bool TQZ_DataManagement::BeginReport(std::string_view)
{
    return true;
}

bool TQZ_DataManagement::EndReport(std::string_view)
{
    return true;
}

bool TQZ_DataManagement::AddFDIData(std::string_view)
{
    return true;
}

void TQZ_DataManagement::SuppressNextFrequency(TQZ_Break cause)
{
    MarkBreak(cause, BreakText(cause));
}

void TQZ_DataManagement::ReportsDiscarded()
{
    MarkBreak(TQZ_Break::ClearBuffer, "clear buffer");
}

void TQZ_DataManagement::Clear()
{
    TQZ_DataLock guard(*this);
    pendingBreak_ = TQZ_Break::FirstReport;
    overflowFollowUp_ = false;
    ChannelCount = 0;
}

void TQZ_DataManagement::ReSync(std::string_view)
{
    MarkBreak(TQZ_Break::ReSync);
}

void TQZ_DataManagement::MarkBreak(TQZ_Break cause, std::string_view why)
{
    TQZ_DataLock guard(*this);
    // The first cause is the one told: later ones before the next report
    // change nothing about it.
    if (pendingBreak_ == TQZ_Break::None)
        pendingBreak_ = cause;
    if (why.empty())
        Logger.Log("SuppressFirstFrequency wird true gesetzt");
    else
        Logger.Log("DataManagement: " + std::string(why) + " -> SuppressFirstFrequency wird true gesetzt");
}

TQZ_Break TQZ_DataManagement::TakePendingBreak()
{
    return std::exchange(pendingBreak_, TQZ_Break::None);
}

namespace {

constexpr uint16_t OverflowBit = 0x8000;

// Value of the four hex digits at the start of a report; anything else is a
// malformed header and goes to the caller as a conversion error.
uint16_t ReportHeaderWord(std::string_view report)
{
    if (report.size() < 4)
        throw EConvertError("'" + std::string(report) + "' is not a valid integer value");
    uint16_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = report[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            throw EConvertError("'$" + std::string(report.substr(0, 4)) + "' is not a valid integer value");
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return value;
}

// Records have a fixed width, and each starts with the separators the first
// one starts with, whichever they are: a value longer or shorter than its
// field shifts every record after it (and the characters after a long last
// value are no record of their own), so such a report cannot be read.
bool Misaligned(std::string_view D, size_t width, size_t separators)
{
    for (size_t at = 0; at < D.size(); at += width)
        for (size_t i = 0; i < separators && at + i < D.size(); ++i)
            if (D[at + i] != D[i])
                return true;
    return false;
}

} // namespace

bool TQZ_DataManagement::ExtractData(std::string_view aReport)
{
    return Extract(aReport, false);
}

bool TQZ_DataManagement::ExtractRawData(std::string_view aReport)
{
    return Extract(aReport, true);
}

bool TQZ_DataManagement::Extract(std::string_view aReport, bool raw)
{
    const int width = raw ? RawRecordWidth : ValueRecordWidth;
    uint16_t header;
    try {
        header = ReportHeaderWord(aReport);
    } catch (const EConvertError&) {
        // Whatever the report was, it is lost.
        MarkBreak(TQZ_Break::TransferError, "report dropped");
        throw;
    }
    int32_t maxKanal;
    {
        TQZ_DataLock guard(*this);
        if (!raw)
            DetectDecimalSeparator(aReport);
        SetValueHeader(header);
        maxKanal = GetMaxKanal();
        // The overflow bit says the device lost reports: neither this report
        // nor the one after it may take a frequency across the gap.
        if (header & OverflowBit) {
            overflowFollowUp_ = true;
            MarkBreak(TQZ_Break::Overflow, "overflow bit");
        } else if (overflowFollowUp_) {
            overflowFollowUp_ = false;
            MarkBreak(TQZ_Break::OverflowRunEnd, "first report after an overflow run");
        }
    }

    std::string_view D = aReport.substr(4);
    while (!D.empty() && static_cast<unsigned char>(D.back()) < 33)
        D.remove_suffix(1);
    const bool misaligned = Misaligned(D, static_cast<size_t>(width), raw ? 2 : 1);
    const size_t Max = static_cast<size_t>(maxKanal > 0 ? maxKanal : 0) * width;
    if (!misaligned && D.size() > Max) {
        ReportError(std::string(raw ? "Raw data too long! Truncated to "
                                    : "Measurement data too long! Truncated to ") +
                    IntToStr(static_cast<int64_t>(Max)) + " Bytes!");
        D = D.substr(0, Max);
    }
    if (misaligned || D.size() < static_cast<size_t>(width)) {
        TransferError(aReport);
        return false;
    }
    const bool result = StoreRecords(aReport, D, raw);
    if (result) {
        // The receivers (log files, report log, live analysis) take the
        // record with the lock released: a slow disk or a batch of the
        // analysis never holds up the display.
        DeliverReport();
    }
    return result;
}

bool TQZ_DataManagement::StoreRecords(std::string_view aReport, std::string_view D, bool raw)
{
    const int width = raw ? RawRecordWidth : ValueRecordWidth;
    const int32_t N = static_cast<int32_t>(D.size() / width);
    bool result = false;
    std::string failure;
    {
        TQZ_DataLock guard(*this);
        if (!BeginReport(aReport))
            return false;
        try {
            for (int32_t k = 1; k <= N; ++k) {
                const size_t start = static_cast<size_t>(k - 1) * width;
                if (raw)
                    AddRawData(D.substr(start + 2, 14), k);
                else
                    AddValueString(D.substr(start + 1, 26), k);
            }
            result = EndReport(aReport);
        } catch (const std::exception& e) {
            failure = std::string(raw ? "GetReport.ExtractRawData Exception(" : "ExtractData Exception(") +
                      ExceptionClassName(e) + "): " + e.what();
        }
    }
    if (!failure.empty()) {
        ReportError(failure);
        // The channels before the failing value moved on and those after it
        // did not: no channel may take its next frequency from this report.
        MarkBreak(TQZ_Break::TransferError, "report dropped");
        return false;
    }
    if (result && N != ChannelCount) {
        ChannelCount = N;
        ChannelCountChanged(N);
    }
    return result;
}
