#include "shell/ui/MainConnection.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "device/QZ_ConnectionModel.h"
#include "device/QZ_DeviceApi.h"
#include "diagnostics/LogUnit.h"
#include "widgets/UiFeedback.h"
#include "measurement/ZVM_DataManagement.h"
#include "shell/ui/AuxWindows.h"
#include "shell/ui/DropDownCombo.h"
#include "shell/ui/EventHook.h"
#include "shell/ui/MainContext.h"
#include "shell/ui/MainControlHandlers.h"
#include "shell/ui/MainDeviceStatus.h"
#include "shell/ui/MainDisplay.h"
#include "shell/ui/MainLayout.h"
#include "shell/ui/MainMessages.h"
#include "shell/ui/MessageBoxes.h"
#include "shell/ui/ReportThreadLink.h"

TMainConnection::TMainConnection(TMainContext& context, TReportThreadLink& link, TMainDeviceStatus& status,
                                 TMainDisplay& display)
    : Connection(*context.Api, *this), ctx_(context), link_(link), status_(status), display_(display)
{
}

void TMainConnection::Connect()
{
    TEventHook::OnClick(ctx_.Controls.SelectedConnection, [this](QObject*) {
        try {
            SelectedConnectionClick();
        } catch (const std::exception& e) {
            ctx_.Boxes->ExceptionReport(e);
        }
    });
}

std::string TMainConnection::DemonstrationName()
{
    std::string names;
    if (!ctx_.Api || ctx_.Api->EnumerateDevices(names) != 0 || names.empty())
        return {};
    return TQZ_ConnectionModel::SplitDeviceList(names).front();
}

void TMainConnection::ShowConnectionText()
{
    TAuxWindows& w = *ctx_.Windows;
    // An open connection is named by what is open (the demonstration counter
    // has no choice in the dialog behind it); otherwise the dialog's choice.
    const std::string text =
        Connection.Running ? TQZ_ConnectionModel::OpenedDeviceText(Connection.OpenString, DemonstrationName())
                           : w.GetConnectionText();
    QLineEdit* field = ctx_.Controls.SelectedConnection;
    // A recording's file name may be UTF-8, as the file system spells it.
    const QString shown = TUiFeedback::FromBytes(text);
    field->setText(shown);
    field->setCursorPosition(0); // show the start of a long text
    field->setToolTip(shown);    // and all of it here
    TMainControlHandlers::ColourEdit(field, w.ConnectionColour());
}

void TMainConnection::SelectedConnectionClick()
{
    TAuxWindows& w = *ctx_.Windows;
    if (!w.ShowConnectionDialog()) {
        Logger.Log("FormConnectionSettings.ShowModal <> mrOk");
        return;
    }
    ShowConnectionText();
    const std::string openString = w.GetOpenString();
    // The demonstration counter chosen by its name is the device already
    // open: reopening it by name would silently lose its demonstration noise.
    const bool demonstrationChosen = Connection.OpenString.empty() && Connection.Running &&
                                     !openString.empty() && openString == DemonstrationName();
    // The same connection chosen again after acquisition stopped starts it again.
    if ((openString != Connection.OpenString && !demonstrationChosen) ||
        State.State() == EAcquisitionState::Stopped) {
        Connection.OpenString = openString;
        Connection.ReopenDevice();
    } else {
        Logger.Log("FormConnectionSettings: gleicher OpenString");
    }
    TQZ_Connection& c = Connection;
    if (c.RpcServerChangeWanted(w.GetRunLocalRpcServer(), w.GetLocalRpcServerPort())) {
        if (w.GetRunLocalRpcServer())
            c.StartRpcServer(w.GetLocalRpcServerPort());
        else
            c.StopRpcServer();
    }
    if (c.TcpServerChangeWanted(w.GetRunLocalTcpServer(), w.GetLocalTcpServerPort())) {
        if (w.GetRunLocalTcpServer())
            c.StartTcpServer(w.GetLocalTcpServerPort());
        else
            c.StopTcpServer();
    }
}

void TMainConnection::StartAcquisition(bool on)
{
    if (on)
        link_.StartThread(!Connection.ReplaysRecording());
    else
        link_.TerminateReportThread();
    display_.SetTimerEnabled(on);
    // Closing on the way to reconnecting, or after a stop, keeps saying why.
    if (on)
        State.Opened();
    else if (State.State() == EAcquisitionState::Connected)
        State.Closed();
    ShowState();
    ShowConnectionText();
}

void TMainConnection::ConnectionLost(const std::string& reason)
{
    State.Lost(reason);
    ShowState();
}

void TMainConnection::AcquisitionStopped(const std::string& reason)
{
    State.Stopped(reason);
    ShowState();
}

void TMainConnection::WatchAcquisition(bool reportArrived, bool threadRuns)
{
    bool changed = reportArrived && State.ReportArrived();
    if (!threadRuns && Connection.Running && State.State() == EAcquisitionState::Connected) {
        // The thread ended for a reason of its own (its message is in the
        // list already): without this the window would go on showing the
        // last values as if they were current.
        State.Stopped("the report thread ended");
        ctx_.Messages->AddError(
            "Acquisition stopped: the report thread ended (see the message before). Click "
            "\"Device:\" and choose the connection to start again.");
        changed = true;
    }
    const long errors = ctx_.Data ? ctx_.Data->TransferErrors() : 0;
    if (changed || errors != shownTransferErrors_)
        ShowState();
}

void TMainConnection::ShowState()
{
    const TMainControls& c = ctx_.Controls;
    shownTransferErrors_ = ctx_.Data ? ctx_.Data->TransferErrors() : 0;
    State.SetTransferErrors(shownTransferErrors_);
    struct TLook {
        const char* Background;
        const char* Text;
    };
    TLook look{"#C0C0C0", "black"};
    switch (State.State()) {
    case EAcquisitionState::Connected:
        look = State.Stale() ? TLook{"#C0FFC0", "black"} : TLook{"#008000", "white"};
        break;
    case EAcquisitionState::Reconnecting:
        look = {"#FF8000", "black"};
        break;
    case EAcquisitionState::Stopped:
        look = {"#C00000", "white"};
        break;
    case EAcquisitionState::Closed:
        break;
    }
    c.LabelState->setText(QString::fromStdString(State.Text()));
    c.LabelState->setToolTip(QString::fromStdString(State.Detail()));
    c.LabelState->setStyleSheet(QString("background-color: %1; color: %2;").arg(look.Background, look.Text));
    // Values from before a loss or a stop are greyed until new reports arrive.
    const QColor values = State.Stale() ? QColor(0x90, 0x90, 0x90) : QColor(Qt::black);
    TMainLayout::SetLabelColours(c.LabelText, Qt::white, values);
    TMainLayout::SetLabelColours(c.LabelString, Qt::white, values);
}

void TMainConnection::ClearReCenterPending()
{
    status_.Status.ReCenterPending = false;
}

void TMainConnection::RestartGraph()
{
    // The session restarted the live analysis before the thread began.
    display_.RestartGraph();
}

void TMainConnection::SetCommandControlsEnabled(bool enabled)
{
    // Logged so that a remote user's report can tell whether the mode could be chosen.
    Logger.Log(std::string("ComboMode.Enabled=") + (enabled ? "True" : "False"));
    commandsEnabled_ = enabled;
    const TMainControls& c = ctx_.Controls;
    // A watch-only connection passes reports on and takes no command: every
    // control that would send one is greyed, not only the report mode.
    for (QWidget* w : {static_cast<QWidget*>(c.ComboMode), static_cast<QWidget*>(c.ComboChannels),
                       static_cast<QWidget*>(c.ComboInterval), static_cast<QWidget*>(c.ComboScrambler),
                       static_cast<QWidget*>(c.ButtonError), static_cast<QWidget*>(c.ButtonVersion),
                       static_cast<QWidget*>(c.ButtonClear)})
        w->setEnabled(enabled);
    c.ButtonReset->setEnabled(enabled);
}

void TMainConnection::ErrorBox(const std::string& text)
{
    ctx_.Boxes->ErrorBox(text);
}

bool TMainConnection::YesNoBox(const std::string& text)
{
    return ctx_.Boxes->YesNoBox(text);
}

void TMainConnection::MessageBox(const std::string& text)
{
    ctx_.Boxes->ShowMessage(text);
}

void TMainConnection::AddError(const std::string& text)
{
    ctx_.Messages->AddError(text);
}

void TMainConnection::SetLocalServerPorts(uint16_t rpcPort, uint16_t tcpPort)
{
    ctx_.Windows->SetLocalServerPorts(rpcPort, tcpPort);
}
