#pragma once
// Builds the main window's panels, group boxes and controls at their design
// places: fixed width 1013, the control panels at the bottom, the display
// filling what is left.

#include "base/CounterLimits.h"
#include "shell/ui/MainControls.h"

class QColor;
class QFont;
class QLabel;

class TMainLayout {
public:
    static constexpr int FormWidth = 1013;
    static constexpr int DesignHeight = 625;
    static constexpr int TextGraphPanelHeight = 127;
    static constexpr int BedienPanelHeight = 111;
    static constexpr int InternPanelHeight = 73;
    static constexpr int ImageWidth = GraphColumns;

    /// Creates every control as a child of form. image1 is the graph widget
    /// (placed and owned by the form from then on).
    static TMainControls Build(QWidget* form, QWidget* image1);

    /// Nearest sans-serif font to the design's 11-pixel "MS Sans Serif".
    static QFont SansFont();
    /// Fixed-pitch font with the design's "Courier New" metrics, 11 pixels.
    static QFont FixedFont(bool bold);
    /// A label's background and text colours, through its palette: a style
    /// sheet would cost a rule lookup at each of its ten paints a second.
    static void SetLabelColours(QLabel* label, const QColor& background, const QColor& text);
};
