// The key-filtered edit fields: characters pass the field's handler, while
// editing keys always work, whatever text the platform sends with them
// (X11 sends Delete with the text "\x7F").

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "widgets/KeyFilterEdit.h"
#include "display/ui/Linearkombination.h"
#include "widgets/UiFeedback.h"
#include "measurement/ZVM_DataManagement.h"

namespace {

/// Delete as the X server delivers it.
void PressDelete(QWidget* w, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Sends the key with the text the X server attaches, so the edit gets a control character that
    // a filter looking only at the text would take as typed input.
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_Delete, QStringLiteral("\x7F"), mods);
}

// Fixture with a filtered edit holding "12345" and the cursor at 2; refused_ collects, in order,
// every character the handler turns away.
class KeyFilterEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Admits digits and Backspace, refuses every other character.
        edit_.OnKeyPress = [this](char& key) {
            edit_.SetEdited(true);
            if (key == '\b' || (key >= '0' && key <= '9'))
                return;
            refused_.push_back(key);
            key = 0;
        };
        refused_.clear();
        edit_.show();
        edit_.setFocus();
        edit_.setText("12345");
        edit_.setCursorPosition(2);
    }

    TKeyFilterEdit edit_;
    std::string refused_;
};

struct TEditingKey {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    const char* Text; ///< the text the platform sends with the key
    const char* After;
    int Cursor;
    const char* Selected;
};

// Each row resets the fixture, sends one key with the text the platform may attach, and checks
// text, cursor and selection. From cursor 2 in "12345": Delete removes '3' giving "1245",
// Ctrl+Delete removes the word to the right giving "12", and Shift+End selects "345". No row may
// reach the handler (refused_ stays empty) or beep.
TEST_F(KeyFilterEditTest, EditingKeysNeverReachTheFilter)
{
    const TEditingKey keys[] = {
        {"Delete (X11)", Qt::Key_Delete, Qt::NoModifier, "\x7F", "1245", 2, ""},
        {"Delete (no text)", Qt::Key_Delete, Qt::NoModifier, "", "1245", 2, ""},
        {"Left", Qt::Key_Left, Qt::NoModifier, "", "12345", 1, ""},
        {"Right", Qt::Key_Right, Qt::NoModifier, "", "12345", 3, ""},
        {"Home", Qt::Key_Home, Qt::NoModifier, "", "12345", 0, ""},
        {"End", Qt::Key_End, Qt::NoModifier, "", "12345", 5, ""},
        {"Shift+End", Qt::Key_End, Qt::ShiftModifier, "", "12345", 5, "345"},
        {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, "", "12345", 1, "2"},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, "\x01", "12345", 5, "12345"},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "\x03", "12345", 2, ""},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, "\x7F", "12", 2, ""},
    };
    for (const TEditingKey& k : keys) {
        SCOPED_TRACE(k.Name);
        // Calling SetUp again restores "12345" with the cursor at 2 and clears refused_, so every
        // row starts from the same state.
        SetUp();
        // Starts unedited, so the check below sees only what this one key did.
        edit_.SetEdited(false);
        const int beeps = TUiFeedback::BeepCount();
        QTest::sendKeyEvent(QTest::Click, &edit_, k.Key, QString::fromLatin1(k.Text), k.Mods);
        EXPECT_EQ(edit_.text().toStdString(), k.After);
        EXPECT_EQ(edit_.cursorPosition(), k.Cursor);
        EXPECT_EQ(edit_.selectedText().toStdString(), k.Selected);
        EXPECT_EQ(refused_, "");
        EXPECT_EQ(TUiFeedback::BeepCount(), beeps);
        // A key that changed the text leaves it edited, not applied.
        EXPECT_EQ(edit_.IsEdited(), edit_.text() != "12345");
    }
}

// Ctrl+X on the whole text empties the field and marks it edited, and Ctrl+Z brings "12345" back.
// Typed text still goes through the handler one character at a time, so "6a7" keeps 6 and 7 and
// refuses a.
TEST_F(KeyFilterEditTest, CutAndUndoWorkAndTypedCharactersAreStillFiltered)
{
    edit_.selectAll();
    QTest::sendKeyEvent(QTest::Click, &edit_, Qt::Key_X, QStringLiteral("\x18"), Qt::ControlModifier);
    EXPECT_EQ(edit_.text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "12345");
    EXPECT_TRUE(edit_.IsEdited());
    QTest::sendKeyEvent(QTest::Click, &edit_, Qt::Key_Z, QStringLiteral("\x1A"), Qt::ControlModifier);
    EXPECT_EQ(edit_.text(), "12345");

    QTest::keyClick(&edit_, Qt::Key_End);
    QTest::keyClicks(&edit_, "6a7");
    EXPECT_EQ(edit_.text(), "1234567");
    EXPECT_EQ(refused_, "a");
    // A character outside Latin-1 reaches the filter as one it refuses.
    QTest::sendKeyEvent(QTest::Click, &edit_, Qt::Key_unknown, QString::fromUtf8("\xE2\x82\xAC"),
                        Qt::NoModifier);
    EXPECT_EQ(edit_.text(), "1234567");
    // The handler sees that character as '?'.
    EXPECT_EQ(refused_, "a?");
    // A key that brings several characters has every one of them filtered.
    QTest::sendKeyEvent(QTest::Click, &edit_, Qt::Key_unknown, QStringLiteral("8b"), Qt::NoModifier);
    // The '8' is not inserted either: one refused character drops the whole text the key brought.
    EXPECT_EQ(edit_.text(), "1234567");
    EXPECT_EQ(refused_, "a?b");
    QTest::sendKeyEvent(QTest::Click, &edit_, Qt::Key_unknown, QStringLiteral("89"), Qt::NoModifier);
    EXPECT_EQ(edit_.text(), "123456789");
}

// The dialog's multiplier edits use the same edit class: from "25" with the cursor at the start,
// Delete leaves "5" with no beep, and Return stores 5.0 in the data object.
TEST(KeyFilterLinCombTest, DeleteEditsAMultiplierWithoutBeep)
{
    TZVM_DataManagement data;
    TFormLinComb form;
    form.SetDataManagement(&data);
    form.show();
    TKeyFilterEdit* edit = form.EdtLinCombMult(3);
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, "25");
    QTest::keyClick(edit, Qt::Key_Home);
    const int beeps = TUiFeedback::BeepCount();
    PressDelete(edit);
    EXPECT_EQ(edit->text(), "5");
    EXPECT_EQ(TUiFeedback::BeepCount(), beeps);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(data.LinCombMult(3), 5.0);
}

} // namespace
