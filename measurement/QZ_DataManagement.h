#pragma once

#include <atomic>
// Abstract base of the measurement data object: header of the last report,
// number format, channel count, frequency suppression flag, error and channel
// count events, and the cutting of reports into per-channel values. What a
// value means and what is stored per channel is left to the derived class.

#include "measurement/QZ_Continuity.h"
#include "measurement/QZ_Header.h"
#include "base/CommonTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

class TQZ_DataManagement {
public:
    /// Width of one measurement record: a separator and a 26-character value.
    static constexpr int ValueRecordWidth = 27;
    /// Width of one raw-data record: two separators and a 14-character item.
    static constexpr int RawRecordWidth = 16;

    TQZ_DataManagement();
    virtual ~TQZ_DataManagement();
    TQZ_DataManagement(const TQZ_DataManagement&) = delete;
    TQZ_DataManagement& operator=(const TQZ_DataManagement&) = delete;

    /// Cuts a measurement report (header below $6000, whole text as received)
    /// into values and stores them, then hands its record to the receivers
    /// (outside the lock). True when every record was added and EndReport
    /// accepted the report. A header that is not hex throws EConvertError;
    /// every other fault goes to OnError and gives false. Either way a
    /// report that is not stored breaks the line of reports.
    bool ExtractData(std::string_view aReport);
    /// The same for raw-data reports (header $6000..$6FFF).
    bool ExtractRawData(std::string_view aReport);

    /// Error line "DataManagement: " + message on the debug log, then OnError.
    void ReportError(const std::string& aMessage);
    /// A report lost as corrupted (a bad header, a field that is no number, a
    /// length that is no whole number of records): told, counted, and a break
    /// in the line of reports. Acquisition goes on with the next report.
    void TransferError(std::string_view aReport);
    /// Reports dropped as transfer errors since the data object was made.
    long TransferErrors() const { return transferErrors_.load(); }
    /// Debug log line with the new count, then OnChannelCount.
    void ChannelCountChanged(int32_t aCount);

    /// Takes "." or "," from the report text (the first found of the two, "." first).
    virtual void DetectDecimalSeparator(std::string_view aReport);
    virtual int32_t GetMaxKanal();
    virtual void SetValueHeader(uint16_t aHeader);
    virtual void AddValueString(std::string_view aValue, int32_t Kanal);
    virtual void AddRawData(std::string_view aItem, int32_t Kanal);
    virtual bool BeginReport(std::string_view aReport);
    virtual bool EndReport(std::string_view aReport);
    /// Digital-input report (header $7100).
    virtual bool AddFDIData(std::string_view aReport);
    /// The next report yields no frequency values (header $7022; the cause
    /// says who dropped data, when the report tells).
    virtual void SuppressNextFrequency(TQZ_Break cause = TQZ_Break::Suppressed);
    /// The counter dropped the reports not yet fetched (a clear-buffer
    /// command went out): the next report follows an unknown number of gates.
    virtual void ReportsDiscarded();
    /// Data were lost or the line of reports broke before the next report:
    /// it follows an unknown number of gates and yields no frequency. The
    /// one place where the data object learns of breaks; why goes to the
    /// debug log.
    void MarkBreak(TQZ_Break cause, std::string_view why = {});
    /// The break the next report will carry (None: it continues the line).
    TQZ_Break PendingBreak() const { return pendingBreak_; }
    /// While set, the next report yields no frequency values.
    bool SuppressFirstFrequency() const { return pendingBreak_ != TQZ_Break::None; }
    virtual void Clear();
    /// Re-sync report (header $7F51): aText is the trimmed payload line.
    virtual void ReSync(std::string_view aText);
    /// Acquisition ends: whatever the data object's receivers hold back (log
    /// records, the live analysis' batch) goes out now. The base has none.
    virtual void FlushLogs() {}
    /// The report thread has time (reports have stopped coming for now, or
    /// every few hundred reports): the receivers do what they held back for
    /// long enough. The base has none.
    virtual void FlushStaleLogs() {}
    /// Hands the record of the report just stored to its receivers; called
    /// by the extraction after the lock is released. The base has none.
    virtual void DeliverReport() {}

    /// The data object's lock; re-entrant. The base class has none: these do
    /// nothing unless the derived class provides one. Prefer TQZ_DataLock.
    virtual void Lock() {}
    virtual void Unlock() {}

    /// Decimal separator of the values ("." or "," once a report showed one).
    char GetDecimalSeparator() const { return FormatSettings.DecimalSeparator; }

    /// Number of channels in the last accepted report; 0 after Clear.
    int32_t ChannelCount = 0;
    /// Every error message of the data object (raised on the report thread).
    TQZ_OnText OnError;
    /// The new ChannelCount when it changes (raised on the report thread).
    TQZ_OnInt OnChannelCount;

protected:
    /// Number format of every conversion; only its decimal separator changes.
    TFormatSettings FormatSettings;

    /// Takes the pending break for the report being stored: from here on the
    /// next break belongs to the next report.
    TQZ_Break TakePendingBreak();

public:
    /// Header of the last report.
    TQZHeader ValueHeader{0xFFFF};

private:
    bool Extract(std::string_view aReport, bool raw);
    bool StoreRecords(std::string_view aReport, std::string_view D, bool raw);

    TQZ_Break pendingBreak_ = TQZ_Break::FirstReport;
    // The report before carried the overflow bit: the device may have lost
    // reports right after it as well.
    bool overflowFollowUp_ = false;
    // Read by the GUI thread for the state field, written by the report thread.
    std::atomic<long> transferErrors_{0};
};

/// Holds the data object's lock for a scope (the GUI thread reading several
/// values that must belong to the same report).
class TQZ_DataLock {
public:
    explicit TQZ_DataLock(TQZ_DataManagement& data) : data_(data) { data_.Lock(); }
    ~TQZ_DataLock() { data_.Unlock(); }
    TQZ_DataLock(const TQZ_DataLock&) = delete;
    TQZ_DataLock& operator=(const TQZ_DataLock&) = delete;

private:
    TQZ_DataManagement& data_;
};
