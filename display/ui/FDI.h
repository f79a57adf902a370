#pragma once
// The LED window of the digital inputs: 128 round LEDs on four card panels,
// red while an input is high, yellow when it was high since last cleared,
// green while low, grey when switched off. The LEDs follow the graph
// columns the main window draws (UpdateLEDs); the mouse clears or switches
// single LEDs; the menus choose the layout, the cards shown and stay-on-top.

#include <QImage>
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <memory>

#include "display/FDILayout.h"
#include "display/FDIState.h"
#include "base/ProgramValues.h"
#include "base/ZV_Settings.h"

class QLabel;
class QAction;
class QActionGroup;
class TFormClicks;
class TFormSymbols;
class TLedShape;
class TZVM_DataManagement;

class TFormFDI : public QMainWindow {
    Q_OBJECT

public:
    /// Reads FDI_Vertical, FDI_StayOnTop, FDI_Top, FDI_Left and FDIs_Menu
    /// (Settings must be loaded already).
    explicit TFormFDI(TZVSettings& settings = Settings, TProgramValues& values = ProgramValues,
                      QWidget* parent = nullptr);
    ~TFormFDI() override;

    /// The data object whose FDI bits UpdateLEDs reads (not owned).
    void SetDataManagement(TZVM_DataManagement* data) { DataManagement = data; }
    /// Help windows created by the program; without them the window makes its own.
    void SetHelpWindows(TFormSymbols* symbols, TFormClicks* clicks);

    /// Shows the card panels that are both reported and selected.
    void ShowFDI();
    /// Sets the LEDs of card 1..4 from the bits stored for graph column X.
    void UpdateLEDs(int card, int column);
    /// The LED part of UpdateLEDs: bit 0 of bits is LED bit 0.
    void SetCardBits(int card, uint32_t bits);

    bool IsVertical() const;
    bool IsStayOnTop() const;
    /// Writes FDI_Vertical, FDI_StayOnTop, FDI_Top and FDI_Left.
    void WriteSettings();

    // Handlers, named as the controls' events.
    void FormActivate();
    void LEDxMouseDown(TLedShape* sender, Qt::MouseButton button);
    void MenItVertClick();
    void MenItHorClick();
    void MenIt0_31Click();
    void MenIt0_63Click();
    void MenIt0_95Click();
    void MenIt0_127Click();
    void MenItStayOnTopClick();
    void MenItSymClick();
    void MenItClicksClick();
    /// "All on" / "All off" of the "Bits" menu.
    void SetAllLeds(bool active);

    // Controls.
    QAction* MenItStayOnTop = nullptr;
    QAction* MenItHor = nullptr;
    QAction* MenItVert = nullptr;
    QAction* MenIt0_31 = nullptr;
    QAction* MenIt0_63 = nullptr;
    QAction* MenIt0_95 = nullptr;
    QAction* MenIt0_127 = nullptr;
    QAction* MenItClicks = nullptr;
    QAction* MenItSym = nullptr;
    std::array<QWidget*, FDICards> Panels{}; ///< Panel0..Panel3
    QLabel* LabelNoCards = nullptr;          ///< said while the counter reports no card
    /// LEDs[bit][card], LED named "LED" + 100 x card + bit.
    std::array<std::array<TLedShape*, FDICards>, FDIBits> LEDs{};

    TZVM_DataManagement* DataManagement = nullptr;
    bool Activated = false;
    int LabelWidth = 0;
    int LabelHeight = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class TClient;

    void BuildMenus();
    void ApplyLayout(bool vertical);
    void SelectBits(int cardsShown);
    void SetCardsShown(int cardsShown);
    void SetLed(int ledNumber, TLedColour colour);
    QColor ColourOf(TLedColour colour) const;

    TZVSettings& settings_;
    TProgramValues& values_;
    TFDIState state_;
    TFDILayout layout_;
    TClient* client_ = nullptr;
    QImage Background;
    TFormSymbols* symbols_ = nullptr;
    TFormClicks* clicks_ = nullptr;
    std::unique_ptr<TFormSymbols> ownSymbols_;
    std::unique_ptr<TFormClicks> ownClicks_;
};
