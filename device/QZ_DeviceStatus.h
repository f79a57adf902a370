#pragma once
// How the counter's reported state reaches the main window: which reports
// change the status lines, when a header word is applied to the interval,
// mode and scrambler boxes, which messages the user gets, and when a
// re-center is confirmed. The decisions live here; the window supplies the
// boxes, the message list, the report thread and the data object through
// TQZ_DeviceStatusHost.

#include "base/GraphQuantity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The fields of a decoded report header word that the window applies.
struct TQZ_HeaderFields {
    uint16_t HeaderWord = 0; ///< overflow bit cleared
    bool ModeValid = true;
    bool GateValid = true;
    int IntervalIndex = 0;
    int IntervalMs = 1;
    int Mode = 0;
    int Scrambler = 0;
};

/// What a report mode does to the log check boxes and graph radio buttons.
/// An empty optional leaves that control's enabled state alone.
struct TQZ_ModeControls {
    std::string_view PhaseLogCaption;
    std::optional<bool> PhaseLogEnabled;
    std::optional<bool> FrequLogEnabled;
    std::optional<bool> PhDffLogEnabled;
    bool PhaDiffEnabled = true;
    bool RelFreEnabled = true;
    bool AbsFreEnabled = true;
};

class TQZ_DeviceStatusHost {
public:
    virtual ~TQZ_DeviceStatusHost() = default;

    virtual TQZ_HeaderFields DecodeHeader(uint16_t headerWord) = 0;

    /// Programmatic selections: none of them sends a command.
    virtual void SelectInterval(int entry) = 0;
    virtual std::string IntervalText() = 0;
    virtual void SelectMode(int entry) = 0;
    virtual int SelectedMode() = 0;
    virtual std::string ModeText() = 0;
    virtual bool ScramblerHasFixed() = 0;
    /// Adds "fixed" as an entry the box can show but the user cannot choose.
    virtual void AddScramblerFixed() = 0;
    virtual void RemoveScramblerFixed() = 0;
    virtual void SelectScrambler(int entry) = 0;
    virtual int SelectedScrambler() = 0;
    virtual std::string ScramblerText() = 0;
    virtual void ApplyModeControls(const TQZ_ModeControls& controls) = 0;
    virtual TGraphQuantity GraphQuantity() = 0;
    /// Selecting a quantity acts as the user's click (unit label, setting).
    virtual void SelectGraphQuantity(TGraphQuantity quantity) = 0;
    virtual void SetIntervalMs(int ms) = 0;

    virtual void AddError(const std::string& text) = 0;
    virtual void AddWarning(const std::string& text) = 0;
    virtual void AddInfo(const std::string& text) = 0;

    virtual bool ReportThreadExists() = 0;
    virtual uint16_t ReportThreadHeaderWord() = 0;

    virtual void DataReCenter() = 0;
    virtual void DataSuppressNextFrequency() = 0;
    virtual void DataSetMarker(const std::string& text) = 0;
};

class TQZ_DeviceStatus {
public:
    static constexpr int NoHeader = 65536;

    explicit TQZ_DeviceStatus(TQZ_DeviceStatusHost& host) : host_(host) {}

    void ThreadEventReport(uint16_t code, const std::string& text);
    void HeaderChanged(uint16_t headerWord, bool announce);
    bool SetIntervalIndex(int index, int ms);
    bool SetMode(int mode);
    bool SetScrambler(int value);
    /// The user opens the scrambler list.
    void ScramblerDropDown();

    /// Controls of a report mode entry (0..6).
    static TQZ_ModeControls ModeControlsFor(int entry);

    /// Entry the channels box selects for a reported channel count (25 entries).
    static int ChannelEntryFor(int count, int entries);

    int LastHeaderWord = NoHeader;
    int IntervalIndex = 0;
    int Mode = 0;
    int Scrambler = 0;
    bool ReCenterPending = false;
    /// "Version" clicks not yet answered: a version reply ($7001) goes to
    /// the message list only as the answer to one of them; the replies that
    /// other clients of a shared counter asked for show in the status line.
    int VersionRequests = 0;
    std::string StatusLine;
    std::string SecondsLine;

private:
    bool Announce() const { return LastHeaderWord != NoHeader; }

    TQZ_DeviceStatusHost& host_;
};
