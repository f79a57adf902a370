#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "display/ui/MonoTextLabel.h"
#include "shell/ui/MainLayout.h"

namespace {

// The status area's set-up: a white word-wrapping label in the fixed font.
void SetUpStatus(QLabel& label, bool bold, int width)
{
    label.setTextFormat(Qt::PlainText);
    label.setFont(TMainLayout::FixedFont(bold));
    label.setAutoFillBackground(true);
    label.setStyleSheet("background-color: white; color: black;");
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setWordWrap(true);
    label.resize(width, 115);
}

QImage ShotOf(QLabel& label)
{
    return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

template <typename Label>
QImage Shot(const QString& text, bool bold, int width)
{
    Label label(text);
    SetUpStatus(label, bold, width);
    return ShotOf(label);
}

bool Fast(const QString& text, int width)
{
    TMonoTextLabel label(text);
    label.setTextFormat(Qt::PlainText);
    label.setFont(TMainLayout::FixedFont(false));
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setWordWrap(true);
    label.resize(width, 115);
    return label.DrawsGlyphs();
}

const QString StatusText = QString::fromLatin1(
    "Connected: SIM:channels=24   1 ms gate   phase mode\r\n"
    "Seconds 1234   ...\r\n"
    "3104;  1:   12345,678901234567;  2: -0,000012345678;  3: 999999999999,99 \xB5s |&| ~\r\n"
    "  trailing blanks count for nothing      \r\n"
    ".");

// More lines than the label shows; the last one, out of sight, would need wrapping.
QString TallText()
{
    QString text = StatusText;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("\r\n%1: 0,000000000001 s").arg(i + 1, 2);
    return text + QStringLiteral("\r\n") + QString(300, QChar('W'));
}

TEST(MonoTextLabel, DrawsLikeQLabel)
{
    struct Case {
        QString text;
        bool bold;
        int width;
        bool fast; // drawn from the glyphs rather than by QLabel
    };
    const Case cases[] = {
        {StatusText, false, 829, true},
        {StatusText, true, 829, true},
        {QString(), false, 829, true},
        {TallText(), false, 829, true},
        // Too wide for the label: QLabel wraps it.
        {StatusText, false, 300, false},
        // A character beyond Latin-1 (the font may still have it, QLabel decides).
        {QStringLiteral("phase \u2212 ref"), false, 829, false},
        {QStringLiteral("tab\there"), false, 829, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(30).toStdString() + " width " + std::to_string(c.width));
        EXPECT_EQ(Fast(c.text, c.width), c.fast);
        const QImage expected = Shot<QLabel>(c.text, c.bold, c.width);
        const QImage actual = Shot<TMonoTextLabel>(c.text, c.bold, c.width);
        ASSERT_EQ(actual.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                differing += expected.pixel(x, y) != actual.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// The progress indicator: one character centred in its small box.
TEST(MonoTextLabel, DrawsACentredCharacterLikeQLabel)
{
    const auto shot = [](QLabel& label, const QString& text) {
        label.setText(text);
        label.setTextFormat(Qt::PlainText);
        label.setAlignment(Qt::AlignCenter);
        label.setFont(TMainLayout::FixedFont(true));
        label.resize(13, 19);
        return ShotOf(label);
    };
    for (const char* text : {"-", "\\", "|", "/", "W"}) {
        SCOPED_TRACE(text);
        QLabel plain;
        TMonoTextLabel fast(QString{});
        const QImage expected = shot(plain, QString::fromLatin1(text));
        const QImage actual = shot(fast, QString::fromLatin1(text));
        EXPECT_TRUE(fast.DrawsGlyphs());
        EXPECT_EQ(actual, expected);
    }
    // Two lines, or blanks, stay with QLabel.
    TMonoTextLabel two(QStringLiteral("a\nb"));
    two.setAlignment(Qt::AlignCenter);
    two.resize(13, 40);
    EXPECT_FALSE(two.DrawsGlyphs());
}

TEST(MonoTextLabel, FollowsFontChanges)
{
    TMonoTextLabel label(StatusText);
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setFont(TMainLayout::FixedFont(false));
    label.resize(829, 115);
    ASSERT_TRUE(label.DrawsGlyphs());
    // Eleven pixels fit; at 40 the first line no longer does.
    QFont big = TMainLayout::FixedFont(false);
    big.setPixelSize(40);
    label.setFont(big);
    EXPECT_FALSE(label.DrawsGlyphs());
}

TEST(MonoTextLabel, ShowsEachNewTextAfterTheLastOneWasLaidOut)
{
    // The layout of a text is kept for its next paint; a new text of the
    // same length, or the same text in a narrower label, is laid out anew.
    TMonoTextLabel label(StatusText);
    SetUpStatus(label, false, 829);
    const auto shot = [&] { return ShotOf(label); };
    const QImage first = shot();
    EXPECT_EQ(shot(), first);
    QString other = StatusText;
    other[0] = QChar('X');
    label.setText(other);
    EXPECT_EQ(shot(), Shot<QLabel>(other, false, 829));
    label.setText(StatusText);
    EXPECT_EQ(shot(), first);
    label.resize(200, 115); // the long lines now wrap: QLabel draws them
    EXPECT_FALSE(label.DrawsGlyphs());
    EXPECT_EQ(shot(), Shot<QLabel>(StatusText, false, 200));
}

} // namespace
