#include "shell/ui/ZVAM_Graphic.h"

#include "base/CounterLimits.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QThread>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <cstring>
#include <unistd.h>

#include "acquisition/ZVAM_Session.h"
#include "acquisition/qt/QtGuiDispatcher.h"
#include "analysis/LiveStability.h"
#include "device/QZ_Commands.h"
#include "device/QZ_DeviceApi.h"
#include "widgets/UiFeedback.h"
#include "diagnostics/LogUnit.h"
#include "measurement/ZVM_DataManagement.h"
#include "measurement/ZVM_DataSampler.h"
#include "base/ProgramValues.h"
#include "shell/StartupSettings.h"
#include "base/ZV_Settings.h"
#include "shell/ui/AuxWindows.h"
#include "shell/ui/DropDownCombo.h"
#include "shell/ui/MainCommands.h"
#include "shell/ui/MainConnection.h"
#include "shell/ui/MainControlHandlers.h"
#include "shell/ui/MainDeviceStatus.h"
#include "shell/ui/MainDisplay.h"
#include "shell/ui/MainLayout.h"
#include "shell/ui/MainMessages.h"
#include "shell/ui/MessageBoxes.h"
#include "shell/ui/ReportThreadLink.h"
#include "shell/ui/StartupBoxes.h"

namespace {

constexpr int DesignTop = 62;
constexpr int DesignLeft = 272;
constexpr int LEDCards = MaxCards;
constexpr int LEDBits = 32;

} // namespace

TForm1::TForm1(TQZ_DeviceApi& api, QWidget* parent)
    : QWidget(parent), boxes_(std::make_unique<TMessageBoxes>()),
      noWindows_(std::make_unique<TNoAuxWindows>())
{
    setObjectName("Form1");
    boxes_->Parent = this;
    ctx_.Api = &api;
    ctx_.Windows = noWindows_.get();
    messages_ = std::make_unique<TMainMessages>(ctx_.Windows);
    ctx_.Messages = messages_.get();
    startupBoxes_ = std::make_unique<TStartupBoxes>(*messages_, ctx_.Windows);
    startupBoxes_->SetModal(boxes_.get());
    ctx_.Boxes = startupBoxes_.get();
    SettingsFileName = ChangeFileExt(ExecutablePath(), ".ini");

    display_ = std::make_unique<TMainDisplay>();
    ctx_.Controls = TMainLayout::Build(this, display_->GraphWidget());
    ctx_.Controls.Image1->hide(); // the text view is shown at design
    resize(TMainLayout::FormWidth, TMainLayout::DesignHeight);
    move(DesignLeft, DesignTop);

    // Hand-overs from the report thread run on this window's event loop.
    dispatcher_ = std::make_unique<TQtGuiDispatcher>();
    session_ = std::make_unique<TZVAM_Session>(api, dispatcher_->Dispatcher());
    link_ = std::make_unique<TReportThreadLink>(ctx_, *session_);
    status_ = std::make_unique<TMainDeviceStatus>(ctx_, *link_);
    commands_ = std::make_unique<TMainCommands>(ctx_, *link_, *status_);
    connection_ = std::make_unique<TMainConnection>(ctx_, *link_, *status_, *display_);
    handlers_ = std::make_unique<TMainControlHandlers>(ctx_, *display_);

    link_->OnReport = [this](uint16_t code, const std::string& text) {
        status_->Status.ThreadEventReport(code, text);
    };
    link_->OpenDevice = [this] {
        connection_->Connection.OpenDevice();
        if (!connection_->Connection.Running)
            connection_->AcquisitionStopped("the connection could not be opened again");
    };
    link_->ConnectionLost = [this](const std::string& text) { connection_->ConnectionLost(text); };
    link_->AcquisitionStopped = [this](const std::string& text) { connection_->AcquisitionStopped(text); };
    link_->ForgetConnection = [this] { connection_->Connection.OpenString.clear(); };
    link_->CountOverflow = [this] {
        if (ctx_.Data)
            ctx_.Data->SetLost(++connection_->Connection.OverflowCount);
    };
    handlers_->SetThreadDecimalSeparator = [this](char sep) { link_->SetDecimalSeparator(sep); };
}

TForm1::~TForm1()
{
    Settings.OnBadValue = nullptr;
    // A window freed without closing (tests) still ends its thread first.
    if (!closed_ && link_) {
        link_->TerminateReportThread();
        link_->Shutdown();
    }
    // The data object's logs close before the link its events go through.
    ReleaseDataManagement();
}

void TForm1::SetWindows(TAuxWindows* windows)
{
    ctx_.Windows = windows ? windows : noWindows_.get();
}

void TForm1::SetMessageBoxes(std::unique_ptr<TMessageBoxes> boxes)
{
    boxes_ = std::move(boxes);
    boxes_->Parent = this;
    startupBoxes_->SetModal(boxes_.get());
}

bool TForm1::RunGuarded(void (TForm1::*step)())
{
    startupBoxes_->SetStartingUp(true);
    bool done = true;
    try {
        (this->*step)();
    } catch (const std::exception& e) {
        ctx_.Boxes->ExceptionReport(e);
        done = false;
    }
    startupBoxes_->SetStartingUp(false);
    return done;
}

void TForm1::AddError(const std::string& text)
{
    messages_->AddError(text);
}

void TForm1::AddWarning(const std::string& text)
{
    messages_->AddWarning(text);
}

void TForm1::AddInfo(const std::string& text)
{
    messages_->AddInfo(text);
}

void TForm1::CreateDataManagement()
{
    // The session owns the data object and the live analysis and wires them.
    ctx_.Data = &session_->Data();
    ctx_.Live = &session_->Live();
    session_->SetDataEvents([this](const std::string& text) { AddError(text); },
                            [this](int32_t n) { status_->ChannelCountReceived(n); },
                            [this](int32_t n) { status_->FDICountReceived(n); });
    ctx_.Data->SetMarkerDefault("0");
}

void TForm1::FormCreate()
{
    TMainControls& c = ctx_.Controls;
    c.InternPanel->hide();
    c.ButtonLinComb->show();
    c.LabelCh[0]->show();
    c.FehlerBtn->move(c.FehlerBtn->x(), c.BtnFDI->y());
    c.BtnFDI->move(c.BtnFDI->x(), c.BtnDDS->y());
    c.ButtonStability->show();

    CreateDataManagement();
    display_->Attach(
        ctx_,
        [this] {
            const bool arrived = link_->TakeNewData();
            connection_->WatchAcquisition(arrived, link_->Exists());
            return arrived;
        },
        [this]() -> std::string& { return status_->Status.StatusLine; },
        [this]() -> const std::string& { return status_->Status.SecondsLine; },
        [this] { return status_->FDICardCount; });
    handlers_->Connect();
    commands_->Connect();
    connection_->Connect();

    status_->Status.LastHeaderWord = TQZ_DeviceStatus::NoHeader;
    FirstActivate = true;
    setWindowTitle(TStartupSettings::VersionCaption);
    // A value that is no number is told and its default used: start-up
    // goes on with every other stored choice.
    Settings.OnBadValue = [this](const std::string& text) { startupBoxes_->AddError(text); };
    LoadSettings();
    ctx_.Api->DebugLogLimit(2, 0);

    c.CheckDebugLog->setChecked(Settings.ReadBool("Debug_Log", false));
    c.cbReportLog->setChecked(Settings.ReadBool("ReportLog", true));
    c.cbLowLevelLog->setChecked(Settings.ReadBool("LowLevelLog", false));
    connection_->IsStartingUp = true;
    ApplyStoredChoices();
    ApplyStoredChannels();
    const std::string title = Settings.ReadString("Title", "");
    setWindowTitle(TUiFeedback::FromBytes(TStartupSettings::Caption(title)));
    ApplyStoredGeometry();
    c.LabelExtuPS->setEnabled(false);
    c.RadioExtuPSon->setEnabled(false);
    c.RadioExtuPSoff->setEnabled(false);
    c.RadioExtuPSTrim->setEnabled(false);
    ProgramValues.IntervalMs = 1000;
}

// A settings file that cannot be read or created (a folder the user may not
// write to) must not keep the program from starting: it starts with the
// defaults, and the user is told at the first activation why nothing is kept.
void TForm1::LoadSettings()
{
    try {
        Settings.LoadFromFile(SettingsFileName);
    } catch (const std::exception& e) {
        settingsUnread_ = true;
        settingsProblem_ = e.what();
        return;
    }
    // Saving writes a new file beside the old one and renames it over it.
    const std::string folder = std::filesystem::path(SettingsFileName).parent_path().string();
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        settingsProblem_ = "\"" + folder + "\": " + std::strerror(errno);
}

void TForm1::ApplyStoredChoices()
{
    TMainControls& c = ctx_.Controls;
    switch (Settings.ReadInteger("Fre_Conv", 0)) {
    case 0:
        c.RadioFreConvOff->setChecked(true);
        break;
    case 1:
        c.RadioFreConv5to10->setChecked(true);
        break;
    case 2:
        c.RadioFreConv10to5->setChecked(true);
        break;
    default:
        break; // an unknown value selects nothing
    }
    const std::string decSep = Settings.ReadString("Dec_Sep", "Win");
    if (decSep == "Win")
        c.RadioButtonDecSepWindows->setChecked(true);
    else if (decSep == ",")
        c.RadioButtonDecSepComma->setChecked(true);
    else if (decSep == ".")
        c.RadioButtonDecSepDot->setChecked(true);

    const std::string view = Settings.ReadString("Text_Graph", "Text");
    if (view == "Text") {
        c.RadioButtonText->setChecked(true);
        c.Image1->hide();
        c.LabelText->show();
    } else if (view == "Graph") {
        c.RadioButtonGraph->setChecked(true);
        c.LabelText->hide();
        c.Image1->show();
    }
    const std::string quantity = Settings.ReadString("PhaDff_RelFre", "PhaDff");
    if (quantity == "PhaDff") {
        c.RadioButtonPhaDiff->setChecked(true);
        c.LabelUnits->setText("ps/div");
    } else if (quantity == "RelFre") {
        c.RadioButtonRelFre->setChecked(true);
        c.LabelUnits->setText("E-12/div");
    } else if (quantity == "AbsFre") {
        c.RadioButtonAbsFre->setChecked(true);
        c.LabelUnits->setText(QString::fromLatin1("\xB5Hz/div"));
    }
    display_->GraphScale = Settings.ReadFloat("Graph_Scale", 200);
    // A stored scale of 0 or below (an older version took one) would put every trace on a border.
    if (!GraphScaleValid(display_->GraphScale))
        display_->GraphScale = 200;
    handlers_->ShowGraphScale();
    display_->UpdateUnitLabels();
    c.ChkPersist->setChecked(Settings.ReadBool("Persist", false));
    // On at the first start: a fixed 200 ps/div pinned the demonstration's traces to the borders.
    c.ChkAutoScale->setChecked(Settings.ReadBool("Graph_Auto", true));
    c.ChkRemoveOffset->setChecked(Settings.ReadBool("Graph_RemoveOffset", false));
}

void TForm1::ApplyStoredChannels()
{
    for (int n = 0; n <= MaxChannels; ++n) {
        const auto i = static_cast<size_t>(n);
        ProgramValues.ChannelEnabled[i] = Settings.ReadBool(TStartupSettings::ChannelKey(n), true);
        QLabel* label = ctx_.Controls.LabelCh[i];
        label->setText(QString::number(n));
        if (ProgramValues.ChannelEnabled[i])
            TMainControlHandlers::ChannelLabelOn(label, ChannelColour[i]);
        else
            TMainControlHandlers::ChannelLabelOff(label);
    }
}

void TForm1::ApplyStoredGeometry()
{
    const int top = Settings.ReadInteger("Top", y());
    const int left = Settings.ReadInteger("Left", x());
    const int width = Settings.ReadInteger("Width", this->width());
    const int height = Settings.ReadInteger("Height", this->height());
    move(left, top);
    resize(width, height);
}

void TForm1::FormActivate()
{
    // A box shown by a step (a log file that cannot be created) runs its own
    // event loop, in which the window may be activated again: that must not
    // start a second first activation (it would open the device twice).
    if (!FirstActivate || activating_)
        return;
    activating_ = true;
    struct TActivationEnd {
        bool& Flag;
        ~TActivationEnd() { Flag = false; }
    } activationEnd{activating_};
    TMainControls& c = ctx_.Controls;
    TAuxWindows& w = *ctx_.Windows;
    // The message list and its auto-save file come first: whatever goes
    // wrong from here on (a log that cannot be created) reaches the file,
    // where an unattended start is looked at.
    const std::string title = Settings.ReadString("Title", "");
    if (!title.empty())
        w.SetMessageListCaption(TStartupSettings::MessageListCaption(title));
    w.SetSaveFileName(Settings.ReadString("ErrSaveFileName", ""));
    w.SetAutoSave(Settings.ReadBool("ErrAutoSave", false));
    messageListRead_ = true;
    startupBoxes_->ListHeld();
    if (c.RadioButtonDecSepWindows->isChecked())
        handlers_->RadioButtonDecSepWindowsClick();
    SetDataSamplerDecimalSeparator(ProgramValues.NumberFormat.DecimalSeparator);
    c.CheckPhaseLog->setChecked(Settings.ReadBool("Phase_Log", false));
    c.CheckFrequLog->setChecked(Settings.ReadBool("Frequ_Log", false));
    c.CheckPhDffLog->setChecked(Settings.ReadBool("PhDff_Log", false));
    connection_->ShowConnectionText();
    connection_->Connection.OpenString = w.GetOpenString();
    if (!settingsProblem_.empty())
        AddWarning("Settings cannot be saved: " + settingsProblem_);
    ReadStoredLEDsAndMultipliers();
    w.SetLinCombData(ctx_.Data);
    w.SetStabilityLive(ctx_.Live);
    if (w.StabilityShownAtLastClose())
        w.ShowStability();

    connection_->IsStartingUp = false;
    connection_->Connection.OpenDevice();
    if (w.GetRunLocalRpcServer())
        connection_->Connection.StartRpcServer(w.GetLocalRpcServerPort());
    if (w.GetRunLocalTcpServer())
        connection_->Connection.StartTcpServer(w.GetLocalTcpServerPort());
    commands_->SetCommand(TQZ_Commands::ClearBuffer);
    // Not on a watch-only connection, which takes no command.
    c.ButtonReset->setEnabled(connection_->CommandsEnabled());
    FirstActivate = false;
}

void TForm1::ReadStoredLEDsAndMultipliers()
{
    for (int card = 0; card < LEDCards; ++card)
        for (int bit = 0; bit < LEDBits; ++bit) {
            const int led = 100 * card + bit;
            ProgramValues.LEDInactive[static_cast<size_t>(led)] =
                Settings.ReadBool(TStartupSettings::LEDKey(led), true);
        }
    ledsRead_ = true;
    // One unreadable multiplier is told and the activation goes on: the
    // device must still be opened. Its edit keeps "???" until the user types
    // a value.
    for (int ch = 1; ch <= MaxChannels; ++ch) {
        double mult = 0;
        std::string problem;
        const bool read = multipliers_.Read(Settings, ch, mult, problem);
        ctx_.Data->SetLinCombMult(ch, mult);
        if (read)
            ctx_.Windows->SetLinCombText(ch, TStartupSettings::MultiplierText(mult, Settings.NumberFormat()));
        else if (!problem.empty())
            AddError(problem);
    }
}

void TForm1::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    try {
        Logger.Log("ZVAM_Graphic.FormClose");
        TQZ_Connection& conn = connection_->Connection;
        conn.SetRunning(false);
        conn.ClosePort();
        if (conn.LocalRpcServerRunning)
            conn.StopRpcServer();
        if (conn.LocalTcpServerRunning)
            conn.StopTcpServer();
        // A settings file that cannot be written (a full disk, a deleted
        // program folder) is told where a person or a script sees it, and
        // the closing goes on: the logs still close.
        try {
            WriteClosingSettings();
            if (settingsUnread_)
                closeProblem_ = settingsProblem_;
            else
                Settings.Save();
        } catch (const std::exception& e) {
            closeProblem_ = e.what();
        }
        if (!closeProblem_.empty()) {
            closeProblem_ = "Settings not saved: " + closeProblem_;
            Logger.LogError("ZVAM_Graphic.FormClose: " + closeProblem_);
            AddError(closeProblem_);
        }
    } catch (const std::exception& e) {
        Logger.LogError("ZVAM_Graphic.FormClose Exception(" + ExceptionClassName(e) + "): " + e.what());
    }
    ReleaseDataManagement();
    Logger.Log("ZVAM_Graphic.FormClose END");
}

void TForm1::ReleaseDataManagement()
{
    if (!ctx_.Data)
        return;
    // Queued events of the data object must not run once the window has
    // closed, and what its logs tell while they close goes to the debug log
    // only. The session itself goes with the window.
    session_->Shutdown();
    TZVM_DataManagement* data = ctx_.Data;
    ctx_.Data = nullptr;
    for (int kind = 0; kind < TZVM_DataManagement::LogKinds; ++kind)
        data->StopLog(kind);
    if (status_)
        status_->DeviceHeader.reset();
}

void TForm1::WriteClosingSettings()
{
    Settings.WriteInteger("Top", y());
    Settings.WriteInteger("Left", x());
    Settings.WriteInteger("Width", width());
    Settings.WriteInteger("Height", height());
    TAuxWindows& w = *ctx_.Windows;
    w.WriteFDISettings();
    w.WriteStabilitySettings();
    // Values the first activation never got to read (a close before it, or
    // an activation that stopped early) stay in the file as they are.
    if (ledsRead_)
        for (int card = 0; card < LEDCards; ++card)
            for (int bit = 0; bit < LEDBits; ++bit) {
                const int led = 100 * card + bit;
                Settings.WriteBool(TStartupSettings::LEDKey(led),
                                   ProgramValues.LEDInactive[static_cast<size_t>(led)]);
            }
    Settings.WriteInteger("FDIs_Menu", ProgramValues.FDICardsShown);
    if (messageListRead_) {
        Settings.WriteBool("ErrAutoSave", w.AutoSave());
        Settings.WriteString("ErrSaveFileName", w.SaveFileName());
    }
    for (int ch = 1; ch <= MaxChannels; ++ch)
        multipliers_.Write(Settings, ch, ctx_.Data->LinCombMult(ch));
}

bool TForm1::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && FirstActivate) {
        RunGuarded(&TForm1::FormActivate);
    } else if (e->type() == QEvent::Show && FirstActivate && !activationQueued_) {
        // Without a window manager the window may never be activated; the
        // first showing then counts as the first activation.
        activationQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            if (FirstActivate && !closed_)
                RunGuarded(&TForm1::FormActivate);
        });
    }
    return QWidget::event(e);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A close that arrives inside a modal box's event loop (a signal) or
    // while a handler waits for the report thread would free the data object
    // under code that is still running and may open the device again. Such a
    // close answers the boxes with their escape button and is done once that
    // code has returned.
    QWidget* modal = QApplication::activeModalWidget();
    if (!closed_ && (modal || QThread::currentThread()->loopLevel() > 1 || link_->Busy())) {
        event->ignore();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        if (!closePending_) {
            closePending_ = true;
            Logger.Log("ZVAM_Graphic.FormClose deferred");
        }
        QTimer::singleShot(20, this, &QWidget::close);
        return;
    }
    FormClose();
    event->accept();
    if (OnClosed)
        OnClosed();
}
