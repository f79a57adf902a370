#include "shell/ui/MainCommands.h"

#include <QPushButton>

#include "device/QZ_Commands.h"
#include "diagnostics/LogUnit.h"
#include "base/CommonTypes.h"
#include "base/ZV_Settings.h"
#include "shell/ui/DropDownCombo.h"
#include "shell/ui/MainContext.h"
#include "shell/ui/MainDeviceStatus.h"
#include "shell/ui/MessageBoxes.h"
#include "shell/ui/ReportThreadLink.h"

void TMainCommands::Connect()
{
    const TMainControls& c = ctx_.Controls;
    auto guarded = [this](void (TMainCommands::*m)()) {
        return [this, m] {
            try {
                (this->*m)();
            } catch (const std::exception& e) {
                ctx_.Boxes->ExceptionReport(e);
            }
        };
    };
    QObject::connect(c.ComboChannels, &QComboBox::activated, c.Form,
                     guarded(&TMainCommands::ComboChannelsChange));
    QObject::connect(c.ComboInterval, &QComboBox::activated, c.Form,
                     guarded(&TMainCommands::ComboIntervalChange));
    QObject::connect(c.ComboScrambler, &QComboBox::activated, c.Form,
                     guarded(&TMainCommands::ComboScramblerChange));
    QObject::connect(c.ComboMode, &QComboBox::activated, c.Form, guarded(&TMainCommands::ComboModeChange));
    QObject::connect(c.ButtonError, &QPushButton::clicked, c.Form, guarded(&TMainCommands::ButtonErrorClick));
    QObject::connect(c.ButtonClear, &QPushButton::clicked, c.Form, guarded(&TMainCommands::ButtonClearClick));
    QObject::connect(c.ButtonVersion, &QPushButton::clicked, c.Form,
                     guarded(&TMainCommands::ButtonVersionClick));
    QObject::connect(c.ButtonReset, &QPushButton::clicked, c.Form, guarded(&TMainCommands::ButtonResetClick));
    c.ComboScrambler->OnDropDown = [this] { status_.ComboScramblerDropDown(); };
}

void TMainCommands::SetCommand(const std::string& command)
{
    if (command.empty())
        return;
    const std::string hex = HexText(command);
    Logger.Log("Form.SetCommand " + hex);
    link_.AddCmd(command);
    status_.Status.StatusLine = "Command $" + hex;
}

void TMainCommands::SetCommand(uint8_t command)
{
    SetCommand(TQZ_Commands::Byte(command));
}

void TMainCommands::ComboChannelsChange()
{
    const int entry = ctx_.Controls.ComboChannels->currentIndex();
    const auto row = TQZ_Commands::ChannelRow(entry);
    if (!row)
        return;
    SetCommand(TQZ_Commands::ChannelCommand(*row));
    Logger.Log("ComboChannelsChange: " + std::string(row->LogText));
    Settings.WriteInteger("Channels", entry);
}

void TMainCommands::ComboIntervalChange()
{
    if (const auto cmd = TQZ_Commands::IntervalCommand(ctx_.Controls.ComboInterval->currentIndex()))
        SetCommand(*cmd);
}

void TMainCommands::ComboScramblerChange()
{
    if (ctx_.Controls.ComboScrambler->DroppedDown())
        return;
    if (const auto cmd = TQZ_Commands::ScramblerCommand(ctx_.Controls.ComboScrambler->currentIndex()))
        SetCommand(*cmd);
}

void TMainCommands::ComboModeChange()
{
    if (const auto cmd = TQZ_Commands::ModeCommand(ctx_.Controls.ComboMode->currentIndex()))
        SetCommand(*cmd);
}

void TMainCommands::ButtonErrorClick()
{
    SetCommand(TQZ_Commands::SyncEnable);
}

void TMainCommands::ButtonClearClick()
{
    SetCommand(TQZ_Commands::ClearBuffer);
}

void TMainCommands::ButtonVersionClick()
{
    ++status_.Status.VersionRequests;
    SetCommand(TQZ_Commands::Version);
}

void TMainCommands::ButtonResetClick()
{
    SetCommand(TQZ_Commands::ReCenter);
    status_.Status.ReCenterPending = true;
}
