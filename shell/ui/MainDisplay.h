#pragma once
// The display timer's glue: the 100 ms AnzeigeTimer, the graph image and its
// widget, and the texts of the text view, status area and progress character.

#include <memory>
#include <string>

#include <QObject>
#include <QTimer>

#include "display/DisplayUpdate.h"
#include "display/GraphImage.h"
#include "display/ZVM_DisplayData.h"

struct TMainContext;
class TDeviceStatusLines;
class TGraphView;

class TMainDisplay {
public:
    /// The graph widget exists before the layout so the layout can place it.
    TMainDisplay();
    ~TMainDisplay();

    QWidget* GraphWidget();
    /// Connects the timer; the data object and controls exist from now on.
    void Attach(TMainContext& context, std::function<bool()> takeNewData,
                std::function<std::string&()> statusLine, std::function<const std::string&()> secondsLine,
                std::function<int()> fdiCardCount);

    void AnzeigeTimerTimer();
    void SetTimerEnabled(bool on);
    bool TimerEnabled() const { return AnzeigeTimer.isActive(); }
    void ClearPersist();
    /// The text view was shown: its table at once, not at the next tick
    /// (hidden, it is not kept up to date).
    void ShowTextTable();
    /// A new connection: every trace starts with a single dot again.
    void RestartGraph();
    /// Unit labels follow the chosen quantity and scale.
    void UpdateUnitLabels();
    /// The graph drawn anew at once in the chosen quantity, scale and offset
    /// choice, also while no report comes.
    void Redraw();
    TGraphQuantity Quantity() const;

    double GraphScale = 200;
    QTimer AnzeigeTimer;
    TGraphImage Graph;

private:
    TDisplayTick MakeTick() const;
    /// "Auto" fitted another scale: the "Scale:" field shows it.
    void FollowShownScale();

    TMainContext* context_ = nullptr;
    TGraphView* view_ = nullptr;
    std::unique_ptr<TZVM_DisplayData> data_;
    std::unique_ptr<TDisplayUpdate> update_;
    std::function<bool()> takeNewData_;
    std::function<std::string&()> statusLine_;
    std::function<const std::string&()> secondsLine_;
    std::function<int()> fdiCardCount_;
};
