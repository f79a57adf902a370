/*
 * Drives the connection dialog with Qt test events against a mocked device API. It checks which
 * connection type is chosen, what is stored and at which moment, and how the key filters refuse
 * characters with a beep and a log line. It also covers how OK, Cancel, Enter and Esc behave. The
 * fixture routes the log into a file in its own temporary folder and records error boxes through a
 * hook, so every test can read both back as text. Dialog() builds the dialog lazily from the
 * settings as they stand, so tests write settings before the first call. Two tests run the dialog
 * against the real library instance with simulated devices and a recording, and the last one
 * passes a fully filled dialog to CheckAndShoot.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "device/ui/QZ_ConnectionSettings.h"
#include "diagnostics/LogUnit.h"
#include "widgets/KeyFilterEdit.h"
#include "widgets/UiFeedback.h"
#include "tests/device/MockDeviceApi.h"
#include "tests/support/TestSupport.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgReferee;

class ConnectionSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test logs to its own file, read back through Log(); TearDown clears the name before
        // dir_ removes the folder.
        Logger.SetFileName(logFile_);
        // Error boxes are collected in boxes_, so a test compares their exact texts and their
        // count.
        TUiFeedback::SetErrorBoxHook([this](const QString& text) { boxes_.push_back(text.toStdString()); });
        // The blank after the first comma checks trimming: the list is expected to hold exactly
        // three names, and a stored "ZVM-SIM-2" must match the second one.
        ON_CALL(api_, EnumerateDevices(_))
            .WillByDefault(DoAll(SetArgReferee<0>("ZVM-SIM-1, ZVM-SIM-2,ZVM-SIM-3"), Return(0)));
    }
    void TearDown() override
    {
        // Clearing the hook keeps a later box from being pushed into this fixture's vector after
        // it is gone.
        TUiFeedback::SetErrorBoxHook({});
        Logger.SetFileName("");
    }

    /// Creates the dialog from the settings as they are now.
    TFormConnectionSettings& Dialog()
    {
        // Built once per test; resetting dialog_ makes the next call build a new dialog that reads
        // the stored settings again.
        if (!dialog_)
            dialog_ = std::make_unique<TFormConnectionSettings>(api_, settings_);
        return *dialog_;
    }
    /// Shows the dialog and makes it the active window, so focus changes work.
    TFormConnectionSettings& Shown()
    {
        TFormConnectionSettings& d = Dialog();
        d.show();
        d.activateWindow();
        // The focus checks below rely on the window being active, since leaving a field is only
        // judged when focus really moves.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        return d;
    }
    std::string Log() const { return zvtest::ReadFile(logFile_); }
    // Lets queued focus-out handling run before the test checks focus, the log or the settings.
    static void Settle() { QTest::qWait(20); }

    // dir_ must stay declared before logFile_, whose initializer calls dir_.File, because members
    // are built in declaration order.
    zvtest::TempDir dir_;
    std::string logFile_ = dir_.File("debug.txt");
    TZVSettings settings_;
    NiceMock<MockDeviceApi> api_;
    std::vector<std::string> boxes_;
    // Declared last, so it is destroyed first, before the api_ and settings_ it was built with.
    std::unique_ptr<TFormConnectionSettings> dialog_;
};

TEST_F(ConnectionSettingsTest, CanGroupIsHiddenAndFiveTypesOffered)
{
    TFormConnectionSettings& d = Shown();
    EXPECT_EQ(d.windowTitle(), "Orvane Connection Settings");
    EXPECT_FALSE(d.GroupCAN->isVisible());
    EXPECT_TRUE(d.GroupFile->isVisible());
    EXPECT_TRUE(d.rbLocalFile->isEnabled());
    EXPECT_EQ(d.rbLocalFile->text(), "Recording");
    EXPECT_TRUE(d.GroupRemoteServer->isVisible());
    EXPECT_TRUE(d.rbLocalDevice->isChecked());
    // The hidden group takes no room.
    EXPECT_LT(d.GroupFile->geometry().bottom(), d.PanelConnection->height());
    // The panel's height equals its size hint, so the hidden CAN group leaves no gap.
    EXPECT_EQ(d.PanelConnection->height(), d.PanelConnection->sizeHint().height());
}

// A recording is chosen in the dialog: the file from the chooser, the pace
// and the loop; OK refuses a file that cannot be replayed, with a box in the
// dialog, and keeps a good choice for the next start.
TEST_F(ConnectionSettingsTest, RecordingIsChosenCheckedAtOkAndKept)
{
    const std::string missing = dir_.File("gone.txt");
    // Blanks and a letter beyond ASCII: the path reaches the library as the
    // file system spells it.
    const std::string good = dir_.File("my d\xC3\xA4y 1.txt");
    // One line in recording format makes this file one that OK accepts, while its path holds
    // blanks and a multibyte letter.
    zvtest::WriteFile(good, "0900;+000000000000.000000000000\n");
    TFormConnectionSettings& d = Shown();
    QString asked;
    // AskRecording replaces the file chooser: it keeps the starting path it was handed and returns
    // the missing file.
    d.AskRecording = [&](const QString& current) {
        asked = current;
        return QString::fromStdString(missing);
    };
    d.BrowseBtn->click();
    EXPECT_TRUE(d.rbLocalFile->isChecked()); // choosing a file chooses its replay
    EXPECT_EQ(d.GetConnectionType(), TQZ_ConnectionModel::RecordingType);
    EXPECT_EQ(d.LocalFilename->text().toStdString(), missing);
    d.ComboPace->setCurrentIndex(1);
    d.cbLoopForEver->setChecked(true);
    // OK with a file that does not exist shows one box, logs an ERROR line, stores nothing and
    // keeps the dialog open.
    d.OkBtn->click();
    EXPECT_TRUE(d.isVisible()); // not closed: another file can be chosen
    EXPECT_EQ(boxes_, (std::vector<std::string>{"The recording " + missing + " does not exist."}));
    EXPECT_NE(Log().find("ERROR: FormConnectionSettings.OkBtnClick: The recording " + missing),
              std::string::npos);
    EXPECT_EQ(settings_.ReadString("LocalFilename", "?"), ""); // nothing stored

    d.AskRecording = [&](const QString& current) {
        asked = current;
        return QString::fromStdString(good);
    };
    d.BrowseBtn->click();
    EXPECT_EQ(asked.toStdString(), missing); // the chooser starts at the file in the field
    d.OkBtn->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(boxes_.size(), 1u);
    // Pace index 1 shows as pace=max and the checked loop as loop=on; the connection text drops
    // both options.
    EXPECT_EQ(d.GetOpenString(), "FILE:" + good + " pace=max loop=on");
    EXPECT_EQ(d.GetConnectionText(), "FILE:" + good);

    // The next start offers the same replay.
    dialog_.reset();
    // A dialog built from the same settings shows that the first OK stored file, pace and loop.
    TFormConnectionSettings& again = Dialog();
    EXPECT_TRUE(again.rbLocalFile->isChecked());
    EXPECT_EQ(again.GetOpenString(), "FILE:" + good + " pace=max loop=on");
    EXPECT_EQ(again.ComboPace->currentText(), "As fast as possible");
    EXPECT_TRUE(again.cbLoopForEver->isChecked());
}

// Leaving the recording for another type needs no file.
TEST_F(ConnectionSettingsTest, AnotherTypeIsTakenWithoutARecording)
{
    TFormConnectionSettings& d = Shown();
    // The recording is chosen and left again with an empty file field, which must not trigger the
    // file check at OK.
    d.rbLocalFile->click();
    d.rbLocalDevice->click();
    d.OkBtn->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ConnectionSettingsTest, SavedDeviceIsTheOpenStringBeforeTheDialogWasShown)
{
    settings_.WriteString("Port", "ZVM-SIM-2");
    settings_.WriteInteger("UserID", 2);
    // Times(0): building the dialog without showing it must not enumerate; the open string comes
    // only from the stored Port and UserID.
    EXPECT_CALL(api_, EnumerateDevices(_)).Times(0);
    TFormConnectionSettings& d = Dialog();
    // UserID 2 is appended as USERID=2, while the connection text shows just the device name.
    EXPECT_EQ(d.GetOpenString(), "ZVM-SIM-2 USERID=2");
    EXPECT_EQ(d.GetConnectionText(), "ZVM-SIM-2");
}

TEST_F(ConnectionSettingsTest, FirstShowFillsTheListAndPreselectsTheSavedName)
{
    settings_.WriteString("Port", "ZVM-SIM-2");
    // Times(2): one enumeration at the first show and one at the showPopup below; the hide and
    // show in between must add none.
    EXPECT_CALL(api_, EnumerateDevices(_)).Times(2);
    TFormConnectionSettings& d = Shown();
    ASSERT_EQ(d.ComboPort->count(), 3);
    EXPECT_EQ(d.ComboPort->itemText(2), "ZVM-SIM-3");
    EXPECT_EQ(d.ComboPort->currentText(), "ZVM-SIM-2");
    EXPECT_EQ(d.ComboPort->maxVisibleItems(), 3);
    d.hide();
    d.show();                 // later activations do not ask again ...
    d.ComboPort->showPopup(); // ... but every drop-down does
    d.ComboPort->hidePopup();
}

TEST_F(ConnectionSettingsTest, FailedEnumerationIsShownLoggedAndLeavesAnEmptyList)
{
    // A non-zero result counts as failure; the text from EnumerateDevicesErrorMsg goes into both
    // the box and the log line.
    ON_CALL(api_, EnumerateDevices(_)).WillByDefault(Return(1));
    ON_CALL(api_, EnumerateDevicesErrorMsg()).WillByDefault(Return("bus gone"));
    TFormConnectionSettings& d = Shown();
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Enumerate Devices failed: bus gone"}));
    EXPECT_EQ(d.ComboPort->count(), 0);
    EXPECT_EQ(d.GetConnectionText(), "No local Orvane device found");
    EXPECT_NE(Log().find("ERROR: FillComboPortList.Enumerate Devices failed: bus gone"), std::string::npos);
}

TEST_F(ConnectionSettingsTest, PortFieldRefusesOtherCharactersWithBeepAndLogLine)
{
    TFormConnectionSettings& d = Shown();
    d.LocalRpcServerPort->setFocus();
    const int beeps = TUiFeedback::BeepCount();
    // The '.' is dropped with one beep and an ERROR line, so the three accepted digits give 808.
    QTest::keyClicks(d.LocalRpcServerPort, "80.8");
    EXPECT_EQ(d.LocalRpcServerPort->text(), "808");
    EXPECT_EQ(TUiFeedback::BeepCount(), beeps + 1);
    EXPECT_TRUE(d.LocalRpcServerPort->IsEdited());
    EXPECT_NE(Log().find("ERROR: PortKeyPress: ung\xFCltiges Zeichen=."), std::string::npos);
    EXPECT_EQ(settings_.ReadString("LocalRpcServerPort", "?"), ""); // nothing stored yet

    // Enter applies the text: it is stored, the edited flag clears, and GetLocalRpcServerPort
    // reads 808.
    QTest::keyClick(d.LocalRpcServerPort, Qt::Key_Return);
    EXPECT_EQ(settings_.ReadString("LocalRpcServerPort", "?"), "808");
    EXPECT_FALSE(d.LocalRpcServerPort->IsEdited());
    EXPECT_EQ(d.GetLocalRpcServerPort(), 808);
    EXPECT_TRUE(d.isVisible()); // Enter belongs to the field
}

TEST_F(ConnectionSettingsTest, PortEnterRefusesOutOfRangeAndEscRestores)
{
    settings_.WriteString("LocalDataPort", "9999");
    TFormConnectionSettings& d = Shown();
    d.LocalDataPort->setFocus();
    d.LocalDataPort->selectAll();
    // selectAll makes the typed digits replace 9999; Enter refuses 70000 as out of range, stores
    // nothing and keeps the field marked as edited.
    QTest::keyClicks(d.LocalDataPort, "70000");
    QTest::keyClick(d.LocalDataPort, Qt::Key_Return);
    EXPECT_EQ(settings_.ReadString("LocalDataPort", "?"), "9999");
    EXPECT_TRUE(d.LocalDataPort->IsEdited());
    EXPECT_NE(Log().find("ERROR: PortKeyPress.Enter: ung\xFCltigeEingabe=70000"), std::string::npos);
    // Esc drops the refused text and shows the stored 9999 again.
    QTest::keyClick(d.LocalDataPort, Qt::Key_Escape);
    EXPECT_EQ(d.LocalDataPort->text(), "9999");
    EXPECT_FALSE(d.LocalDataPort->IsEdited());
    EXPECT_TRUE(d.isVisible()); // Esc belongs to the field
}

TEST_F(ConnectionSettingsTest, EmptyPortIsAcceptedAndReadsAsZero)
{
    settings_.WriteString("LocalTcpServerPort", "8081");
    TFormConnectionSettings& d = Shown();
    d.LocalTcpServerPort->setFocus();
    d.LocalTcpServerPort->selectAll();
    // Backspace empties the selected field; focus moving to OkBtn stores the empty text, which
    // reads back as port 0.
    QTest::keyClick(d.LocalTcpServerPort, Qt::Key_Backspace);
    d.OkBtn->setFocus(); // leaving stores the empty text
    Settle();
    EXPECT_EQ(settings_.ReadString("LocalTcpServerPort", "?"), "");
    EXPECT_EQ(d.GetLocalTcpServerPort(), 0);
}

TEST_F(ConnectionSettingsTest, LeavingAnInvalidAddressKeepsTheFocusAndBlocksOk)
{
    settings_.WriteString("RemoteIP", "192.0.2.7");
    TFormConnectionSettings& d = Shown();
    d.rbRemoteDevice->click();
    d.RemoteIP->setFocus();
    // ':' is refused at once as a character, while '.1' passes key by key and leaves 192.0.2.7.1,
    // which is only refused when the field is left.
    QTest::keyClicks(d.RemoteIP, ":");
    EXPECT_NE(Log().find("ERROR: RemoteIPKeyPress: ung\xFCltiges Zeichen=:"), std::string::npos);
    QTest::keyClicks(d.RemoteIP, ".1");
    // Leaving RemoteIP with invalid text pulls focus back to it and keeps the stored address.
    d.LocalDataPort->setFocus();
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), d.RemoteIP);
    EXPECT_NE(Log().find("ERROR: RemoteIPExit: ung\xFCltigeEingabe=192.0.2.7.1"), std::string::npos);
    // The field the focus was pulled from does not judge its own text meanwhile.
    EXPECT_EQ(Log().find("LocalDataPortExit"), std::string::npos);
    EXPECT_EQ(settings_.ReadString("RemoteIP", "?"), "192.0.2.7");

    // OK neither accepts nor closes while the chosen type's address is invalid; Cancel closes and
    // puts the stored text back.
    d.OkBtn->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);

    d.CancelBtn->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.RemoteIP->text(), "192.0.2.7"); // Cancel leaves no refused text behind
}

TEST_F(ConnectionSettingsTest, FirstTimeUserTabsThroughEveryFieldAndConfirms)
{
    TFormConnectionSettings& d = Shown();
    ASSERT_TRUE(d.rbLocalDevice->isChecked());
    d.LocalRpcServerPort->setFocus();
    const int beeps = TUiFeedback::BeepCount();
    std::vector<QWidget*> visited;
    // Tabs twenty times from the RPC port field and records where focus lands after each press.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        Settle();
        visited.push_back(QApplication::focusWidget());
    }
    // Every empty address field of the types not chosen was passed.
    for (QWidget* field : {static_cast<QWidget*>(d.RemoteIP), static_cast<QWidget*>(d.RemoteServerIPPort)})
        EXPECT_NE(std::find(visited.begin(), visited.end(), field), visited.end())
            << field->objectName().toStdString();
    // Passing the empty, unchosen fields must cost no beep and no ERROR line, and OK then accepts.
    EXPECT_EQ(TUiFeedback::BeepCount(), beeps);
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
    d.OkBtn->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(ConnectionSettingsTest, OnlyTheChosenTypesFieldsAreRefused)
{
    TFormConnectionSettings& d = Shown();
    // Typed while the local device is chosen: leaving does not judge it ...
    d.RemoteIP->setFocus();
    QTest::keyClicks(d.RemoteIP, "10.0.0");
    d.LocalDataPort->setFocus();
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), d.LocalDataPort);
    EXPECT_EQ(settings_.ReadString("RemoteIP", "?"), ""); // ... nor store it
    EXPECT_TRUE(d.RemoteIP->IsEdited());

    // ... but OK with the remote device chosen does.
    d.rbRemoteDevice->click();
    d.OkBtn->click();
    Settle();
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    // A refusal at OK moves focus to the field and logs under RemoteIPExit, the same as leaving
    // it.
    EXPECT_EQ(QApplication::focusWidget(), d.RemoteIP);
    EXPECT_NE(Log().find("ERROR: RemoteIPExit: ung\xFCltigeEingabe=10.0.0"), std::string::npos);

    // Going back to the local device: the refused address no longer blocks OK.
    d.rbLocalDevice->click();
    d.OkBtn->setFocus();
    Settle();
    d.OkBtn->click();
    // Accepted with the local device chosen, and the refused address was still never stored.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(settings_.ReadString("RemoteIP", "?"), "");
}

TEST_F(ConnectionSettingsTest, ChosenServerTypeRefusesAnEmptyAddressAtOk)
{
    TFormConnectionSettings& d = Shown();
    // RPC-server type with an empty address: OK refuses, focuses the address field and logs the
    // empty input.
    d.rbRemoteRpcServer->click();
    d.OkBtn->click();
    Settle();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(QApplication::focusWidget(), d.RemoteServerIPPort);
    EXPECT_NE(Log().find("ERROR: RemoteServerIPPortExit: ung\xFCltige Eingabe="), std::string::npos);
    QTest::keyClicks(d.RemoteServerIPPort, "192.0.2.7");
    QTest::mouseClick(d.OkBtn, Qt::LeftButton); // leaving the field with valid text
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // This type gives the open string a SERVER: prefix, and RemoteServerIP holds the address
    // stored when the field was left.
    EXPECT_EQ(d.GetOpenString(), "SERVER:192.0.2.7");
    EXPECT_EQ(settings_.ReadString("RemoteServerIP", "?"), "192.0.2.7");
}

TEST_F(ConnectionSettingsTest, RemoteServerEnterShowsAndLeavingStores)
{
    TFormConnectionSettings& d = Shown();
    d.rbRemoteTcpServer->click();
    // Clicking the type button stores ConnectionType 6 at once, before any OK.
    EXPECT_EQ(settings_.ReadInteger("ConnectionType", 0), 6);
    d.RemoteServerIPPort->setFocus();
    QTest::keyClicks(d.RemoteServerIPPort, "10.0.0.5:x5000");
    EXPECT_EQ(d.RemoteServerIPPort->text(), "10.0.0.5:5000");
    QTest::keyClick(d.RemoteServerIPPort, Qt::Key_Return);
    EXPECT_FALSE(d.RemoteServerIPPort->IsEdited());
    EXPECT_EQ(settings_.ReadString("RemoteServerIP", "?"), ""); // Enter stores nothing yet
    // Enter splits the text into address and port and logs both, while storing waits until focus
    // leaves the field.
    EXPECT_NE(Log().find("RemoteServer: IP=10.0.0.5, Port=5000"), std::string::npos);
    d.ComboUserID->setCurrentIndex(3);
    // ComboUserID index 3 appends USERID=3; the TCP: prefix marks this type, and the connection
    // text leaves the user out.
    EXPECT_EQ(d.GetOpenString(), "TCP:10.0.0.5:5000 USERID=3");
    EXPECT_EQ(d.GetConnectionText(), "TCP:10.0.0.5:5000");

    d.OkBtn->setFocus();
    Settle();
    // Leaving the field stores address and port under separate keys.
    EXPECT_EQ(settings_.ReadString("RemoteServerIP", "?"), "10.0.0.5");
    EXPECT_EQ(settings_.ReadString("RemoteServerPort", "?"), "5000");
}

TEST_F(ConnectionSettingsTest, RemoteServerEnterRefusesBadTextAndEscGoesBack)
{
    settings_.WriteString("RemoteServerIP", "10.0.0.5");
    TFormConnectionSettings& d = Shown();
    EXPECT_EQ(d.RemoteServerIPPort->text(), "10.0.0.5");
    d.RemoteServerIPPort->setFocus();
    QTest::keyClicks(d.RemoteServerIPPort, ":");
    // A ':' with no port after it is refused at Enter, and Esc brings back the stored address.
    QTest::keyClick(d.RemoteServerIPPort, Qt::Key_Return);
    EXPECT_NE(Log().find("ERROR: RemoteServerIPPortKeyPress: ung\xFCltige Eingabe=10.0.0.5:"),
              std::string::npos);
    QTest::keyClick(d.RemoteServerIPPort, Qt::Key_Escape);
    EXPECT_EQ(d.RemoteServerIPPort->text(), "10.0.0.5");
}

TEST_F(ConnectionSettingsTest, DeleteAndArrowsEditEveryFieldWithoutRefusal)
{
    TFormConnectionSettings& d = Shown();
    d.rbRemoteDevice->click();
    // Each text ends in one character whose removal leaves a valid value, so Left then Delete must
    // shorten it with no refusal.
    const std::pair<TKeyFilterEdit*, const char*> fields[] = {
        {d.LocalRpcServerPort, "80811"}, {d.RemoteIP, "10.0.0.17"}, {d.RemoteServerIPPort, "10.0.0.1:80811"}};
    for (const auto& [field, text] : fields) {
        SCOPED_TRACE(field->objectName().toStdString());
        field->setFocus();
        field->setText(text);
        const int beeps = TUiFeedback::BeepCount();
        QTest::keyClick(field, Qt::Key_Left);
        // Delete as the X server sends it, with the text "\x7F".
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_Delete, QStringLiteral("\x7F"), Qt::NoModifier);
        // Delete edits the text like a key of its own and is not judged as a typed character, so
        // no beep and no ERROR line follow.
        EXPECT_EQ(field->text().toStdString(), std::string(text).substr(0, std::strlen(text) - 1));
        EXPECT_TRUE(field->IsEdited());
        EXPECT_EQ(TUiFeedback::BeepCount(), beeps);
    }
    EXPECT_EQ(Log().find("ERROR"), std::string::npos);
}

TEST_F(ConnectionSettingsTest, PastedTextPassesTheKeyFilter)
{
    TFormConnectionSettings& d = Shown();
    d.LocalRpcServerPort->setFocus();
    QGuiApplication::clipboard()->setText("80a81");
    const int beeps = TUiFeedback::BeepCount();
    // The 'a' makes the whole paste fail: the field stays empty, with one beep and one log line.
    QTest::keyClick(d.LocalRpcServerPort, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(d.LocalRpcServerPort->text(), "");
    EXPECT_EQ(TUiFeedback::BeepCount(), beeps + 1);
    EXPECT_NE(Log().find("ERROR: PortKeyPress: ung\xFCltiges Zeichen=a"), std::string::npos);

    // A copied line's break is not part of the value; Enter in a pasted
    // text never applies it.
    QGuiApplication::clipboard()->setText("8081\n");
    // The trailing line break is dropped and 8081 is pasted, still unstored; PasteText refuses a
    // carriage return inside the text.
    QTest::keyClick(d.LocalRpcServerPort, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(d.LocalRpcServerPort->text(), "8081");
    EXPECT_TRUE(d.LocalRpcServerPort->IsEdited());
    EXPECT_FALSE(d.LocalRpcServerPort->PasteText("1\r2"));
    EXPECT_EQ(settings_.ReadString("LocalRpcServerPort", "?"), "");

    // The edit menu's Paste goes the same way.
    d.LocalRpcServerPort->clear();
    QGuiApplication::clipboard()->setText("1:2");
    // Opens the field's context menu by event and finds its Paste action by Qt's own translated
    // label.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2),
                                d.LocalRpcServerPort->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(d.LocalRpcServerPort, &menuEvent);
    QMenu* menu = d.LocalRpcServerPort->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* pasteItem = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().startsWith(QLineEdit::tr("&Paste")))
            pasteItem = a;
    ASSERT_NE(pasteItem, nullptr);
    // Paste from the menu of "1:2" goes through the same key filter and leaves the field empty.
    pasteItem->trigger();
    menu->close();
    EXPECT_EQ(d.LocalRpcServerPort->text(), "");
    EXPECT_NE(Log().find("ERROR: PortKeyPress: ung\xFCltiges Zeichen=:"), std::string::npos);

    d.RemoteIP->setFocus();
    d.RemoteIP->clear();
    // A trailing character outside the address set makes PasteText refuse the whole text; the
    // plain address is taken.
    EXPECT_FALSE(d.RemoteIP->PasteText(QString::fromUtf8("10.0.0.1\xE2\x80\x8B")));
    EXPECT_TRUE(d.RemoteIP->PasteText("10.0.0.1"));
    EXPECT_EQ(d.RemoteIP->text(), "10.0.0.1");
}

TEST_F(ConnectionSettingsTest, OkStoresTheChoicesAndCancelStoresNothingMore)
{
    TFormConnectionSettings& d = Shown();
    d.ComboPort->setCurrentIndex(2);
    d.ComboUserID->setCurrentIndex(1);
    d.cbRunLocalRpcServer->setChecked(true);
    d.EditColor->setFocus();
    // Clicking the color field opens ColorListBox1; clicking Navy closes it and sets GetColor to
    // 0x000080.
    QTest::mouseClick(d.EditColor, Qt::LeftButton);
    ASSERT_TRUE(d.ColorListBox1->isVisible());
    QListWidgetItem* navy = d.ColorListBox1->findItems("Navy", Qt::MatchExactly).front();
    QTest::mouseClick(d.ColorListBox1->viewport(), Qt::LeftButton, {},
                      d.ColorListBox1->visualItemRect(navy).center());
    EXPECT_FALSE(d.ColorListBox1->isVisible());
    EXPECT_EQ(d.GetColor(), 0x000080u);

    // Cancel stores none of the port, user or server choices made above.
    d.CancelBtn->click();
    EXPECT_EQ(settings_.ReadString("Port", "?"), "");
    EXPECT_FALSE(settings_.ReadBool("RunLocalRpcServer", false));

    // Showing again keeps the choices in the widgets, and OK stores them all.
    Shown();
    d.OkBtn->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(settings_.ReadString("Port", "?"), "ZVM-SIM-3");
    EXPECT_EQ(settings_.ReadInteger("UserID", -1), 1);
    // PortColor is stored with red and blue swapped: GetColor's 0x000080 becomes 0x800000.
    EXPECT_EQ(settings_.ReadInteger("PortColor", -1), 0x800000);
    EXPECT_TRUE(settings_.ReadBool("RunLocalRpcServer", false));
    // FileLoop was never checked, so OK stores it as false.
    EXPECT_FALSE(settings_.ReadBool("FileLoop", true));
    EXPECT_EQ(d.GetOpenString(), "ZVM-SIM-3 USERID=1");
}

TEST_F(ConnectionSettingsTest, StoredChoicesComeBackAtCreation)
{
    settings_.WriteInteger("ConnectionType", 2);
    settings_.WriteString("RemoteIP", "192.0.2.7");
    settings_.WriteString("LocalDataPort", "9999");
    settings_.WriteInteger("PortColor", 0x00FFFF); // yellow, red in the low byte
    settings_.WriteBool("RunLocalTcpServer", true);
    TFormConnectionSettings& d = Dialog();
    EXPECT_TRUE(d.rbRemoteDevice->isChecked());
    // Type 2 joins RemoteIP and LocalDataPort into address:port.
    EXPECT_EQ(d.GetOpenString(), "192.0.2.7:9999");
    // The stored 0x00FFFF, with red in the low byte, comes back as 0xFFFF00 from GetColor and
    // selects Yellow.
    EXPECT_EQ(d.GetColor(), 0xFFFF00u);
    EXPECT_EQ(d.ColorListBox1->currentItem()->text(), "Yellow");
    EXPECT_TRUE(d.GetRunLocalTcpServer());
    EXPECT_FALSE(d.GetRunLocalRpcServer());
}

TEST_F(ConnectionSettingsTest, DisabledStoredTypeBecomesLocalDevice)
{
    // Stored type 5 is not offered, so creation falls back to type 1 and writes that back at once.
    settings_.WriteInteger("ConnectionType", 5);
    TFormConnectionSettings& d = Dialog();
    EXPECT_TRUE(d.rbLocalDevice->isChecked());
    EXPECT_EQ(d.GetConnectionType(), 1);
    EXPECT_EQ(settings_.ReadInteger("ConnectionType", 0), 1);
}

TEST_F(ConnectionSettingsTest, ServerPortsFillOnlyEmptyFields)
{
    settings_.WriteString("LocalTcpServerPort", "8081");
    TFormConnectionSettings& d = Dialog();
    // Only the empty RPC field takes 40123 and stores it, and the stored 8081 stays; a later call
    // with 0, 0 changes neither.
    d.SetLocalServerPorts(40123, 40124);
    EXPECT_EQ(d.LocalRpcServerPort->text(), "40123");
    EXPECT_EQ(settings_.ReadString("LocalRpcServerPort", "?"), "40123");
    EXPECT_EQ(d.LocalTcpServerPort->text(), "8081");
    d.SetLocalServerPorts(0, 0);
    EXPECT_EQ(d.GetLocalRpcServerPort(), 40123);
}

// The dialog against the real counter library: the simulated devices it
// lists are offered, and the chosen one opens.
TEST(ConnectionSettingsLibraryTest, ChosenSimulatedDeviceOpens)
{
    // Sets the library's simulated device list for this test and unsets it at scope end, also when
    // an ASSERT returns early.
    struct TSimDevices {
        TSimDevices() { setenv("ZVAM_SIM_DEVICES", "ZVM-SIM-1,ZVM-SIM-2", 1); }
        ~TSimDevices() { unsetenv("ZVAM_SIM_DEVICES"); }
    } simDevices;
    TZVSettings settings;
    TQZ_DeviceApi& api = TQZ_LibraryApi::Instance();
    TFormConnectionSettings d(api, settings);
    d.show();
    ASSERT_EQ(d.ComboPort->count(), 2);
    d.ComboPort->setCurrentIndex(1);
    d.OkBtn->click();
    const std::string open = d.GetOpenString();
    EXPECT_EQ(open, "ZVM-SIM-2");
    std::string error;
    // The string the dialog built must open the chosen simulated device; error carries the reason
    // otherwise.
    EXPECT_EQ(api.OpenPort(open, error), 1) << error;
    api.ClosePort();
}

// The recording chosen in the dialog replays through the real counter
// library, also from a folder with blanks in its name, at the pace chosen.
TEST(ConnectionSettingsLibraryTest, ChosenRecordingReplays)
{
    zvtest::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "my runs");
    const std::string file = (dir.Path() / "my runs" / "day 1.txt").string();
    // Two report lines in recording format; the second one's values are checked after replay.
    zvtest::WriteFile(file, "0900;+000000000000.000000000000;+000000000000.000000000000\n"
                            "0900;+000010000000.000000000001;+000010000001.000000000002\n");
    TZVSettings settings;
    TQZ_DeviceApi& api = TQZ_LibraryApi::Instance();
    TFormConnectionSettings d(api, settings);
    d.AskRecording = [&](const QString&) { return QString::fromStdString(file); };
    d.show();
    d.BrowseBtn->click();
    d.ComboPace->setCurrentIndex(1);
    d.OkBtn->click();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    std::string error;
    ASSERT_EQ(api.OpenPort(d.GetOpenString(), error), 1) << error;
    std::vector<std::string> reports;
    // Polls at most 50 times, keeping only answers of 1 whose text starts with "0900;", until both
    // lines arrived.
    for (int i = 0; i < 50 && reports.size() < 2; ++i) {
        std::string text;
        if (api.GetReport('.', text) == 1 && text.rfind("0900;", 0) == 0)
            reports.push_back(text);
    }
    api.ClosePort();
    ASSERT_EQ(reports.size(), 2u); // as fast as possible: both at once
    EXPECT_NE(reports[1].find("+000010000001.000000000002"), std::string::npos) << reports[1];
}

} // namespace

#include "tests/ui/WindowShots.h"

namespace {

TEST_F(ConnectionSettingsTest, ControlsFitTheDialog)
{
    // Every field gets a stored value, including a long recording path, so CheckAndShoot sees the
    // dialog fully filled.
    settings_.WriteString("Port", "ZVM-SIM-1");
    settings_.WriteString("LocalRpcServerPort", "8080");
    settings_.WriteString("LocalTcpServerPort", "8081");
    settings_.WriteString("RemoteIP", "192.0.2.7");
    settings_.WriteString("LocalDataPort", "9999");
    settings_.WriteString("RemoteServerIP", "192.0.2.10");
    settings_.WriteString("RemoteServerPort", "8081");
    settings_.WriteInteger("PortColor", 0x00FFFF);
    settings_.WriteInteger("UserID", 1);
    settings_.WriteString("LocalFilename", "/home/lab/recordings/231207_rb_vs_gps.txt");
    TFormConnectionSettings& d = Shown();
    d.ComboPort->setCurrentIndex(0);
    zvtest::CheckAndShoot(d, "connection-dialog.png");
}

} // namespace
