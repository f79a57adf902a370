#pragma once
// The display timer's work, without widgets: the texts of the text view, the
// status area and the progress character, and the drawing of every pending
// report column into the graph image. The main window calls Tick from its
// 100 ms timer and shows the texts it returns.

#include <array>
#include <functional>
#include <vector>
#include <string>

#include "display/DisplayData.h"
#include "display/GraphImage.h"
#include "display/GraphScale.h"
#include "display/GraphTraces.h"

/// The main window's state that one tick reads.
struct TDisplayTick {
    bool GraphShown = false; ///< graph view (Image1 visible) rather than text view
    bool TextShown = true;   ///< the text view (LabelText) is visible: its table is wanted
    int ChannelsEntry = 0;   ///< selected entry of ComboChannels (0 = "    all")
    bool Persist = false;    ///< ChkPersist ticked
    TGraphQuantity Quantity = TGraphQuantity::PhaDiff;
    double GraphScale = 200;    ///< value per division
    bool AutoScale = false;     ///< "Auto": the scale follows the visible traces
    bool RemoveOffset = false;  ///< "Remove offset": each channel's trend since its run began is taken away
    int FDICardCount = 0;       ///< cards whose LEDs follow the graph columns
    bool ReportArrived = false; ///< the report thread exists and TakeNewData() said so
};

/// Texts to show after a tick, in the program's byte encoding (Latin-1).
struct TDisplayTexts {
    std::string LabelText;         ///< text view: the data object's text table (empty while hidden)
    std::string LabelString;       ///< status area: three lines separated by CR LF
    std::string ProgressIndicator; ///< one rotating character
};

class TDisplayUpdate {
public:
    /// Called per drawn column for cards 1..FDICardCount while an LED window exists.
    using TUpdateLEDs = std::function<void(int card, int column)>;

    static constexpr int MaxGraphChannels = 12;
    static constexpr size_t MaxStatusLength = 113;

    TDisplayUpdate(TDisplayData& data, TGraphImage& graph) : data_(data), graph_(graph) {}

    /// One display timer tick. A status line over 113 characters is cut in
    /// place; ends with UpdateGraph. The text table is laid out only while
    /// the text view shows it: hidden, it would cost the GUI thread a
    /// table's layout ten times a second for nothing (TextTable gives it
    /// when the view is shown again).
    TDisplayTexts Tick(std::string& statusLine, const std::string& secondsLine, const TDisplayTick& tick);

    /// Draws every pending column into the graph image in graph view; in text
    /// view reports stay pending and the LEDs take the newest report.
    /// Returns the number of columns drawn.
    int UpdateGraph(const TDisplayTick& tick);

    /// The text view's table as it stands now.
    std::string TextTable() { return data_.GetDisplayText(); }

    /// Draws every column the graph holds anew in the tick's view (scale,
    /// quantity, offset choice, channels): a changed view shows at once,
    /// labels included, instead of at the next sweep. With "Auto" the scale
    /// is fitted first.
    void Redraw(const TDisplayTick& tick);

    /// The scale the picture is drawn at: the tick's, or the fitted one with "Auto".
    double ShownScale() const { return view_.Scale; }

    /// A new connection: every trace starts with a single dot again and the
    /// runs of "Remove offset" begin anew.
    void Restart();

    /// The "Clr" button: erase from now on until the end of the next full sweep.
    void ClearPersist()
    {
        ClearRequested = true;
        EraseMode = true;
    }

    /// Where LED refreshes go; empty while there is no LED window.
    TUpdateLEDs UpdateLEDs;

    int GetLastDrawnColumn() const { return LastDrawnColumn; }
    /// A fresh connection sets 2000, a column no ring index can equal, so the
    /// next tick draws the ring's current column anew.
    void SetLastDrawnColumn(int column) { LastDrawnColumn = column; }
    const TGraphTraces& Traces() const { return traces_; }
    bool GetEraseMode() const { return EraseMode; }
    bool GetClearRequested() const { return ClearRequested; }

private:
    /// What the picture shows; a change of any of it draws the picture anew.
    struct TView {
        TGraphQuantity Quantity = TGraphQuantity::PhaDiff;
        double Scale = 0;
        bool RemoveOffset = false;
        int Channels = 0;
        bool operator==(const TView&) const = default;
    };
    /// The tick's view, its scale fitted to the held traces with "Auto".
    TView ViewOf(const TDisplayTick& tick) const;
    /// Grid and traces of one column in the current view; see
    /// TGraphImage::DrawGridColumn for the cursor.
    void DrawColumn(int x, bool eraseMode, bool cursor = true);
    void DrawAll();
    void PassColumnZero();

    TDisplayData& data_;
    TGraphImage& graph_;
    // The columns of one tick and the nominal frequencies (reused).
    std::vector<TZVM_GraphColumn> columns_;
    std::array<double, TZVM_GraphColumn::MaxKanal + 1> nominal_{};
    TGraphTraces traces_;
    TView view_;
    bool viewSet_ = false; ///< nothing drawn yet: the first view needs no redraw

    int ProgressIndex = 0;
    int LastDrawnColumn = 0;
    // Both set at start, so that even in persist mode the first sweep erases.
    bool EraseMode = true;
    bool ClearRequested = true;
};
