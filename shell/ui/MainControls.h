#pragma once
// The main window's controls by the names the rest of the program uses. The
// layout builder creates them (all owned by the window through Qt's parent
// ownership); the handler classes only keep this table.

#include "base/GraphQuantity.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TDropDownCombo;
class TKeyFilterEdit;

struct TMainControls {
    /// The quantity whose radio button is checked, and checking one.
    TGraphQuantity GraphQuantity() const;
    void SelectGraphQuantity(TGraphQuantity quantity) const;

    QWidget* Form = nullptr;

    // Display panel: the graph and the text view share one place.
    QWidget* DisplayPanel = nullptr;
    QWidget* Image1 = nullptr;
    QLabel* LabelText = nullptr;

    // Text/graph panel.
    QWidget* TextGraphPanel = nullptr;
    QLabel* ProgressIndicator = nullptr;
    QLabel* LabelString = nullptr;
    QPushButton* ButtonLinComb = nullptr;
    QPushButton* BtnDDS = nullptr;
    QPushButton* BtnFDI = nullptr;
    QPushButton* FehlerBtn = nullptr;
    QPushButton* ButtonStability = nullptr;
    QRadioButton* RadioButtonText = nullptr;
    QRadioButton* RadioButtonGraph = nullptr;
    QCheckBox* ChkPersist = nullptr;
    QPushButton* ButtonClearPersist = nullptr;

    // Control panel.
    QWidget* BedienPanel = nullptr;
    QGroupBox* GroupDataTransmission = nullptr;
    QLineEdit* SelectedConnection = nullptr;
    TDropDownCombo* ComboChannels = nullptr;
    TDropDownCombo* ComboInterval = nullptr;
    QLabel* LabelState = nullptr; ///< connected, reconnecting, stopped or closed; the reason as tool tip
    QPushButton* ChannelInfoBtn = nullptr;
    QPushButton* SelectedChannelsBtn = nullptr;

    QGroupBox* GroupLogFiles = nullptr;
    QCheckBox* CheckPhaseLog = nullptr;
    QCheckBox* CheckFrequLog = nullptr;
    QCheckBox* CheckPhDffLog = nullptr;
    QCheckBox* CheckDebugLog = nullptr;

    QGroupBox* GroupScrambler = nullptr;
    TDropDownCombo* ComboScrambler = nullptr;
    QLabel* LabelExtuPS = nullptr;
    QRadioButton* RadioExtuPSoff = nullptr;
    QRadioButton* RadioExtuPSon = nullptr;
    QRadioButton* RadioExtuPSTrim = nullptr;

    QGroupBox* GroupReportMode = nullptr;
    TDropDownCombo* ComboMode = nullptr;
    QPushButton* ButtonError = nullptr;
    QPushButton* ButtonVersion = nullptr;
    QPushButton* ButtonClear = nullptr;
    QPushButton* ButtonReset = nullptr;

    QGroupBox* GroupFreConv = nullptr;
    QRadioButton* RadioFreConvOff = nullptr;
    QRadioButton* RadioFreConv5to10 = nullptr;
    QRadioButton* RadioFreConv10to5 = nullptr;

    QGroupBox* GroupDecSep = nullptr;
    QRadioButton* RadioButtonDecSepWindows = nullptr;
    QRadioButton* RadioButtonDecSepComma = nullptr;
    QRadioButton* RadioButtonDecSepDot = nullptr;

    QGroupBox* GroupGraph = nullptr;
    TKeyFilterEdit* EditPsPerDiv = nullptr;
    QLabel* LabelUnits = nullptr;
    QCheckBox* ChkAutoScale = nullptr;    ///< "Auto": the scale fits the visible traces
    QCheckBox* ChkRemoveOffset = nullptr; ///< "Remove offset": each channel's trend taken away
    QRadioButton* RadioButtonPhaDiff = nullptr;
    QRadioButton* RadioButtonRelFre = nullptr;
    QRadioButton* RadioButtonAbsFre = nullptr;
    std::array<QLabel*, 25> LabelCh{};

    // Internal panel: never shown; its two boxes carry the library's log flags.
    QWidget* InternPanel = nullptr;
    QCheckBox* cbReportLog = nullptr;
    QCheckBox* cbLowLevelLog = nullptr;
};
