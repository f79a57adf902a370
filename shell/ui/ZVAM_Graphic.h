#pragma once
// The main window Form1: creation, first activation and closing. The
// window's parts do the work: the layout builder, the control handlers, the
// command controls, the connection, the device status, the report thread's
// link and the display timer.

#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "shell/StoredMultipliers.h"
#include "shell/ui/MainContext.h"

class TMainCommands;
class TMainConnection;
class TMainControlHandlers;
class TMainDeviceStatus;
class TMainDisplay;
class TMainMessages;
class TMessageBoxes;
class TQZ_DeviceApi;
class TReportThreadLink;
class TStartupBoxes;
class TZVM_DataManagement;
class TAuxWindows;
class TLiveStability;
class TZVAM_Session;
class TQtGuiDispatcher;

class TForm1 : public QWidget {
public:
    explicit TForm1(TQZ_DeviceApi& api, QWidget* parent = nullptr);
    ~TForm1() override;

    /// The windows created after this one (none until given).
    void SetWindows(TAuxWindows* windows);
    void SetMessageBoxes(std::unique_ptr<TMessageBoxes> boxes);
    /// The settings file; the executable's path with ".ini" unless set.
    std::string SettingsFileName;

    void FormCreate();
    void FormActivate();
    void FormClose();
    /// Runs a start-up step; an exception leaves it with the default report.
    /// Nothing in the step waits on a modal box: what a box would say goes
    /// to the message list.
    bool RunGuarded(void (TForm1::*step)());

    void AddError(const std::string& text);
    void AddWarning(const std::string& text);
    void AddInfo(const std::string& text);

    TMainControls& Controls() { return ctx_.Controls; }
    TZVM_DataManagement* DataManagement() { return ctx_.Data; }
    TLiveStability* LiveStability() { return ctx_.Live; }
    TMainControlHandlers& Handlers() { return *handlers_; }
    TMainCommands& Commands() { return *commands_; }
    TMainConnection& Connection() { return *connection_; }
    TMainDeviceStatus& DeviceStatus() { return *status_; }
    TMainDisplay& Display() { return *display_; }
    /// Why closing could not keep the settings; empty when they were saved.
    const std::string& CloseProblem() const { return closeProblem_; }
    bool FirstActivate = true;
    /// Run once the window has closed; the program entry ends the event loop
    /// there, as other windows (the message list) may still be open.
    std::function<void()> OnClosed;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateDataManagement();
    /// Closes the data object's logs and cuts its events off while the
    /// report link still exists.
    void ReleaseDataManagement();
    void LoadSettings();
    void ApplyStoredChoices();
    void ApplyStoredChannels();
    void ApplyStoredGeometry();
    void ReadStoredLEDsAndMultipliers();
    void WriteClosingSettings();

    TMainContext ctx_;
    std::unique_ptr<TMessageBoxes> boxes_;
    std::unique_ptr<TAuxWindows> noWindows_;
    std::unique_ptr<TMainMessages> messages_;
    std::unique_ptr<TStartupBoxes> startupBoxes_;
    std::unique_ptr<TMainDisplay> display_;
    // The acquisition session outlives the link that ends its thread; the
    // hand-over channel outlives both.
    std::unique_ptr<TQtGuiDispatcher> dispatcher_;
    std::unique_ptr<TZVAM_Session> session_;
    std::unique_ptr<TReportThreadLink> link_;
    std::unique_ptr<TMainDeviceStatus> status_;
    std::unique_ptr<TMainCommands> commands_;
    std::unique_ptr<TMainConnection> connection_;
    std::unique_ptr<TMainControlHandlers> handlers_;
    bool closed_ = false;
    bool activationQueued_ = false;
    bool closePending_ = false;
    bool activating_ = false;
    /// Why the settings cannot be kept (told at first activation); empty when they can.
    std::string settingsProblem_;
    /// The stored file could not be read: closing must not replace it by defaults.
    bool settingsUnread_ = false;
    std::string closeProblem_;
    /// Keys the first activation reads; closing writes back only what was read.
    TStoredMultipliers multipliers_;
    bool ledsRead_ = false;
    bool messageListRead_ = false;
};
