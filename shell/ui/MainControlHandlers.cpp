#include "shell/ui/MainControlHandlers.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

#include "device/QZ_DeviceApi.h"
#include "diagnostics/LogUnit.h"
#include "widgets/KeyFilterEdit.h"
#include "measurement/ZVM_DataManagement.h"
#include "measurement/ZVM_DataSampler.h"
#include "shell/ChannelLabels.h"
#include "base/ProgramValues.h"
#include "shell/StartupSettings.h"
#include "base/ZV_Settings.h"
#include "shell/ui/AuxWindows.h"
#include "shell/ui/EventHook.h"
#include "shell/ui/MainContext.h"
#include "shell/ui/MainDisplay.h"
#include "shell/ui/MainMessages.h"
#include "shell/ui/MessageBoxes.h"

namespace {

constexpr char Backspace = 8;
constexpr char Enter = 13;

QColor Rgb(uint32_t rgb)
{
    return QColor::fromRgb(rgb);
}

/// Runs handler when a check box or radio button changes state, from a
/// click or from program code; radio buttons only when they become checked.
template <typename Button, typename F>
void OnToggle(Button* button, F handler, bool onlyChecked)
{
    QObject::connect(button, &QAbstractButton::toggled, button, [handler, onlyChecked](bool checked) {
        if (checked || !onlyChecked)
            handler();
    });
}

/// Colours a control by the readability rule; a label paints its window
/// colours, an edit its base and text colours.
void ApplyStyle(QWidget* widget, const TLabelStyle& style, QPalette::ColorRole background = QPalette::Window,
                QPalette::ColorRole text = QPalette::WindowText)
{
    if (!widget)
        return;
    QPalette pal = widget->palette();
    pal.setColor(background, Rgb(style.Background));
    pal.setColor(text, Rgb(style.Text));
    widget->setPalette(pal);
    QFont font = widget->font();
    font.setBold(style.Bold);
    widget->setFont(font);
}

} // namespace

void TMainControlHandlers::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        ctx_.Boxes->ExceptionReport(e);
    }
}

void TMainControlHandlers::Connect()
{
    TMainControls& c = ctx_.Controls;
    auto guarded = [this](void (TMainControlHandlers::*m)()) {
        return [this, m] { Guard([&] { (this->*m)(); }); };
    };
    OnToggle(c.CheckPhaseLog, guarded(&TMainControlHandlers::CheckPhaseLogClick), false);
    OnToggle(c.CheckFrequLog, guarded(&TMainControlHandlers::CheckFrequLogClick), false);
    OnToggle(c.CheckPhDffLog, guarded(&TMainControlHandlers::CheckPhDffLogClick), false);
    OnToggle(c.CheckDebugLog, guarded(&TMainControlHandlers::CheckDebugLogClick), false);
    OnToggle(
        c.cbReportLog, [this, c] { Guard([&] { CbLogClick(c.cbReportLog); }); }, false);
    OnToggle(
        c.cbLowLevelLog, [this, c] { Guard([&] { CbLogClick(c.cbLowLevelLog); }); }, false);
    OnToggle(
        c.RadioFreConvOff, [this] { Guard([&] { RadioFreConvClick(0); }); }, true);
    OnToggle(
        c.RadioFreConv5to10, [this] { Guard([&] { RadioFreConvClick(1); }); }, true);
    OnToggle(
        c.RadioFreConv10to5, [this] { Guard([&] { RadioFreConvClick(2); }); }, true);
    OnToggle(c.RadioButtonDecSepWindows, guarded(&TMainControlHandlers::RadioButtonDecSepWindowsClick), true);
    OnToggle(c.RadioButtonDecSepComma, guarded(&TMainControlHandlers::RadioButtonDecSepCommaClick), true);
    OnToggle(c.RadioButtonDecSepDot, guarded(&TMainControlHandlers::RadioButtonDecSepDotClick), true);
    OnToggle(c.RadioButtonPhaDiff, guarded(&TMainControlHandlers::RadioButtonPhaDiffClick), true);
    OnToggle(c.RadioButtonRelFre, guarded(&TMainControlHandlers::RadioButtonRelFreClick), true);
    OnToggle(c.RadioButtonAbsFre, guarded(&TMainControlHandlers::RadioButtonAbsFreClick), true);
    OnToggle(c.RadioButtonGraph, guarded(&TMainControlHandlers::RadioButtonGraphClick), true);
    OnToggle(c.RadioButtonText, guarded(&TMainControlHandlers::RadioButtonTextClick), true);
    OnToggle(c.ChkPersist, guarded(&TMainControlHandlers::ChkPersistClick), false);
    OnToggle(c.ChkAutoScale, guarded(&TMainControlHandlers::ChkAutoScaleClick), false);
    OnToggle(c.ChkRemoveOffset, guarded(&TMainControlHandlers::ChkRemoveOffsetClick), false);
    QObject::connect(c.ButtonClearPersist, &QPushButton::clicked, c.Form,
                     guarded(&TMainControlHandlers::ButtonClearPersistClick));
    QObject::connect(c.ButtonLinComb, &QPushButton::clicked, c.Form,
                     guarded(&TMainControlHandlers::ButtonLinCombClick));
    QObject::connect(c.BtnFDI, &QPushButton::clicked, c.Form, guarded(&TMainControlHandlers::BtnFDIClick));
    QObject::connect(c.FehlerBtn, &QPushButton::clicked, c.Form,
                     guarded(&TMainControlHandlers::FehlerBtnClick));
    QObject::connect(c.ButtonStability, &QPushButton::clicked, c.Form,
                     guarded(&TMainControlHandlers::ButtonStabilityClick));
    c.EditPsPerDiv->OnKeyPress = [this](char& key) { Guard([&] { EditPsPerDivKeyPress(key); }); };
    for (QLabel* label : c.LabelCh)
        TEventHook::OnClick(label, [this](QObject* sender) { Guard([&] { LabelChClick(sender); }); });
}

void TMainControlHandlers::LogClick(int kind, QWidget* box, const char* key)
{
    const bool ticked = static_cast<QCheckBox*>(box)->isChecked();
    if (ticked)
        ctx_.Data->StartLog(kind);
    else
        ctx_.Data->StopLog(kind);
    Settings.WriteBool(key, ticked);
}

void TMainControlHandlers::CheckPhaseLogClick()
{
    LogClick(0, ctx_.Controls.CheckPhaseLog, "Phase_Log");
}

void TMainControlHandlers::CheckFrequLogClick()
{
    LogClick(1, ctx_.Controls.CheckFrequLog, "Frequ_Log");
}

void TMainControlHandlers::CheckPhDffLogClick()
{
    LogClick(2, ctx_.Controls.CheckPhDffLog, "PhDff_Log");
}

void TMainControlHandlers::CheckDebugLogClick()
{
    const bool ticked = ctx_.Controls.CheckDebugLog->isChecked();
    if (ticked) {
        SetLogParams(TLogType::logCreateNew, 10485760);
        Logger.SetFileName(ChangeFileExt(ExecutablePath(), ".txt"));
        const std::string error = ctx_.Api->Debug(true);
        if (!error.empty())
            ctx_.Messages->AddError(error);
        Logger.Log(ExecutablePath() + TStartupSettings::VersionText +
                   " QZ-DLL Version: " + ctx_.Api->DllVersion());
    } else {
        ctx_.Api->Debug(false);
        Logger.SetFileName("");
    }
    Settings.WriteBool("Debug_Log", ticked);
}

void TMainControlHandlers::CbLogClick(QObject* sender)
{
    const TMainControls& c = ctx_.Controls;
    if (sender != c.cbReportLog && sender != c.cbLowLevelLog)
        return;
    ctx_.Api->DebugFlags(c.cbReportLog->isChecked(), c.cbLowLevelLog->isChecked());
    auto* box = static_cast<QCheckBox*>(sender);
    Settings.WriteBool(sender == c.cbReportLog ? "ReportLog" : "LowLevelLog", box->isChecked());
}

void TMainControlHandlers::RadioFreConvClick(int mode)
{
    ctx_.Data->SetFrequConvMode(static_cast<uint8_t>(mode));
    Settings.WriteInteger("Fre_Conv", mode);
}

void TMainControlHandlers::DecimalSeparatorChanged(const char* stored)
{
    const char sep = ProgramValues.NumberFormat.DecimalSeparator;
    SetDataSamplerDecimalSeparator(sep);
    if (SetThreadDecimalSeparator)
        SetThreadDecimalSeparator(sep);
    Settings.WriteString("Dec_Sep", stored);
    display_.UpdateUnitLabels();
}

void TMainControlHandlers::RadioButtonDecSepWindowsClick()
{
    ProgramValues.NumberFormat = SystemFormatSettings();
    DecimalSeparatorChanged("Win");
}

void TMainControlHandlers::RadioButtonDecSepCommaClick()
{
    ProgramValues.NumberFormat.DecimalSeparator = ',';
    DecimalSeparatorChanged(",");
}

void TMainControlHandlers::RadioButtonDecSepDotClick()
{
    ProgramValues.NumberFormat.DecimalSeparator = '.';
    DecimalSeparatorChanged(".");
}

void TMainControlHandlers::ShowGraphScale()
{
    // Two decimals as always, more only for a scale that needs them ("Auto" may fit 0.005).
    ctx_.Controls.EditPsPerDiv->setText(
        QString::fromStdString(GraphScaleText(display_.GraphScale, 2, ProgramValues.NumberFormat)));
}

void TMainControlHandlers::EditPsPerDivKeyPress(char& key)
{
    TKeyFilterEdit* edit = ctx_.Controls.EditPsPerDiv;
    const char sep = ProgramValues.NumberFormat.DecimalSeparator;
    edit->SetEdited(true);
    if (key == Backspace || (key >= '0' && key <= '9'))
        return;
    if ((key == ',' || key == '.') && key == sep)
        return;
    if (key != Enter) {
        key = 0;
        ctx_.Boxes->Beep();
        return;
    }
    const std::string text = edit->text().toStdString();
    if (text.empty() || text == std::string(1, sep)) {
        ctx_.Boxes->Beep();
        return;
    }
    // The key filter admits the program-wide separator, so the text is
    // converted with the same format; the OS format could refuse a fraction
    // typed with the admitted separator.
    const double scale = StrToFloat(text, ProgramValues.NumberFormat);
    if (!GraphScaleValid(scale)) {
        // "0" or "0.00" would divide every trace by zero: refused like any bad key.
        ctx_.Boxes->Beep();
        return;
    }
    edit->SetEdited(false);
    display_.GraphScale = scale;
    Settings.WriteFloat("Graph_Scale", display_.GraphScale);
    ShowGraphScale();
    // A scale typed by hand is what the user wants to see: "Auto" lets go.
    ctx_.Controls.ChkAutoScale->setChecked(false);
    display_.UpdateUnitLabels();
    display_.Redraw();
}

void TMainControlHandlers::SetUnits(const char* units, const char* stored)
{
    ctx_.Controls.LabelUnits->setText(QString::fromLatin1(units));
    Settings.WriteString("PhaDff_RelFre", stored);
    display_.UpdateUnitLabels();
    display_.Redraw();
}

void TMainControlHandlers::RadioButtonPhaDiffClick()
{
    SetUnits("ps/div", "PhaDff");
}

void TMainControlHandlers::RadioButtonRelFreClick()
{
    SetUnits("E-12/div", "RelFre");
}

void TMainControlHandlers::RadioButtonAbsFreClick()
{
    SetUnits("\xB5Hz/div", "AbsFre");
}

void TMainControlHandlers::LabelChClick(QObject* sender)
{
    auto* label = qobject_cast<QLabel*>(sender);
    if (!label || !label->objectName().startsWith("LabelCh"))
        return;
    bool ok = false;
    const int channel = label->objectName().mid(7).toInt(&ok);
    if (!ok || channel < 0 || channel > MaxChannels)
        return;
    bool& enabled = ProgramValues.ChannelEnabled[static_cast<size_t>(channel)];
    if (enabled) {
        enabled = false;
        ChannelLabelOff(label);
        Logger.Log("ChannelClick enabled=false, Index=" + std::to_string(channel));
    } else {
        enabled = true;
        ChannelLabelOn(label, ChannelColour[static_cast<size_t>(channel)]);
        Logger.Log("ChannelClick enabled=true, Index=" + std::to_string(channel));
    }
    Settings.WriteBool(TStartupSettings::ChannelKey(channel), enabled);
}

void TMainControlHandlers::ChkAutoScaleClick()
{
    Settings.WriteBool("Graph_Auto", ctx_.Controls.ChkAutoScale->isChecked());
    display_.Redraw();
}

void TMainControlHandlers::ChkRemoveOffsetClick()
{
    Settings.WriteBool("Graph_RemoveOffset", ctx_.Controls.ChkRemoveOffset->isChecked());
    display_.Redraw();
}

void TMainControlHandlers::ChkPersistClick()
{
    Settings.WriteBool("Persist", ctx_.Controls.ChkPersist->isChecked());
}

void TMainControlHandlers::ButtonClearPersistClick()
{
    display_.ClearPersist();
}

void TMainControlHandlers::RadioButtonGraphClick()
{
    ctx_.Controls.LabelText->hide();
    ctx_.Controls.Image1->show();
    Settings.WriteString("Text_Graph", "Graph");
}

void TMainControlHandlers::RadioButtonTextClick()
{
    ctx_.Controls.Image1->hide();
    ctx_.Controls.LabelText->show();
    display_.ShowTextTable();
    Settings.WriteString("Text_Graph", "Text");
}

void TMainControlHandlers::ButtonLinCombClick()
{
    ctx_.Windows->ShowLinComb();
}

void TMainControlHandlers::BtnFDIClick()
{
    ctx_.Windows->ShowFDIWindow();
}

void TMainControlHandlers::FehlerBtnClick()
{
    ctx_.Windows->ShowMessageList();
}

void TMainControlHandlers::ButtonStabilityClick()
{
    ctx_.Windows->ShowStability();
}

uint32_t TMainControlHandlers::DesktopColour()
{
    // X11 has no portable query for the desktop background; black, which
    // is already among the dark colours, stands in for it.
    return 0x000000;
}

void TMainControlHandlers::ChannelLabelOn(QLabel* label, uint32_t colour)
{
    ApplyStyle(label, TChannelLabels::On(colour, DesktopColour()));
}

void TMainControlHandlers::ChannelLabelOff(QLabel* label)
{
    ApplyStyle(label, TChannelLabels::Off());
}

void TMainControlHandlers::ColourEdit(QLineEdit* edit, uint32_t colour)
{
    ApplyStyle(edit, TChannelLabels::Edit(colour, DesktopColour()), QPalette::Base, QPalette::Text);
}
