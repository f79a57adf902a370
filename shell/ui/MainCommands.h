#pragma once
// The controls that configure the counter: interval, mode, scrambler and
// channel boxes and the four command buttons. Every command passes through
// SetCommand, which logs it, queues it for the report thread and shows it in
// the status line.

#include <cstdint>
#include <string>

class TMainDeviceStatus;
class TReportThreadLink;
struct TMainContext;

class TMainCommands {
public:
    TMainCommands(TMainContext& context, TReportThreadLink& link, TMainDeviceStatus& status)
        : ctx_(context), link_(link), status_(status)
    {
    }

    /// Commands follow the user's choice of an entry (activation), never a
    /// selection made by program code.
    void Connect();

    void SetCommand(const std::string& command);
    void SetCommand(uint8_t command);

    void ComboChannelsChange();
    void ComboIntervalChange();
    void ComboScramblerChange();
    void ComboModeChange();
    void ButtonErrorClick();
    void ButtonClearClick();
    void ButtonVersionClick();
    void ButtonResetClick();

private:
    TMainContext& ctx_;
    TReportThreadLink& link_;
    TMainDeviceStatus& status_;
};
