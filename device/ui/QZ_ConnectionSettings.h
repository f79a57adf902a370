#pragma once
// The connection settings dialog: how the program reaches a counter (local
// device, network device, RPC or TCP server), the user ID, the device
// colour and the local servers. Shown modally by the main window, which
// asks it for the open string and the server settings at any time.

#include <QComboBox>
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/QZ_ConnectionModel.h"
#include "base/ZV_Settings.h"

class QButtonGroup;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class TKeyFilterEdit;
class TQZ_DeviceApi;

/// Read-only drop-down list that reports when its list is about to open.
class TQZ_PortCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
};

class TFormConnectionSettings : public QDialog {
    Q_OBJECT

public:
    /// Reads the dialog's settings keys (Settings must be loaded already).
    explicit TFormConnectionSettings(TQZ_DeviceApi& api, TZVSettings& settings = Settings,
                                     QWidget* parent = nullptr);
    ~TFormConnectionSettings() override;

    /// The text that names the chosen connection for the counter library.
    std::string GetOpenString() const;
    /// The text the main window shows for the chosen connection.
    std::string GetConnectionText() const;
    bool GetRunLocalRpcServer() const;
    bool GetRunLocalTcpServer() const;
    /// The port in the field; 0 when the field is empty.
    uint16_t GetLocalRpcServerPort() const;
    uint16_t GetLocalTcpServerPort() const;
    /// After the local servers started: a port that is not 0 goes into its
    /// field (and its settings key) when the field is empty.
    void SetLocalServerPorts(uint16_t rpcPort, uint16_t tcpPort);
    /// The device colour, 0xRRGGBB.
    uint32_t GetColor() const;
    int GetConnectionType() const { return model_.ConnectionType(); }

    /// Chooses the recording to replay, starting at the current text; an
    /// empty text when the user cancels (tests replace the file chooser).
    std::function<QString(const QString& current)> AskRecording;

    // Handlers, named as the controls' events.
    void FillComboPortList();
    void ConnectionTypeClick(int tag);
    void OkBtnClick();
    void BrowseBtnClick();
    /// Cancel, Esc on a button and the close box.
    void reject() override;

    // Controls (the main window and the tests reach them by name).
    QGroupBox* PanelLocalServer = nullptr;
    QCheckBox* cbRunLocalRpcServer = nullptr;
    TKeyFilterEdit* LocalRpcServerPort = nullptr;
    QCheckBox* cbRunLocalTcpServer = nullptr;
    TKeyFilterEdit* LocalTcpServerPort = nullptr;
    QWidget* PanelConnection = nullptr;
    QWidget* GroupLocalDevice = nullptr;
    QWidget* GroupCAN = nullptr;
    QWidget* GroupRemoteDevice = nullptr;
    QWidget* GroupRemoteServer = nullptr;
    QWidget* GroupFile = nullptr;
    QRadioButton* rbLocalDevice = nullptr;
    TQZ_PortCombo* ComboPort = nullptr;
    QRadioButton* rbCANdevice = nullptr;
    QComboBox* cbNode = nullptr;
    QRadioButton* rbRemoteDevice = nullptr;
    TKeyFilterEdit* RemoteIP = nullptr;
    TKeyFilterEdit* LocalDataPort = nullptr;
    QRadioButton* rbRemoteRpcServer = nullptr;
    QRadioButton* rbRemoteTcpServer = nullptr;
    TKeyFilterEdit* RemoteServerIPPort = nullptr;
    QRadioButton* rbLocalFile = nullptr;
    QCheckBox* cbLoopForEver = nullptr;
    QLineEdit* LocalFilename = nullptr;
    QPushButton* BrowseBtn = nullptr;
    /// The replay's pace: "Real time" or "As fast as possible".
    QComboBox* ComboPace = nullptr;
    QGroupBox* UserIdGroup = nullptr;
    QComboBox* ComboUserID = nullptr;
    QGroupBox* ColorGroup = nullptr;
    QLineEdit* EditColor = nullptr;
    QListWidget* ColorListBox1 = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildLocalDeviceGroup();
    QWidget* BuildCANGroup();
    QWidget* BuildRemoteDeviceGroup();
    QWidget* BuildRemoteServerGroup();
    QWidget* BuildFileGroup();
    QGroupBox* BuildColorGroup();
    void LoadFromSettings();
    void WireFieldHandlers();

    void PortKeyPress(TKeyFilterEdit* field, const std::string& key, char& ch);
    void PortExit(TKeyFilterEdit* field, const std::string& key, const char* logText);
    void RemoteIPKeyPress(char& ch);
    void RemoteIPExit();
    void RemoteServerIPPortKeyPress(char& ch);
    void RemoteServerIPPortExit();
    void Refuse(TKeyFilterEdit* field, const std::string& logLine);
    /// Leaving a field with text that is not valid: refused when the field
    /// is in use, otherwise left as it is, neither stored nor refused.
    void InvalidExit(TKeyFilterEdit* field, const std::string& logLine);
    /// The local server ports always; the address fields only while their
    /// connection type is chosen.
    bool FieldInUse(const TKeyFilterEdit* field) const;

    void SetColour(uint32_t rgb);
    void SelectColourItem(uint32_t rgb);
    TQZ_ConnectionFields Fields() const;

    TQZ_DeviceApi& api_;
    TQZ_ConnectionModel model_;
    QButtonGroup* connectionButtons_ = nullptr;
    uint32_t colour_ = 0;
    bool portListStale_ = true;
    /// A field whose exit was refused holds the focus; OK must not close
    /// the dialog with its text.
    TKeyFilterEdit* refusedField_ = nullptr;
};
