/*
 * Tests the LED state of four FDI cards of 32 LEDs each and the sizes of their panels. TFDIState
 * reads and writes the LEDInactive and LEDWasHigh flags of the TProgramValues it is given, so the
 * tests check both the colours it returns and those flags. UpdateCard takes a 1-based card number
 * and a 32-bit input word and returns that card's colours. The click methods switch single LEDs on
 * or off and clear their memory. An LED number is the card index times 100 plus the bit, so 331 is
 * card 4, bit 31, and numbers such as 32 name no LED.
 */
#include <gtest/gtest.h>

#include "display/FDILayout.h"
#include "display/FDIState.h"
#include "base/ProgramValues.h"

namespace {

class FDIStateTest : public ::testing::Test {
protected:
    TProgramValues values_; // every LED starts switched off, as on a first start
    TFDIState state_{values_};
};

TEST_F(FDIStateTest, FirstStartShowsEveryLedGreyUntilSwitchedOn)
{
    // All 32 inputs are high, yet every LED stays grey because all of them start switched off.
    auto colours = state_.UpdateCard(1, 0xFFFFFFFFu);
    ASSERT_TRUE(colours);
    for (TLedColour c : *colours)
        EXPECT_EQ(c, TLedColour::Inactive);
    EXPECT_FALSE(values_.LEDWasHigh[5]); // a switched-off LED remembers nothing

    // Switching an LED on shows Low until a column arrives with its bit set.
    EXPECT_EQ(state_.RightClick(5), TLedColour::Low);
    colours = state_.UpdateCard(1, 1u << 5);
    EXPECT_EQ((*colours)[5], TLedColour::High);
    EXPECT_EQ((*colours)[4], TLedColour::Inactive);
}

TEST_F(FDIStateTest, AllOnAndAllOffTakeEveryLedOfTheFourCards)
{
    state_.SetAllActive(true);
    // Only LED 331 sees a high bit; LED 0 is on but has had no column, so it stays Low.
    state_.UpdateCard(4, 1u << 31);
    EXPECT_EQ(state_.CurrentColour(TFDIState::LedNumber(3, 31)), TLedColour::High);
    EXPECT_EQ(state_.CurrentColour(TFDIState::LedNumber(0, 0)), TLedColour::Low);
    state_.SetAllActive(false);
    for (const int led : {0, 31, 100, 231, 331})
        EXPECT_EQ(state_.CurrentColour(led), TLedColour::Inactive) << led;
    // On again: nothing remembered of the high input before.
    state_.SetAllActive(true);
    // After being switched off and on again, a low input shows Low rather than WasHigh.
    state_.UpdateCard(4, 0);
    EXPECT_EQ(state_.CurrentColour(TFDIState::LedNumber(3, 31)), TLedColour::Low);
    // A right click on a lit LED switches it off.
    EXPECT_EQ(state_.RightClick(TFDIState::LedNumber(3, 31)), TLedColour::Inactive);
}

TEST_F(FDIStateTest, HighThenLowStaysYellowUntilLeftClick)
{
    const int led = TFDIState::LedNumber(2, 17); // card 3, bit 17
    state_.RightClick(led);
    EXPECT_EQ((*state_.UpdateCard(3, 1u << 17))[17], TLedColour::High);
    // Once the bit drops, WasHigh holds through every later column until a left click.
    EXPECT_EQ((*state_.UpdateCard(3, 0))[17], TLedColour::WasHigh);
    EXPECT_EQ((*state_.UpdateCard(3, 0))[17], TLedColour::WasHigh);
    EXPECT_EQ(state_.LeftClick(led), TLedColour::Low);
    EXPECT_EQ((*state_.UpdateCard(3, 0))[17], TLedColour::Low);
    // Cleared while the input is still high: red again with the next column.
    state_.UpdateCard(3, 1u << 17);
    // Clearing while the bit is still high leaves the next high column to show High again.
    state_.LeftClick(led);
    EXPECT_EQ((*state_.UpdateCard(3, 1u << 17))[17], TLedColour::High);
}

TEST_F(FDIStateTest, CurrentColourIsTheLastColumnsState)
{
    EXPECT_EQ(state_.CurrentColour(5), TLedColour::Inactive);
    state_.RightClick(5);
    state_.RightClick(6);
    state_.RightClick(331);
    // A switched-on LED reports Low before any column has been drawn.
    EXPECT_EQ(state_.CurrentColour(5), TLedColour::Low); // no column drawn yet
    state_.UpdateCard(1, 1u << 5);
    state_.UpdateCard(4, 0x80000000u);
    EXPECT_EQ(state_.CurrentColour(5), TLedColour::High); // high now, not only "was high"
    EXPECT_EQ(state_.CurrentColour(6), TLedColour::Low);
    EXPECT_EQ(state_.CurrentColour(331), TLedColour::High);
    EXPECT_EQ(state_.CurrentColour(7), TLedColour::Inactive);
    state_.UpdateCard(1, 0);
    EXPECT_EQ(state_.CurrentColour(5), TLedColour::WasHigh);
    // Updating card 1 leaves card 4's last state as it was.
    EXPECT_EQ(state_.CurrentColour(331), TLedColour::High);    // another card's column
    EXPECT_EQ(state_.CurrentColour(32), TLedColour::Inactive); // no LED 032
}

TEST_F(FDIStateTest, Bit31OfCardFourIsLed331)
{
    state_.RightClick(331);
    EXPECT_EQ((*state_.UpdateCard(4, 0x80000000u))[31], TLedColour::High);
    EXPECT_TRUE(values_.LEDWasHigh[331]);
    // Card numbers run from 1 to 4; cards 0 and 5 give an empty result.
    EXPECT_FALSE(state_.UpdateCard(0, 1));
    EXPECT_FALSE(state_.UpdateCard(5, 1));
}

TEST_F(FDIStateTest, ClickRules)
{
    EXPECT_EQ(state_.LeftClick(5), std::nullopt); // grey: nothing changes
    EXPECT_TRUE(values_.LEDInactive[5]);
    EXPECT_EQ(state_.RightClick(5), TLedColour::Low);
    // Setting the flag directly stands for a remembered high input.
    values_.LEDWasHigh[5] = true;
    EXPECT_EQ(state_.RightClick(5), TLedColour::Inactive);
    EXPECT_TRUE(values_.LEDWasHigh[5]); // switching off keeps the memory ...
    EXPECT_EQ(state_.RightClick(5), TLedColour::Low);
    EXPECT_FALSE(values_.LEDWasHigh[5]);            // ... switching on clears it
    EXPECT_EQ(state_.RightClick(32), std::nullopt); // no LED 032
    EXPECT_EQ(state_.LeftClick(-1), std::nullopt);
}

TEST(FDIStateNames, LedNumberFromName)
{
    // A name needs "LED" and exactly three digits that form a valid card index and bit.
    EXPECT_EQ(TFDIState::LedNumberFromName("LED000"), 0);
    EXPECT_EQ(TFDIState::LedNumberFromName("LED131"), 131);
    EXPECT_EQ(TFDIState::LedNumberFromName("LED331"), 331);
    EXPECT_EQ(TFDIState::LedNumberFromName("LED032"), std::nullopt);
    EXPECT_EQ(TFDIState::LedNumberFromName("LED400"), std::nullopt);
    EXPECT_EQ(TFDIState::LedNumberFromName("LED05"), std::nullopt);
    EXPECT_EQ(TFDIState::LedNumberFromName("Panel1"), std::nullopt);
}

TEST(FDIStatePanels, VisibleCardsFollowReportAndBitsMenu)
{
    // In each case shown, the result is the smaller of the highest card index reported and the
    // bits-menu index, and it is -1 without a report.
    EXPECT_EQ(TFDIState::HighestVisibleCard(1, 3), 1);   // 2 cards, "0..127": Panel0, Panel1
    EXPECT_EQ(TFDIState::HighestVisibleCard(1, 0), 0);   // "0..31": Panel0 only
    EXPECT_EQ(TFDIState::HighestVisibleCard(-1, 3), -1); // no FDI report: none
    EXPECT_EQ(TFDIState::HighestVisibleCard(3, 2), 2);
}

TEST(FDILayoutTest, LedsGrowToTheTextHeight)
{
    // The LED grows to the text height but never shrinks below its own size.
    EXPECT_EQ(TFDILayout::LedSize(15, 18), 18);
    EXPECT_EQ(TFDILayout::LedSize(15, 13), 15);
}

TEST(FDILayoutTest, VerticalLayoutWithEighteenPixelText)
{
    // The row step is 22, an 18-pixel LED plus a 4-pixel gap. The last LED starts at 31*22+4 =
    // 686, and adding 18 plus a 4-pixel margin gives 708.
    const TFDILayout l = TFDILayout::Compute(true, 18, 18, 14, 18);
    EXPECT_EQ(l.ClientHeight, 708);
    EXPECT_EQ(l.ClientWidth, 14 + 8 + 4 * 26 + 14);
    EXPECT_EQ(l.Panels[0].Left, 22);
    EXPECT_EQ(l.Panels[3].Left, 22 + 3 * 26);
    EXPECT_EQ(l.Panels[2].Height, 708);
    EXPECT_EQ(l.Panels[1].Width, 26);
    EXPECT_EQ(l.Leds[31].Y, 31 * 22 + 4);
    EXPECT_EQ(l.Leds[31].X, 4);
    EXPECT_EQ(l.BitLabels[1].Y, 26);
    // The last LED ends 4 pixels above the panel's bottom.
    EXPECT_EQ(l.Leds[31].Y + 18 + 4, l.ClientHeight);
}

TEST(FDILayoutTest, HorizontalLayout)
{
    // Horizontally the step is 19 per 15-pixel LED, so 32 LEDs plus a 4-pixel margin give 612.
    // Each panel is 23 high and starts below the 13-pixel text plus 8.
    const TFDILayout l = TFDILayout::Compute(false, 15, 15, 14, 13);
    EXPECT_EQ(l.ClientWidth, 19 * 32 + 4);
    EXPECT_EQ(l.ClientHeight, 13 + 8 + 4 * 23);
    EXPECT_EQ(l.Panels[0].Top, 21);
    EXPECT_EQ(l.Panels[3].Top, 21 + 3 * 23);
    EXPECT_EQ(l.Panels[3].Top + l.Panels[3].Height, l.ClientHeight);
    EXPECT_EQ(l.Leds[2].X, 42);
    EXPECT_EQ(l.Leds[2].Y, 4);
    EXPECT_EQ(l.BitLabels[2].X, 42);
}

} // namespace
