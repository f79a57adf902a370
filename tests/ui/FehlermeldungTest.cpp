/*
 * Checks the message window: how infos, warnings and errors enter its list, the line limit, the
 * folding of repeated messages, the caption, and the auto-save and save-to-file paths. SetUp sends
 * the logger to a file in a temporary folder and replaces the error box with a hook that records
 * each text in boxes_. It also replaces the file-name question with a lambda that counts calls in
 * asked_ and returns answer_; an unset answer_ acts as a cancelled question. TearDown removes the
 * hook and the log file name so later tests see the defaults.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <unistd.h>

#include "diagnostics/LogUnit.h"
#include "diagnostics/ui/Fehlermeldung.h"
#include "widgets/UiFeedback.h"
#include "tests/support/TestSupport.h"

namespace {

class FehlermeldungTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Logger.SetFileName(logFile_);
        TUiFeedback::SetErrorBoxHook([this](const QString& text) { boxes_.push_back(text.toStdString()); });
        form_.AskSaveFileName = [this]() -> std::optional<std::string> {
            ++asked_;
            return answer_;
        };
    }
    void TearDown() override
    {
        TUiFeedback::SetErrorBoxHook({});
        Logger.SetFileName("");
    }
    std::string Log() const { return zvtest::ReadFile(logFile_); }

    // dir_ must be declared before logFile_, since members initialise in declaration order and
    // logFile_ is built from dir_.
    zvtest::TempDir dir_;
    std::string logFile_ = dir_.File("debug.txt");
    TFormFehler form_;
    std::optional<std::string> answer_;
    int asked_ = 0;
    std::vector<std::string> boxes_;
};

TEST_F(FehlermeldungTest, InfoIsOnlyListedErrorsAndWarningsShowTheWindow)
{
    EXPECT_EQ(form_.windowTitle(), "Orvane  ZVRA : Infos/Warnings/Errors");
    form_.AddInfo("device opened");
    // Only warnings and errors raise the window; an info is just appended to the list.
    EXPECT_FALSE(form_.isVisible());
    ASSERT_EQ(form_.ListBox->count(), 1);
    EXPECT_TRUE(form_.ListBox->item(0)->text().endsWith(" device opened"));

    form_.AddWarning("slow");
    EXPECT_TRUE(form_.isVisible());
    form_.hide();
    form_.AddError("no device");
    EXPECT_TRUE(form_.isVisible());
    // Each entry starts with date and time, then the level word for warnings and errors, then the
    // text.
    EXPECT_TRUE(form_.ListBox->item(2)->text().endsWith(" ERROR: no device"));
    EXPECT_TRUE(form_.ListBox->item(1)->text().endsWith(" WARNING: slow"));
    // Date and time come first.
    EXPECT_FALSE(form_.ListBox->item(2)->text().startsWith("ERROR"));
}

TEST_F(FehlermeldungTest, ListNeverHoldsMoreThanTheLimit)
{
    for (int i = 1; i <= 101; ++i)
        form_.AddLine("m" + std::to_string(i), false);
    // The limit defaults to 100, so the 101st line pushes out m1.
    ASSERT_EQ(form_.ListBox->count(), 100);
    EXPECT_EQ(form_.ListBox->item(0)->text(), "m2");
    form_.SetMaxLines(3);
    EXPECT_EQ(form_.ListBox->count(), 3);
    // Lowering the limit drops the oldest lines at once, leaving m99, m100 and m101.
    EXPECT_EQ(form_.ListBox->item(0)->text(), "m99");
}

TEST_F(FehlermeldungTest, RepeatedMessageChangesOneCountEntry)
{
    for (int i = 0; i < 500; ++i)
        form_.AddInfo("7001;version");
    // Identical messages after the first fold into one count line that is updated in place: 500
    // calls give the message plus "repeated 499 times".
    ASSERT_EQ(form_.ListBox->count(), 2);
    EXPECT_TRUE(form_.ListBox->item(0)->text().endsWith(" 7001;version"));
    EXPECT_TRUE(form_.ListBox->item(1)->text().endsWith(" last message repeated 499 times"));
    form_.AddError("other");
    EXPECT_EQ(form_.ListBox->count(), 3);
    // Entries() holds the same three lines as the list, the count line included.
    EXPECT_EQ(form_.Entries().Entries().size(), 3u);
}

TEST_F(FehlermeldungTest, CaptionWithTitle)
{
    // An empty title leaves two spaces between the name parts of the caption.
    form_.SetTitle("");
    EXPECT_EQ(form_.windowTitle(), "Orvane  ZVRA : Infos/Warnings/Errors");
    form_.SetTitle("Lab 3");
    EXPECT_EQ(form_.windowTitle(), "Orvane ZVRA Lab 3 : Infos/Warnings/Errors");
}

TEST_F(FehlermeldungTest, AutoSaveAsksForAFileAppendsAndClearLeavesTheFile)
{
    const std::string path = dir_.File("auto.log");
    answer_ = path;
    form_.AddLine("before", false);
    // Ticking the box asks once for a file name and opens that file for appending.
    form_.cbxAutoSave->click();
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(form_.GetAutoSave());
    EXPECT_EQ(form_.GetSaveFileName(), path);
    form_.AddLine("one", false);
    form_.ClearBtn->click();
    EXPECT_EQ(form_.ListBox->count(), 0);
    form_.AddLine("two", false);
    // Auto-save lines end in CR LF, and clearing the list leaves earlier lines in the file.
    // "before" was added before auto-save started, so it is not written.
    EXPECT_EQ(zvtest::ReadFile(path), "one\r\ntwo\r\n");
    const std::string log = Log();
    EXPECT_NE(log.find("FormFehler.cbxAutoSaveClick checked=True"), std::string::npos);
    EXPECT_NE(log.find("FormFehler.cbxAutoSaveClick Dateiname abfragen"), std::string::npos);
    EXPECT_NE(log.find("Dateiname=" + path), std::string::npos);
    EXPECT_NE(log.find("AutoSaveDatei opened: " + path), std::string::npos);

    // Off and on again asks again, even though a file was used before.
    form_.cbxAutoSave->click();
    // Unticking closes the file and forgets its name, so the next tick asks again.
    EXPECT_FALSE(form_.GetAutoSave());
    EXPECT_EQ(form_.GetSaveFileName(), "");
    EXPECT_NE(Log().find("AutoSaveDatei geschlossen"), std::string::npos);
    form_.cbxAutoSave->click();
    EXPECT_EQ(asked_, 2);
}

TEST_F(FehlermeldungTest, CancelledFileQuestionLeavesAutoSaveOffWithTheBoxTicked)
{
    form_.cbxAutoSave->click();
    EXPECT_TRUE(form_.cbxAutoSave->isChecked());
    // A cancelled question leaves the box ticked while auto-save stays off. The next click only
    // unticks the box, without a second question.
    EXPECT_FALSE(form_.GetAutoSave());
    EXPECT_NE(Log().find("kein Dateiname ausgew\xE4hlt -> kein AutoSave"), std::string::npos);
    form_.cbxAutoSave->click();
    EXPECT_FALSE(form_.cbxAutoSave->isChecked());
    EXPECT_EQ(asked_, 1);
}

TEST_F(FehlermeldungTest, StoredAutoSaveReopensTheSameFileWithoutAsking)
{
    const std::string path = dir_.File("kept.log");
    zvtest::WriteFile(path, "old\r\n");
    form_.SetSaveFileName(path);
    // A stored name plus SetAutoSave(true) opens the file without asking and appends after what it
    // already holds.
    form_.SetAutoSave(true);
    EXPECT_EQ(asked_, 0);
    form_.AddError("again");
    const std::string text = zvtest::ReadFile(path);
    EXPECT_EQ(text.rfind("old\r\n", 0), 0u);
    EXPECT_NE(text.find(" ERROR: again\r\n"), std::string::npos);
}

TEST_F(FehlermeldungTest, UnopenableAutoSaveFileIsReportedNotThrown)
{
    const std::string path = dir_.File("no-such-folder/auto.log");
    form_.SetSaveFileName(path);
    // A failure to open is caught. It shows one error box naming the path, unticks the box, and
    // writes an error line to the log.
    EXPECT_NO_THROW(form_.SetAutoSave(true));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find(path), std::string::npos);
    EXPECT_FALSE(form_.GetAutoSave());
    EXPECT_FALSE(form_.cbxAutoSave->isChecked());
    EXPECT_NE(Log().find("ERROR: FormFehler.cbxAutoSaveClick: "), std::string::npos);
}

// At start-up nobody may be there to answer: the stored switch neither asks
// for a missing file name nor shows a box for a file it cannot open.
TEST_F(FehlermeldungTest, UnattendedAutoSaveAsksNothingAndListsWhatFailed)
{
    answer_ = dir_.File("asked.log");
    // Unattended mode never asks a question or shows a box. A failure goes into the list as an
    // error line naming the path.
    form_.SetUnattended(true);
    form_.SetAutoSave(true); // no file name stored
    EXPECT_EQ(asked_, 0);
    EXPECT_FALSE(form_.GetAutoSave());
    form_.SetAutoSave(false);

    const std::string path = dir_.File("no-such-folder/auto.log");
    form_.SetSaveFileName(path);
    form_.SetAutoSave(true);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(form_.GetAutoSave());
    ASSERT_EQ(form_.ListBox->count(), 1);
    EXPECT_TRUE(form_.ListBox->item(0)->text().contains(QString::fromStdString(path)));
    EXPECT_TRUE(form_.ListBox->item(0)->text().contains(" ERROR: "));

    // Leaving unattended mode restores the question: a tick followed by an untick asks exactly
    // once.
    form_.SetUnattended(false); // a click later asks as before
    form_.cbxAutoSave->click();
    form_.cbxAutoSave->click();
    EXPECT_EQ(asked_, 1);
}

TEST_F(FehlermeldungTest, FailedAutoSaveWriteIsReportedOnceAndTheEntryKept)
{
    // /dev/full opens but fails every write; the test is skipped where that device is absent.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    form_.SetSaveFileName("/dev/full");
    form_.SetAutoSave(true);
    ASSERT_TRUE(form_.GetAutoSave());
    EXPECT_NO_THROW(form_.AddError("disk full"));
    EXPECT_NO_THROW(form_.AddError("still full"));
    // The first failed write shows one box and turns auto-save off, so the second error writes
    // nothing and shows no box. Both entries stay in the list.
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(form_.GetAutoSave());
    EXPECT_EQ(form_.ListBox->count(), 2);
}

TEST_F(FehlermeldungTest, SaveWritesTheShownEntriesAndCancelWritesNothing)
{
    form_.AddLine("a", false);
    form_.AddLine("b", false);
    // answer_ is still unset here, so the question counts as cancelled and no file is written.
    form_.SaveBtn->click(); // cancelled
    const std::string path = dir_.File("list.log");
    answer_ = path;
    form_.SaveBtn->click();
    // Saving ends each list line with a plain LF, unlike the CR LF used by auto-save.
    EXPECT_EQ(zvtest::ReadFile(path), "a\nb\n");
    // A folder path cannot be written as a file, so the save shows one error box and throws
    // nothing.
    answer_ = dir_.Path().string(); // a folder cannot be written
    EXPECT_NO_THROW(form_.SaveBtn->click());
    EXPECT_EQ(boxes_.size(), 1u);
}

} // namespace

#include "tests/ui/WindowShots.h"

namespace {

TEST_F(FehlermeldungTest, ControlsFitTheWindow)
{
    // One entry of each level fills the list before the window is shown and shot.
    form_.AddInfo("Connection: ZVM-SIM-1 opened");
    form_.AddWarning("Interval changed to 100ms");
    form_.AddError("ZV_OpenPort(192.0.2.7:9999): no answer from the counter");
    form_.AddInfo("Local TCP server started on port 8081");
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    zvtest::CheckAndShoot(form_, "message-list.png");
}

} // namespace
