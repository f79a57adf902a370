/*
 * Drives the LED window through its public members and simulated mouse clicks, then checks the
 * colour each LED shows. The fixture builds the form lazily on the first Form() call, so a test
 * can fill settings_ and values_ before they are read at construction. The form keeps working on
 * those same two objects, which is why tests change values_ later and see the effect. Colours are
 * compared against red, yellow, lime and the palette's Mid grey, which marks a switched-off LED.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "display/ui/Clicks.h"
#include "display/ui/FDI.h"
#include "display/ui/LedShape.h"
#include "display/ui/Symbols.h"

namespace {

const QColor Red(0xFF, 0x00, 0x00);
const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor Lime(0x00, 0xFF, 0x00);

class FDIWindowTest : public ::testing::Test {
protected:
    TFormFDI& Form()
    {
        if (!form_)
            form_ = std::make_unique<TFormFDI>(settings_, values_);
        return *form_;
    }
    // LEDs is indexed by bit first, then card. Card here is zero-based while SetCardBits takes
    // one-based cards, so SetCardBits(1, …) lights Led(0, …).
    TLedShape* Led(int card, int bit)
    {
        return Form().LEDs[static_cast<size_t>(bit)][static_cast<size_t>(card)];
    }
    QColor Grey() const { return QApplication::palette().color(QPalette::Mid); }

    TZVSettings settings_;
    TProgramValues values_;
    std::unique_ptr<TFormFDI> form_;
};

TEST_F(FDIWindowTest, FirstStartAllGreyThenRightClickFollowsTheInput)
{
    values_.FDILastCard = 0;
    TFormFDI& f = Form();
    f.show();
    EXPECT_EQ(f.windowTitle(), "FDI");
    // Object names are LED, the card digit and a two-digit bit: card 3 bit 31 gives LED331.
    EXPECT_EQ(Led(0, 5)->objectName(), "LED005");
    EXPECT_EQ(Led(3, 31)->objectName(), "LED331");
    EXPECT_EQ(Led(0, 5)->Colour(), Grey());
    // A right click toggles an LED between switched off (grey) and on, clearing its LEDInactive
    // entry. The index is card * 100 + bit, so card 0 bit 5 is entry 5.
    QTest::mouseClick(Led(0, 5), Qt::RightButton);
    EXPECT_EQ(Led(0, 5)->Colour(), Lime);
    EXPECT_FALSE(values_.LEDInactive[5]);
    f.SetCardBits(1, 1u << 5);
    EXPECT_EQ(Led(0, 5)->Colour(), Red);
    EXPECT_EQ(Led(0, 4)->Colour(), Grey());
    f.SetCardBits(1, 0);
    // A bit that was high and went low stays yellow until a left click acknowledges it back to
    // lime.
    EXPECT_EQ(Led(0, 5)->Colour(), Yellow);
    QTest::mouseClick(Led(0, 5), Qt::LeftButton);
    EXPECT_EQ(Led(0, 5)->Colour(), Lime);
    QTest::mouseClick(Led(0, 4), Qt::LeftButton); // grey: nothing
    EXPECT_EQ(Led(0, 4)->Colour(), Grey());
    QTest::mouseClick(Led(0, 5), Qt::RightButton);
    EXPECT_EQ(Led(0, 5)->Colour(), Grey());
}

TEST_F(FDIWindowTest, FirstShowingShowsTheInputsAsTheyAreNow)
{
    values_.FDILastCard = 0;
    TFormFDI& f = Form();
    // The stored switches arrive after the window was created, and the graph
    // draws columns before the user first shows the window.
    values_.LEDInactive[5] = values_.LEDInactive[6] = values_.LEDInactive[7] = false;
    f.SetCardBits(1, 1u << 7);
    f.SetCardBits(1, 1u << 5);
    f.show();
    EXPECT_EQ(Led(0, 5)->Colour(), Red);
    EXPECT_EQ(Led(0, 6)->Colour(), Lime);
    EXPECT_EQ(Led(0, 7)->Colour(), Yellow);
    EXPECT_EQ(Led(0, 8)->Colour(), Grey());
}

TEST_F(FDIWindowTest, PanelsFollowReportedCardsAndBitsMenu)
{
    TFormFDI& f = Form();
    f.show();
    values_.FDILastCard = 1;
    // With FDILastCard 1, only two panels (cards 0 and 1) show, even though the 0..127 choice
    // would allow four.
    f.MenIt0_127->trigger();
    EXPECT_TRUE(f.Panels[0]->isVisible());
    EXPECT_TRUE(f.Panels[1]->isVisible());
    EXPECT_FALSE(f.Panels[2]->isVisible());
    f.MenIt0_31->trigger();
    // The 0..31 choice is stored as FDICardsShown 0, and the bit-range items behave as one group
    // with a single checked item.
    EXPECT_EQ(values_.FDICardsShown, 0);
    EXPECT_TRUE(f.MenIt0_31->isChecked());
    EXPECT_FALSE(f.MenIt0_127->isChecked());
    EXPECT_TRUE(f.Panels[0]->isVisible());
    EXPECT_FALSE(f.Panels[1]->isVisible());
    EXPECT_FALSE(f.LabelNoCards->isVisible());
    values_.FDILastCard = -1;
    f.MenIt0_127->trigger();
    for (QWidget* p : f.Panels)
        EXPECT_FALSE(p->isVisible());
    // No card at all: the window says so instead of staying empty.
    EXPECT_TRUE(f.LabelNoCards->isVisible());
}

TEST_F(FDIWindowTest, AllOnAndAllOffFromTheBitsMenu)
{
    values_.FDILastCard = 1;
    TFormFDI& f = Form();
    f.show();
    // Card 2 bit 7 is high before All On, so Led(1, 7) turns red at once rather than lime.
    f.SetCardBits(2, 1u << 7);
    QAction* allOn = f.findChild<QAction*>("MenItAllOn");
    QAction* allOff = f.findChild<QAction*>("MenItAllOff");
    ASSERT_TRUE(allOn && allOff);
    allOn->trigger();
    EXPECT_EQ(Led(1, 7)->Colour(), Red); // the input as it is now
    EXPECT_EQ(Led(0, 0)->Colour(), Lime);
    EXPECT_EQ(Led(3, 31)->Colour(), Lime);
    allOff->trigger();
    for (const auto& [card, bit] : {std::pair{0, 0}, std::pair{1, 7}, std::pair{3, 31}})
        EXPECT_EQ(Led(card, bit)->Colour(), Grey()) << card << " " << bit;
    // Card 1 bit 7 is entry 1 * 100 + 7 = 107.
    EXPECT_TRUE(values_.LEDInactive[107]);
}

TEST_F(FDIWindowTest, LayoutsSizeTheWindowFromTheMeasuredText)
{
    TFormFDI& f = Form();
    f.show();
    ASSERT_TRUE(f.Activated);
    // The LED size is the label height, never below 15 pixels. With 15 the vertical column is (15
    // + 4) * 32 + 4 = 612 pixels high.
    const int led = std::max(15, f.LabelHeight);
    EXPECT_EQ(Led(2, 7)->width(), led);
    EXPECT_TRUE(f.MenItVert->isChecked());
    EXPECT_EQ(f.centralWidget()->height(), (led + 4) * 32 + 4);
    EXPECT_EQ(f.Panels[1]->x(), f.LabelWidth + 8 + led + 8);
    EXPECT_EQ(f.minimumSize(), f.maximumSize()); // fixed size

    f.MenItHor->trigger();
    EXPECT_TRUE(f.MenItHor->isChecked());
    EXPECT_FALSE(f.MenItVert->isChecked());
    EXPECT_EQ(f.centralWidget()->width(), (led + 4) * 32 + 4);
    EXPECT_EQ(f.Panels[3]->y(), f.LabelHeight + 8 + 3 * (led + 8));
    // Horizontal rows place bit b at b * (led + 4) + 4, so with led 15 bit 31 sits at x 593.
    EXPECT_EQ(Led(3, 31)->x(), 31 * (led + 4) + 4);
    EXPECT_FALSE(f.IsVertical());
}

TEST_F(FDIWindowTest, StoredChoicesAreReadAtCreationAndWrittenBackUnchanged)
{
    settings_.WriteBool("FDI_Vertical", false);
    settings_.WriteBool("FDI_StayOnTop", true);
    settings_.WriteInteger("FDI_Top", 200);
    settings_.WriteInteger("FDI_Left", 300);
    settings_.WriteInteger("FDIs_Menu", 1);
    TFormFDI& f = Form();
    EXPECT_EQ(values_.FDICardsShown, 1);
    EXPECT_TRUE(f.MenIt0_63->isChecked());
    EXPECT_TRUE(f.IsStayOnTop());
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    // Never shown in this run: what closing writes is what was stored.
    settings_.Clear();
    f.WriteSettings();
    EXPECT_FALSE(settings_.ReadBool("FDI_Vertical", true));
    EXPECT_TRUE(settings_.ReadBool("FDI_StayOnTop", false));
    EXPECT_EQ(settings_.ReadInteger("FDI_Top", 0), 200);
    EXPECT_EQ(settings_.ReadInteger("FDI_Left", 0), 300);

    f.show();
    EXPECT_FALSE(f.IsVertical()); // the stored layout is built at the first showing
    f.MenItStayOnTop->trigger();
    EXPECT_FALSE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f.isVisible());
}

TEST_F(FDIWindowTest, UnknownBitsChoiceChecksNoItem)
{
    // FDIs_Menu values 0..3 match the four bit-range items; 7 matches none, so every item stays
    // unchecked.
    settings_.WriteInteger("FDIs_Menu", 7);
    TFormFDI& f = Form();
    for (QAction* a : {f.MenIt0_31, f.MenIt0_63, f.MenIt0_95, f.MenIt0_127})
        EXPECT_FALSE(a->isChecked());
}

TEST_F(FDIWindowTest, HelpMenuShowsTheHelpWindows)
{
    TFormSymbols symbols;
    TFormClicks clicks;
    TFormFDI& f = Form();
    // The help windows are created by the test and handed over as pointers before the menu items
    // are triggered.
    f.SetHelpWindows(&symbols, &clicks);
    f.MenItSym->trigger();
    f.MenItClicks->trigger();
    EXPECT_TRUE(symbols.isVisible());
    EXPECT_TRUE(clicks.isVisible());
    EXPECT_EQ(symbols.windowTitle(), "FDI   LED Symbols");
    EXPECT_EQ(clicks.windowTitle(), "FDI  Mouse Clicks");
    EXPECT_TRUE(clicks.findChild<QWidget*>("Memo") != nullptr);
}

TEST_F(FDIWindowTest, UpdateWithoutDataOrWithBadCardChangesNothing)
{
    TFormFDI& f = Form();
    values_.LEDInactive.fill(false);
    f.show();
    // Every LED is on beforehand, so any change would show as a colour other than lime. Cards 0
    // and 5 lie outside the 1..4 that SetCardBits is given elsewhere.
    f.UpdateLEDs(1, 0);
    f.SetCardBits(0, 0xFFFFFFFFu);
    f.SetCardBits(5, 0xFFFFFFFFu);
    EXPECT_EQ(Led(0, 0)->Colour(), Lime);
}

} // namespace

#include "tests/ui/WindowShots.h"

namespace {

TEST_F(FDIWindowTest, ControlsFitTheWindow)
{
    values_.FDILastCard = 3;
    for (int n = 0; n < 332; ++n)
        values_.LEDInactive[static_cast<size_t>(n)] = n % 100 > 27;
    TFormFDI& f = Form();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.SetCardBits(1, 0x00000F0Fu);
    // Bits 8..11 drop while bits 0..3 stay high, so those four LEDs turn yellow.
    f.SetCardBits(1, 0x0000000Fu); // bits 8..11 were high: yellow
    f.SetCardBits(2, 0x12345678u);
    f.SetCardBits(3, 0);
    // Card 4 raises bits 0 and 31, but bit 31 is switched off and stays grey.
    f.SetCardBits(4, 0x80000001u);
    zvtest::CheckAndShoot(f, "led-window.png");
    f.MenItHor->trigger();
    zvtest::CheckAndShoot(f, "led-window-horizontal.png");
}

} // namespace
