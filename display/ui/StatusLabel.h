#pragma once
// The status area: a word-wrapping, top-aligned plain-text label whose text
// runs far below its bottom edge (the report of 24 channels wraps to some 16
// rows, of which 8 show) and changes ten times a second. Laying out every
// row on each paint cost half a millisecond; this label lays out only the
// lines that can reach the visible rows. What shows is the same, and text()
// stays the whole text.

#include <QLabel>

class TStatusLabel : public QLabel
{
  public:
    using QLabel::QLabel;

    /// How many characters of text() can show in the label's rows: the
    /// whole text unless the lines before a line break already fill every
    /// row however they wrap (counted for a fixed-pitch font only).
    qsizetype VisibleLength() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
