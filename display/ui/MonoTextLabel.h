#pragma once
// A label for plain text in a fixed-pitch font that changes ten times a
// second (the status area, the text table, the progress indicator). QLabel
// shapes every line of its text on every paint, which made these labels the
// largest single cost of the GUI thread. This one draws the text straight
// from the font's glyphs when it can: left and top aligned (or one line
// centred), Latin-1 characters the font has, every line within the width.
// Anything else (a line that must wrap, a character the font lacks, a
// disabled label, other alignments or formats) is drawn by QLabel itself,
// so the label looks the same either way.

#include <QLabel>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <array>

class TMonoTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TMonoTextLabel(const QString& text, QWidget* parent = nullptr);

    /// The text as it stands would be drawn from the glyphs, not by QLabel.
    bool DrawsGlyphs();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// Glyph index and advance of every Latin-1 character, and the line
    /// pitch, as QLabel's text layout has them for the label's font.
    void PrepareFont();
    /// Places the text's glyphs in glyphIndexes_ and positions_ (relative to
    /// the top left of the text area); false when QLabel must draw it.
    bool LayOut(const QRect& area);

    bool fontReady_ = false;
    QRawFont rawFont_;
    std::array<quint32, 256> glyphs_{};
    std::array<qreal, 256> advances_{};
    qreal ascent_ = 0;
    qreal lineHeight_ = 0;
    qreal pitch_ = 0;
    QList<quint32> glyphIndexes_;
    QList<QPointF> positions_;
    // What glyphIndexes_ and positions_ were laid out for.
    bool laidOut_ = false;
    QRect laidOutArea_;
    QString laidOutText_;
};
