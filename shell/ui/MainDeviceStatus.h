#pragma once
// The main window's side of the device status: the boxes, log check boxes
// and graph buttons that follow what the counter reports, and the handlers
// of the data object's channel-count and card-count events.

#include <memory>

#include "device/QZ_DeviceStatus.h"

class TQZHeader;
class TReportThreadLink;
struct TMainContext;

class TMainDeviceStatus : public TQZ_DeviceStatusHost {
public:
    TMainDeviceStatus(TMainContext& context, TReportThreadLink& link);
    ~TMainDeviceStatus() override;

    void ChannelCountReceived(int count);
    void FDICountReceived(int count);
    /// Opening the scrambler list removes the transient "fixed" entry
    /// unless the counter reports it now.
    void ComboScramblerDropDown();

    TQZ_DeviceStatus Status{*this};
    int FDICardCount = 0;
    std::unique_ptr<TQZHeader> DeviceHeader;

    // TQZ_DeviceStatusHost
    TQZ_HeaderFields DecodeHeader(uint16_t headerWord) override;
    void SelectInterval(int entry) override;
    std::string IntervalText() override;
    void SelectMode(int entry) override;
    int SelectedMode() override;
    std::string ModeText() override;
    bool ScramblerHasFixed() override;
    void AddScramblerFixed() override;
    void RemoveScramblerFixed() override;
    void SelectScrambler(int entry) override;
    int SelectedScrambler() override;
    std::string ScramblerText() override;
    void ApplyModeControls(const TQZ_ModeControls& controls) override;
    TGraphQuantity GraphQuantity() override;
    void SelectGraphQuantity(TGraphQuantity quantity) override;
    void SetIntervalMs(int ms) override;
    void AddError(const std::string& text) override;
    void AddWarning(const std::string& text) override;
    void AddInfo(const std::string& text) override;
    bool ReportThreadExists() override;
    uint16_t ReportThreadHeaderWord() override;
    void DataReCenter() override;
    void DataSuppressNextFrequency() override;
    void DataSetMarker(const std::string& text) override;

private:
    int ScramblerFixedIndex() const;

    TMainContext& ctx_;
    TReportThreadLink& link_;
};
