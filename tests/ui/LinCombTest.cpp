/*
 * Tests the linear-combination dialog: its 24 multiplier edits filter each typed or pasted
 * character, show numbers in the desktop's format, and on Return either store the value in the
 * data object or raise an error box. SetUp installs a hook that collects error-box texts and
 * TearDown removes it. Each test reads the collected texts and the stored multipliers afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <algorithm>

#include "widgets/KeyFilterEdit.h"
#include "display/ui/Linearkombination.h"
#include "widgets/UiFeedback.h"
#include "base/CommonTypes.h"
#include "measurement/ZVM_DataManagement.h"

namespace {

// The dialog takes the desktop's number format: the suite also runs on a
// comma desktop, so the texts are built with its separators.
class LinCombTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook captures this, so TearDown clears it before the fixture and its vector are
        // destroyed.
        TUiFeedback::SetErrorBoxHook([this](const QString& text) { boxes_.push_back(text.toStdString()); });
        form_.SetDataManagement(&data_);
        form_.show();
    }
    void TearDown() override { TUiFeedback::SetErrorBoxHook({}); }
    TKeyFilterEdit* Edit(int k) { return form_.EdtLinCombMult(k); }
    /// text with "." as the desktop's decimal separator.
    static QString Local(std::string text)
    {
        // Example: on a comma desktop "-0.25" becomes "-0,25"; on a dot desktop the text is
        // unchanged.
        std::replace(text.begin(), text.end(), '.', SystemFormatSettings().DecimalSeparator);
        return QString::fromStdString(text);
    }
    // Focuses edit k, empties it and types keys one by one, so every character passes the edit's
    // filter.
    void Type(int k, const char* keys)
    {
        Edit(k)->setFocus();
        Edit(k)->clear();
        QTest::keyClicks(Edit(k), keys);
    }

    TZVM_DataManagement data_;
    TFormLinComb form_;
    std::vector<std::string> boxes_;
};

TEST_F(LinCombTest, TwentyFourEditsShowingQuestionMarks)
{
    EXPECT_EQ(form_.windowTitle(), "ZVRA :  Linear Combination");
    for (int k = 1; k <= 24; ++k) {
        ASSERT_NE(Edit(k), nullptr);
        EXPECT_EQ(Edit(k)->text(), "???");
    }
    EXPECT_EQ(Edit(10)->objectName(), "EdtLinCombMult10");
    EXPECT_EQ(form_.EdtLinCombMult(0), nullptr);
    EXPECT_EQ(form_.EdtLinCombMult(25), nullptr);
}

// The typed comma is shown as the desktop's decimal separator; Return stores 1.5 in multiplier 10
// and clears the edited mark, while the other multipliers stay 0.
TEST_F(LinCombTest, CommaBecomesTheDecimalSeparatorAndEnterApplies)
{
    Type(10, "1,5");
    EXPECT_EQ(Edit(10)->text(), Local("1.5"));
    EXPECT_TRUE(Edit(10)->IsEdited());
    QTest::keyClick(Edit(10), Qt::Key_Return);
    EXPECT_FALSE(Edit(10)->IsEdited());
    EXPECT_DOUBLE_EQ(data_.LinCombMult(10), 1.5);
    EXPECT_DOUBLE_EQ(data_.LinCombMult(9), 0.0);
    EXPECT_TRUE(boxes_.empty());
}

// Each minus passes the key filter on its own, so the text is only refused on Return: one box, the
// edit stays edited and the multiplier keeps 0.
TEST_F(LinCombTest, DoubleMinusIsRefusedAndStaysRed)
{
    Type(3, "--2");
    QTest::keyClick(Edit(3), Qt::Key_Return);
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Illegal input: numeric entry!"}));
    EXPECT_TRUE(Edit(3)->IsEdited());
    EXPECT_DOUBLE_EQ(data_.LinCombMult(3), 0.0);
}

// The letter and Escape beep once each and the text stays "2"; a control character passed straight
// to the key handler is cleared to 0.
TEST_F(LinCombTest, LettersAndControlCharactersAreDiscardedWithABeep)
{
    const int beeps = TUiFeedback::BeepCount();
    Type(1, "2a");
    QTest::keyClick(Edit(1), Qt::Key_Escape);
    EXPECT_EQ(Edit(1)->text(), "2");
    EXPECT_EQ(TUiFeedback::BeepCount(), beeps + 2);
    char bell = '\a';
    form_.EdtLinCombMultKeyPress(Edit(1), bell);
    EXPECT_EQ(bell, 0);
}

// Pasted text is filtered as a whole: "-0,25" comes in with the desktop separator, while "1e3" is
// refused and leaves the text as it was.
TEST_F(LinCombTest, PasteGoesThroughTheSameFilter)
{
    Edit(24)->setFocus();
    Edit(24)->clear();
    QGuiApplication::clipboard()->setText("-0,25");
    QTest::keyClick(Edit(24), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit(24)->text(), Local("-0.25"));
    QGuiApplication::clipboard()->setText("1e3");
    QTest::keyClick(Edit(24), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit(24)->text(), Local("-0.25"));
    QTest::keyClick(Edit(24), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(data_.LinCombMult(24), -0.25);
}

// Text set by the program is not marked edited. Typing 5 at its end gives "1,000.005" on a dot
// desktop, whose group separator still stands where grouping puts it, so 1000.005 is stored.
TEST_F(LinCombTest, ShownGroupedMultiplierAppliesAsShown)
{
    form_.SetMultText(7, FormatGrouped2(1000, SystemFormatSettings()));
    EXPECT_FALSE(Edit(7)->IsEdited());
    Edit(7)->setFocus();
    Edit(7)->end(false);
    QTest::keyClicks(Edit(7), "5");
    QTest::keyClick(Edit(7), Qt::Key_Return);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_DOUBLE_EQ(data_.LinCombMult(7), 1000.005);
}

// Here the digit goes inside the first group, so the group separator is no longer three digits
// before the decimal separator; Return gives the error box and nothing is stored.
TEST_F(LinCombTest, AGroupSeparatorOutOfPlaceIsRefusedNotDropped)
{
    form_.SetMultText(7, FormatGrouped2(1000, SystemFormatSettings())); // "1,000.00"
    Edit(7)->setFocus();
    Edit(7)->setCursorPosition(3);
    QTest::keyClicks(Edit(7), "5"); // "1,0500.00": not 10500
    QTest::keyClick(Edit(7), Qt::Key_Return);
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Illegal input: numeric entry!"}));
    EXPECT_TRUE(Edit(7)->IsEdited());
    EXPECT_DOUBLE_EQ(data_.LinCombMult(7), 0.0);
}

} // namespace

#include "tests/ui/WindowShots.h"

namespace {

// Fills every edit, four of them with a nonzero value, and leaves edit 5 typed and edited before
// the check and the screenshot.
TEST_F(LinCombTest, ControlsFitTheDialog)
{
    for (int k = 1; k <= 24; ++k)
        form_.SetMultText(k, k <= 4 ? "0.25" : "0.00");
    Type(5, "-1,5");
    zvtest::CheckAndShoot(form_, "lincomb-dialog.png");
}

} // namespace
