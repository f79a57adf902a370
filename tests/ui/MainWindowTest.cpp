// Widget tests of the main window on the offscreen platform: stored settings
// reaching the controls and back, command bytes and the status line, header
// changes, the scale key filter and the channel labels.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <map>

#include "device/QZ_DeviceApi.h"
#include "widgets/KeyFilterEdit.h"
#include "widgets/UiFeedback.h"
#include "measurement/ZVM_DataManagement.h"
#include "base/ProgramValues.h"
#include "base/ZV_Settings.h"
#include "shell/ui/AuxWindows.h"
#include "shell/ui/DropDownCombo.h"
#include "shell/ui/MainCommands.h"
#include "shell/ui/MainConnection.h"
#include "shell/ui/MainControlHandlers.h"
#include "shell/ui/MainDeviceStatus.h"
#include "shell/ui/MainDisplay.h"
#include "shell/ui/MessageBoxes.h"
#include "shell/ui/ZVAM_Graphic.h"
#include "tests/support/NullDeviceApi.h"
#include "tests/support/TestSupport.h"

namespace {

// A quiet counter: opens, never reports, accepts commands.
class QuietApi : public TNullDeviceApi {
public:
    int GetReport(char, std::string&) override
    {
        QThread::msleep(5);
        return 2; // no report, nothing to hand over
    }
    // Records each pair of flags the form passes, in order, so a test can check whether and how
    // often they were passed on.
    int DebugFlags(bool r, bool l) override
    {
        flags.emplace_back(r, l);
        return 0;
    }
    std::string DllVersion() override { return "test"; }
    // Counts every start. A requested port of 0 is replaced by rpcPortChosen as the library's own
    // choice, and the start succeeds only when that value is nonzero.
    uint8_t StartRpcServer(uint16_t& port, std::string&) override
    {
        ++rpcStarts;
        if (port == 0)
            port = rpcPortChosen;
        return rpcPortChosen != 0;
    }

    std::vector<std::pair<bool, bool>> flags;
    uint16_t rpcPortChosen = 0; ///< 0: the RPC server does not start
    int rpcStarts = 0;
};

// Records every box instead of showing it; YesNoBox answers no each time and beeps are only
// counted.
class RecordingBoxes : public TMessageBoxes {
public:
    void ErrorBox(const std::string& t) override { errors.push_back(t); }
    bool YesNoBox(const std::string&) override { return false; }
    void ShowMessage(const std::string& t) override { messages.push_back(t); }
    void ExceptionReport(const std::exception& e) override { exceptions.push_back(e.what()); }
    void Beep() override { ++beeps; }

    std::vector<std::string> errors, messages, exceptions;
    int beeps = 0;
};

// Records what the form sends to the auxiliary windows (message lines, the list caption, lin-comb
// texts per channel); the connection dialog answers with the fields a test sets.
class RecordingWindows : public TNoAuxWindows {
public:
    bool HasMessageList() override { return true; }
    void AddLine(const std::string& text, bool) override { lines.push_back(text); }
    void SetMessageListCaption(const std::string& c) override { caption = c; }
    void SetLinCombText(int ch, const std::string& text) override { linComb[ch] = text; }
    bool ShowConnectionDialog() override { return dialogOk; }
    std::string GetOpenString() override { return openString; }
    bool GetRunLocalRpcServer() override { return runRpc; }
    uint16_t GetLocalRpcServerPort() override { return rpcPort; }
    void SetLocalServerPorts(uint16_t rpc, uint16_t) override { shownRpcPort = rpc; }

    bool dialogOk = false;
    std::string openString; ///< the dialog's connection
    bool runRpc = false;
    uint16_t rpcPort = 0;      ///< the dialog's port field; 0 when empty or 0
    uint16_t shownRpcPort = 0; ///< what the library's port choice put into the dialog

    std::vector<std::string> lines;
    std::string caption;
    std::map<int, std::string> linComb;
};

class MainWindowTest : public ::testing::Test {
protected:
    // ProgramValues is global, so each test starts from its defaults and not from what the
    // previous test left there.
    void SetUp() override { ProgramValues = TProgramValues(); }

    /// A window created on a settings file holding the given lines.
    void Create(const std::string& ini = "")
    {
        zvtest::WriteFile(settingsFile, ini);
        form = std::make_unique<TForm1>(api);
        auto recording = std::make_unique<RecordingBoxes>();
        boxes = recording.get();
        form->SetMessageBoxes(std::move(recording));
        form->SetWindows(&windows);
        form->SettingsFileName = settingsFile;
        created = form->RunGuarded(&TForm1::FormCreate);
    }

    // Reads the global Settings the form wrote to; a missing key comes back as "?".
    std::string Stored(const std::string& key, const std::string& def = "?")
    {
        return Settings.ReadString(key, def);
    }

    // dir is declared before settingsFile, which is built from it. api and windows are declared
    // before form, so form is destroyed first while they still exist.
    zvtest::TempDir dir;
    std::string settingsFile = dir.File("zvam.ini");
    QuietApi api;
    RecordingWindows windows;
    RecordingBoxes* boxes = nullptr;
    std::unique_ptr<TForm1> form;
    bool created = false;
};

// With an empty file every control shows its default: the width is fixed at 1013, there are 25
// channel choices, and the scale is 200 both shown and stored.
TEST_F(MainWindowTest, DefaultsReachControls)
{
    Create();
    ASSERT_TRUE(created);
    const TMainControls& c = form->Controls();
    EXPECT_EQ(form->windowTitle().toStdString(), "Orvane ZVM  Version 3.1.7 17-12-07 / MbqrYs");
    EXPECT_EQ(form->minimumWidth(), 1013);
    EXPECT_EQ(form->maximumWidth(), 1013);
    EXPECT_TRUE(c.RadioButtonText->isChecked());
    EXPECT_TRUE(c.Image1->isHidden());
    EXPECT_EQ(c.EditPsPerDiv->text().toStdString(), FormatFixed2(200, ProgramValues.NumberFormat));
    EXPECT_TRUE(c.InternPanel->isHidden());
    EXPECT_FALSE(c.ButtonLinComb->isHidden());
    EXPECT_TRUE(c.BtnDDS->isHidden());
    EXPECT_EQ(c.BtnFDI->y(), c.BtnDDS->y());
    EXPECT_FALSE(c.RadioExtuPSon->isEnabled());
    EXPECT_TRUE(c.RadioExtuPSoff->isChecked());
    EXPECT_EQ(c.ComboChannels->count(), 25);
    EXPECT_EQ(c.ComboInterval->itemText(9).toStdString(), "   1s");
    EXPECT_EQ(Stored("Graph_Scale"), "200");
    EXPECT_EQ(Stored("Width"), "1013");
    // The library flags stayed at the design state: nothing was passed on.
    EXPECT_TRUE(api.flags.empty());
}

// Fre_Conv=7 and Dec_Sep=; match no choice and leave the off and desktop radios checked. Channel 5
// disabled greys its label, Text_Graph=Graph shows the image instead of the text, and
// LowLevelLog=True passes the flags once, both true.
TEST_F(MainWindowTest, UnknownStoredChoicesSelectNothingAndTitleFollows)
{
    Create("Fre_Conv=7\nDec_Sep=;\nTitle=Lab 3\nChannel_5=False\nText_Graph=Graph\nLowLevelLog=True\n");
    ASSERT_TRUE(created);
    const TMainControls& c = form->Controls();
    EXPECT_TRUE(c.RadioFreConvOff->isChecked());
    EXPECT_TRUE(c.RadioButtonDecSepWindows->isChecked());
    EXPECT_TRUE(form->windowTitle().endsWith(" Lab 3"));
    EXPECT_FALSE(ProgramValues.ChannelEnabled[5]);
    EXPECT_EQ(c.LabelCh[5]->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_FALSE(c.Image1->isHidden());
    EXPECT_TRUE(c.LabelText->isHidden());
    ASSERT_EQ(api.flags.size(), 1u);
    EXPECT_EQ(api.flags[0], std::make_pair(true, true));
}

// A file from a desktop with the other decimal separator, and values that
// are no number at all: each of the latter is listed once, its default used,
// and creation goes on to the end.
TEST_F(MainWindowTest, UnconvertibleSettingIsListedOnceAndCreationGoesOn)
{
    // Picks the separator the current Settings format does not use; a scale written with it is
    // still read as 12.5.
    const char other = Settings.NumberFormat().DecimalSeparator == ',' ? '.' : ',';
    Create(std::string("Graph_Scale=12") + other + "5\nTop=abc\nFre_Conv=x\n");
    ASSERT_TRUE(created);
    EXPECT_TRUE(boxes->exceptions.empty());
    EXPECT_DOUBLE_EQ(form->Display().GraphScale, 12.5);
    EXPECT_EQ(form->Controls().LabelCh[24]->text().toStdString(), "24"); // the steps after the reads ran
    EXPECT_TRUE(form->Controls().RadioFreConvOff->isChecked());
    // Fre_Conv is listed before Top although the file holds it later: the list follows the order
    // of the reads, with each bad key once.
    EXPECT_EQ(windows.lines, (std::vector<std::string>{
                                 "ERROR: Settings: Fre_Conv=\"x\" is not a number; the default 0 is used",
                                 "ERROR: Settings: Top=\"abc\" is not a number; the default 62 is used",
                             }));
}

// A missing log directory during activation gives one message-list line and no box, and the device
// still opens. After activation, switching Phase_Log off and on again fails on the same directory
// and now raises one exception box.
TEST_F(MainWindowTest, StartUpFaultsGoToTheMessageListNotIntoBoxes)
{
    Create("Phase_Log=True\n");
    ASSERT_TRUE(created);
    form->DataManagement()->SetLogDirectory(dir.File("missing"));
    ASSERT_TRUE(form->RunGuarded(&TForm1::FormActivate));
    EXPECT_TRUE(boxes->exceptions.empty());
    EXPECT_TRUE(boxes->errors.empty());
    const std::string told = "ERROR: Cannot create file \"" + dir.File("missing") + "/";
    EXPECT_EQ(std::count_if(windows.lines.begin(), windows.lines.end(),
                            [&](const std::string& line) { return line.rfind(told, 0) == 0; }),
              1);
    EXPECT_TRUE(form->Display().TimerEnabled()); // the device was opened all the same
    // Once started, a fault of a click is a box again.
    form->Controls().CheckPhaseLog->setChecked(false);
    form->Controls().CheckPhaseLog->setChecked(true);
    EXPECT_EQ(boxes->exceptions.size(), 1u);
}

// The settings are written through a ".tmp" file beside the settings file; with the folder gone
// that file cannot be created, so closing keeps the problem and lists it once.
TEST_F(MainWindowTest, ASettingsSaveThatFailsAtCloseIsListedAndKept)
{
    const std::filesystem::path folder = dir.Path() / "program";
    std::filesystem::create_directory(folder);
    settingsFile = (folder / "zvam.ini").string();
    Create();
    ASSERT_TRUE(created);
    EXPECT_TRUE(form->CloseProblem().empty());
    std::filesystem::remove_all(folder); // the program's folder is deleted while it runs
    form->FormClose();
    const std::string problem = "Settings not saved: Cannot create settings file \"" + settingsFile +
                                ".tmp\": No such file or directory";
    EXPECT_EQ(form->CloseProblem(), problem);
    EXPECT_EQ(windows.lines, std::vector<std::string>{"ERROR: " + problem});
}

// Enabled channel 5 has a grey background with white bold text. A click disables it (grey text,
// not bold) and stores False; a second click enables it and stores True.
TEST_F(MainWindowTest, ChannelLabelsSitAndToggle)
{
    Create();
    const TMainControls& c = form->Controls();
    EXPECT_EQ(c.LabelCh[24]->geometry(), QRect(276, 73, 37, 13));
    EXPECT_EQ(c.LabelCh[0]->geometry(), QRect(12, 25, 37, 13));
    EXPECT_EQ(c.LabelCh[5]->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(c.LabelCh[5]->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_TRUE(c.LabelCh[5]->font().bold());
    EXPECT_EQ(c.LabelCh[10]->palette().color(QPalette::WindowText), QColor(Qt::black));

    QTest::mouseClick(c.LabelCh[5], Qt::LeftButton);
    EXPECT_FALSE(ProgramValues.ChannelEnabled[5]);
    EXPECT_EQ(Stored("Channel_5"), "False");
    EXPECT_EQ(c.LabelCh[5]->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(c.LabelCh[5]->font().bold());
    QTest::mouseClick(c.LabelCh[5], Qt::LeftButton);
    EXPECT_TRUE(ProgramValues.ChannelEnabled[5]);
    EXPECT_EQ(Stored("Channel_5"), "True");
    EXPECT_EQ(c.LabelCh[5]->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
}

// Hidden, the text view's table is not laid out at every tick; shown again,
// it holds the data object's table at once, not one tick later.
TEST_F(MainWindowTest, TextViewShowsTheTableAsSoonAsItIsShown)
{
    // Started in graph view, the text label is still empty; clicking the text radio fills it with
    // the data object's table before any tick.
    Create("Text_Graph=Graph\n");
    ASSERT_TRUE(created);
    const TMainControls& c = form->Controls();
    ASSERT_NE(form->DataManagement(), nullptr);
    const std::string table = form->DataManagement()->GetDisplayText();
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(c.LabelText->text().isEmpty());
    QTest::mouseClick(c.RadioButtonText, Qt::LeftButton);
    EXPECT_FALSE(c.LabelText->isHidden());
    EXPECT_EQ(c.LabelText->text().toStdString(), table);
}

// ColourEdit picks the text colour for the background: white and bold on dark blue, black and
// normal weight on yellow.
TEST_F(MainWindowTest, ConnectionFieldReadability)
{
    Create();
    QLineEdit* edit = form->Controls().SelectedConnection;
    TMainControlHandlers::ColourEdit(edit, 0x000080);
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_TRUE(edit->font().bold());
    TMainControlHandlers::ColourEdit(edit, 0xFFFF00);
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_FALSE(edit->font().bold());
}

// With a comma separator the dot beeps and is dropped, and the edited text turns red. Minus and x
// then beep too (3 in all), "0,5" makes "50,5", and Return stores 50.5, shows it with two decimals
// as "50,50" and turns the text black.
TEST_F(MainWindowTest, ScaleKeyFilter)
{
    Create("Dec_Sep=,\n");
    QLineEdit* edit = form->Controls().EditPsPerDiv;
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, "5.");
    EXPECT_EQ(edit->text().toStdString(), "5");
    EXPECT_EQ(boxes->beeps, 1);
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::red));
    QTest::keyClicks(edit, "-x");
    EXPECT_EQ(boxes->beeps, 3);
    QTest::keyClicks(edit, "0,5");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(form->Display().GraphScale, 50.5);
    EXPECT_EQ(edit->text().toStdString(), "50,50");
    EXPECT_EQ(Stored("Graph_Scale"), FloatToStr(50.5, Settings.NumberFormat()));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::black));

    // A lone separator is refused with a beep and the scale is kept.
    edit->setText(",");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(boxes->beeps, 4);
    EXPECT_DOUBLE_EQ(form->Display().GraphScale, 50.5);

    edit->setText("1,2,3"); // typed separators twice: no number
    // Unlike the lone separator, this ends in one exception box and not a beep; the scale stays
    // 50.5.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(boxes->exceptions.size(), 1u);
    EXPECT_DOUBLE_EQ(form->Display().GraphScale, 50.5);
    // A scale of 0 would put every trace on a border: refused like a bad key.
    for (const char* zero : {"0", "0,00"}) {
        edit->setText(zero);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(form->Display().GraphScale, 50.5) << zero;
        EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::red)) << zero;
    }
    // The two zeros add beeps 5 and 6, and the stored scale is still 50.5.
    EXPECT_EQ(boxes->beeps, 6);
    EXPECT_EQ(Stored("Graph_Scale"), FloatToStr(50.5, Settings.NumberFormat()));
}

// From "1250", Delete at the start gives "250" and Backspace at the end gives "25", with no beep;
// the red text shows it is edited but not applied.
TEST_F(MainWindowTest, ScaleEditingKeysPassAndPastedTextIsFiltered)
{
    Create();
    TKeyFilterEdit* edit = form->Controls().EditPsPerDiv;
    edit->setFocus();
    edit->setText("1250");
    QTest::keyClick(edit, Qt::Key_Home);
    // Delete as the X server sends it, with the text "\x7F".
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Delete, QStringLiteral("\x7F"), Qt::NoModifier);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text().toStdString(), "25");
    EXPECT_EQ(boxes->beeps, 0);
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::red));

    // Pasted text passes the same filter as typed text: all or nothing.
    QGuiApplication::clipboard()->setText("0x");
    // The 'x' is refused, so none of "0x" is pasted and one beep is given; "0" alone then pastes
    // at the end.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text().toStdString(), "25");
    EXPECT_EQ(boxes->beeps, 1);
    QGuiApplication::clipboard()->setText("0");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text().toStdString(), "250");
    // The refused paste beeps (2); the next key brings the count to 3.
    EXPECT_FALSE(edit->PasteText("-1")); // the middle button's paste goes this way too
    // Characters outside Latin-1 are refused like any other.
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUtf8("\xE2\x82\xAC"),
                        Qt::NoModifier);
    EXPECT_EQ(edit->text().toStdString(), "250");
    EXPECT_EQ(boxes->beeps, 3);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(form->Display().GraphScale, 250);
}

// A field typed as 0 lets the library pick the port, which is shown back as 40123. Later OKs with
// the field still 0 leave the running server alone, while a different port restarts it.
TEST_F(MainWindowTest, ServerPortZeroIsNotRestartedAtEveryOk)
{
    Create();
    api.rpcPortChosen = 40123;
    windows.dialogOk = true;
    windows.runRpc = true;
    windows.rpcPort = 0; // typed as 0: the field stays 0 after the start
    form->Connection().SelectedConnectionClick();
    EXPECT_EQ(api.rpcStarts, 1);
    EXPECT_EQ(windows.shownRpcPort, 40123);
    form->Connection().SelectedConnectionClick();
    form->Connection().SelectedConnectionClick();
    EXPECT_EQ(api.rpcStarts, 1);
    windows.rpcPort = 5000; // another port asked for: a restart
    form->Connection().SelectedConnectionClick();
    EXPECT_EQ(api.rpcStarts, 2);
}

// Without a device a command only writes its bytes to the status line. Setting a combo's index
// from code sends nothing; only the activated signal, as from a user choice, sends a command, and
// for channels also stores the count.
TEST_F(MainWindowTest, CommandsWithoutDeviceOnlyShowStatus)
{
    Create();
    const TMainControls& c = form->Controls();
    QTest::mouseClick(c.ButtonVersion, Qt::LeftButton);
    EXPECT_EQ(form->DeviceStatus().Status.StatusLine, "Command $81");
    c.ComboInterval->setCurrentIndex(9);
    EXPECT_EQ(form->DeviceStatus().Status.StatusLine, "Command $81"); // program selection: no command
    emit c.ComboInterval->activated(9);
    EXPECT_EQ(form->DeviceStatus().Status.StatusLine, "Command $A9");
    c.ComboChannels->setCurrentIndex(12);
    emit c.ComboChannels->activated(12);
    EXPECT_EQ(form->DeviceStatus().Status.StatusLine, "Command $3F0C");
    EXPECT_EQ(Stored("Channels"), "12");
    c.ComboScrambler->setCurrentIndex(1);
    emit c.ComboScrambler->activated(1);
    EXPECT_EQ(form->DeviceStatus().Status.StatusLine, "Command $5E");
}

// The first header, passed with false, sets the controls without adding message lines. Later
// headers with true list each changed setting. Frequency mode disables phase logging and the
// phase-difference radio, switches the units and stores RelFre, all without sending a command.
TEST_F(MainWindowTest, HeaderChangesReachBoxesAndMessages)
{
    Create();
    const TMainControls& c = form->Controls();
    TQZ_DeviceStatus& status = form->DeviceStatus().Status;
    status.HeaderChanged(0x0900, false); // mode 0, 1 s, scrambler off
    EXPECT_EQ(c.ComboInterval->currentText().toStdString(), "   1s");
    EXPECT_EQ(c.ComboMode->currentText().toStdString(), "Phase");
    EXPECT_EQ(ProgramValues.IntervalMs, 1000);
    EXPECT_TRUE(windows.lines.empty());

    status.HeaderChanged(0x2300, true); // frequency, 10 ms
    ASSERT_EQ(windows.lines.size(), 2u);
    EXPECT_EQ(windows.lines[0], "Interval setting changed to  10ms");
    EXPECT_EQ(windows.lines[1], "Mode setting changed to Frequency");
    EXPECT_FALSE(c.CheckPhaseLog->isEnabled());
    EXPECT_FALSE(c.RadioButtonPhaDiff->isEnabled());
    EXPECT_TRUE(c.RadioButtonRelFre->isChecked());
    EXPECT_EQ(c.LabelUnits->text().toStdString(), "E-12/div");
    EXPECT_EQ(Stored("PhaDff_RelFre"), "RelFre");
    EXPECT_TRUE(status.StatusLine.empty()); // no command was caused

    status.HeaderChanged(0x2330, true); // scrambler 3: "fixed"
    // Reporting the same scrambler twice adds the "fixed" entry only once.
    status.HeaderChanged(0x2330, true);
    EXPECT_EQ(c.ComboScrambler->count(), 4);
    EXPECT_EQ(c.ComboScrambler->currentText().toStdString(), "fixed");
}

// "fixed" is shown but disabled. Up from it chooses Trim and sends Trim's command; Down from Trim
// skips the disabled entry, so neither the choice nor the status line changes.
TEST_F(MainWindowTest, ScramblerBoxKeepsShowingFixedWhileTheCounterReportsIt)
{
    Create();
    TDropDownCombo* box = form->Controls().ComboScrambler;
    TQZ_DeviceStatus& status = form->DeviceStatus().Status;
    status.HeaderChanged(0x0930, false); // scrambler 3: "fixed"
    box->showPopup();
    box->hidePopup();
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->currentText().toStdString(), "fixed");
    // It cannot be chosen: greyed in the list, skipped by the keyboard.
    EXPECT_FALSE(box->model()->index(3, 0).flags() & Qt::ItemIsEnabled);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->currentText().toStdString(), "  Trim");
    EXPECT_EQ(status.StatusLine, "Command $5F");
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->currentText().toStdString(), "  Trim");
    EXPECT_EQ(status.StatusLine, "Command $5F");

    // The counter reports "Auto": the next opening of the list removes "fixed".
    status.HeaderChanged(0x0910, true);
    // The header changes the shown choice at once, but the "fixed" entry stays until the list is
    // opened.
    EXPECT_EQ(box->currentText().toStdString(), " Auto");
    box->showPopup();
    box->hidePopup();
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentText().toStdString(), " Auto");
}

// Reset is disabled until activation, so the first click does nothing. Enabled by hand, a click
// sends the command and sets the pending flag; an unchanged header with true then clears it and
// lists the reset.
TEST_F(MainWindowTest, ReCenterConfirmedByUnchangedHeader)
{
    Create();
    TQZ_DeviceStatus& status = form->DeviceStatus().Status;
    status.HeaderChanged(0x0900, false);
    QTest::mouseClick(form->Controls().ButtonReset, Qt::LeftButton); // disabled before activation
    EXPECT_FALSE(status.ReCenterPending);
    form->Controls().ButtonReset->setEnabled(true);
    QTest::mouseClick(form->Controls().ButtonReset, Qt::LeftButton);
    EXPECT_TRUE(status.ReCenterPending);
    EXPECT_EQ(status.StatusLine, "Command $0A");
    status.HeaderChanged(0x0900, true);
    EXPECT_FALSE(status.ReCenterPending);
    ASSERT_FALSE(windows.lines.empty());
    EXPECT_EQ(windows.lines.back(), "Phase resetted");
}

// The open string is set after creation but before FormActivate, which reads it. A watch-only
// connection disables every command control and shows the address with its kind, also as the
// tooltip.
TEST_F(MainWindowTest, AWatchOnlyConnectionGreysEveryCommandAndSaysWhatIsOpen)
{
    Create();
    windows.openString = "TCP:192.0.2.7:4001";
    ASSERT_TRUE(created);
    ASSERT_TRUE(form->RunGuarded(&TForm1::FormActivate));
    const TMainControls& c = form->Controls();
    for (QWidget* w :
         std::initializer_list<QWidget*>{c.ComboMode, c.ComboChannels, c.ComboInterval, c.ComboScrambler,
                                         c.ButtonError, c.ButtonVersion, c.ButtonClear, c.ButtonReset})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(c.SelectedConnection->text().toStdString(), "192.0.2.7:4001, watch-only TCP server");
    EXPECT_EQ(c.SelectedConnection->toolTip(), c.SelectedConnection->text());
    EXPECT_EQ(c.LabelState->text().toStdString(), "connected");
    form->FormClose();
}

// Activation reads the grouped multiplier as 1000, shows it in the lin-comb window and sets the
// message caption. Close stops the timer and writes the multiplier back as the same grouped text,
// along with LED and Height entries.
TEST_F(MainWindowTest, ActivationReadsGroupedMultipliersAndCloseWritesThemBack)
{
    const TFormatSettings fmt = SystemFormatSettings();
    const std::string grouped = FormatGrouped2(1000, fmt);
    Create("LinCombMult_03=" + grouped + "\nTitle=Lab 3\n");
    ASSERT_TRUE(created);
    ASSERT_TRUE(form->RunGuarded(&TForm1::FormActivate));
    EXPECT_FALSE(form->FirstActivate);
    EXPECT_DOUBLE_EQ(form->DataManagement()->LinCombMult(3), 1000.0);
    EXPECT_EQ(windows.linComb[3], grouped);
    EXPECT_EQ(windows.caption, "Orvane ZVRA Lab 3 : Infos/Warnings/Errors");
    EXPECT_TRUE(form->Display().TimerEnabled());
    EXPECT_TRUE(form->Controls().ButtonReset->isEnabled());

    form->FormClose();
    EXPECT_FALSE(form->Display().TimerEnabled());
    const std::string file = zvtest::ReadFile(dir.File("zvam.ini"));
    EXPECT_NE(file.find("LinCombMult_03=" + grouped), std::string::npos);
    EXPECT_NE(file.find("LEDinactive_331=True"), std::string::npos);
    EXPECT_NE(file.find("Height="), std::string::npos);
}

} // namespace

namespace {

// Counts the lines that hold needle anywhere, not only at the start.
size_t CountContaining(const std::vector<std::string>& lines, const std::string& needle)
{
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(needle) != std::string::npos;
    }));
}

// Multiplier 2 cannot be read in either format: it is listed once, left at 0 and not shown.
// Multiplier 4, grouped in the other format, is read as 1234.5 and shown in the desktop's format.
// Activation still opens the device.
TEST_F(MainWindowTest, AnUnreadableMultiplierIsToldOnceAndTheActivationGoesOn)
{
    const TFormatSettings fmt = SystemFormatSettings();
    // A file last closed on a desktop with the other number format.
    const TFormatSettings other =
        fmt.DecimalSeparator == ',' ? TFormatSettings{'.', ','} : TFormatSettings{',', '.'};
    Create("LinCombMult_02=1,5x\nLinCombMult_04=" + FormatGrouped2(1234.5, other) + "\n");
    ASSERT_TRUE(created);
    ASSERT_TRUE(form->RunGuarded(&TForm1::FormActivate));
    EXPECT_TRUE(boxes->exceptions.empty());
    EXPECT_FALSE(form->FirstActivate);
    EXPECT_TRUE(form->Display().TimerEnabled()); // the device was opened
    EXPECT_TRUE(form->Controls().ButtonReset->isEnabled());
    EXPECT_EQ(CountContaining(windows.lines, "LinCombMult_02=\"1,5x\" is not a number"), 1u);
    EXPECT_EQ(form->DataManagement()->LinCombMult(2), 0.0);
    EXPECT_EQ(windows.linComb.count(2), 0u); // the edit keeps "???"
    EXPECT_DOUBLE_EQ(form->DataManagement()->LinCombMult(4), 1234.5);
    EXPECT_EQ(windows.linComb[4], FormatGrouped2(1234.5, fmt));

    // Close writes the unreadable text back as it was, rewrites multiplier 4 in the desktop
    // format, and writes unset multipliers such as 5 as a formatted 0.
    form->FormClose();
    const std::string file = zvtest::ReadFile(dir.File("zvam.ini"));
    EXPECT_NE(file.find("LinCombMult_02=1,5x\n"), std::string::npos);
    EXPECT_NE(file.find("LinCombMult_04=" + FormatGrouped2(1234.5, fmt) + "\n"), std::string::npos);
    EXPECT_NE(file.find("LinCombMult_05=" + FormatGrouped2(0, fmt) + "\n"), std::string::npos);
}

// Closed before activation, the file keeps its stored lines unchanged at the start and gains none
// of the entries activation would have filled, such as multiplier 2 or LED 0; Height is still
// written.
TEST_F(MainWindowTest, ClosingBeforeTheFirstActivationKeepsWhatItWouldHaveRead)
{
    const std::string stored =
        "LinCombMult_01=0,25\nLEDinactive_007=False\nErrAutoSave=True\nErrSaveFileName=/lab/list.txt\n";
    Create(stored);
    ASSERT_TRUE(created);
    form->FormClose();
    const std::string file = zvtest::ReadFile(dir.File("zvam.ini"));
    EXPECT_EQ(file.rfind(stored, 0), 0u) << file;
    EXPECT_EQ(file.find("LinCombMult_02="), std::string::npos);
    EXPECT_EQ(file.find("LEDinactive_000="), std::string::npos);
    EXPECT_NE(file.find("Height="), std::string::npos);
}

// A title that is valid UTF-8 is decoded as UTF-8. The second file holds a byte that is not valid
// UTF-8, so its whole value is read as Latin-1.
TEST_F(MainWindowTest, TitleShowsUtf8AsUtf8AndOtherBytesAsLatin1)
{
    const QString expected =
        QString::fromUtf8("Orvane ZVM  Version 3.1.7 17-12-07 / MbqrYs Labor S\u00FCd \u2116 3");
    // Edited on Linux (UTF-8), and the same text in the Latin-1 bytes older
    // files hold (no numero sign there).
    Create("Title=Labor S\xC3\xBC"
           "d \xE2\x84\x96 3\n");
    EXPECT_EQ(form->windowTitle(), expected);
    Create("Title=Labor S\xFC"
           "d\n");
    EXPECT_EQ(form->windowTitle(),
              QString::fromUtf8("Orvane ZVM  Version 3.1.7 17-12-07 / MbqrYs Labor S\u00FCd"));
    // A replacement character the file really holds is UTF-8 like any other.
    EXPECT_EQ(TUiFeedback::FromBytes("a\xEF\xBF\xBD"
                                     "b"),
              QString::fromUtf8("a\uFFFDb"));
    // A lone lead byte is not valid UTF-8 and comes back as one Latin-1 character.
    EXPECT_EQ(TUiFeedback::FromBytes("\xC3"), QString::fromLatin1("\xC3"));
}

} // namespace
