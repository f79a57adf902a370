// The status area lays out only the lines that can show: what it draws must
// be what a plain label with the same text draws, pixel for pixel, and the
// text it holds stays whole.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "display/ui/StatusLabel.h"
#include "shell/ui/MainLayout.h"

namespace
{

template <typename Label> QImage Drawn(const QString& text, qsizetype* visible = nullptr)
{
    Label label;
    label.setTextFormat(Qt::PlainText);
    label.setFont(TMainLayout::FixedFont(false));
    label.setAutoFillBackground(true);
    label.setStyleSheet("background-color: white; color: black;");
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setWordWrap(true);
    label.setGeometry(0, 0, 829, 115);
    label.setText(text);
    if constexpr (std::is_same_v<Label, TStatusLabel>) {
        EXPECT_EQ(label.text(), text);
        if (visible)
            *visible = label.VisibleLength();
    }
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    label.render(&image);
    return image;
}

/// The status lines and a report of Channels fields, four to a line.
QString Status(int Channels, const QString& Field)
{
    QString t = "Command $80\r\n7015;Seconds 5\r\n0000;";
    for (int k = 1; k <= Channels; ++k) {
        t += Field.arg(k, 2, 10, QChar('0'));
        if (k % 4 == 0 && k < Channels)
            t += "\r\n     ";
    }
    return t + ".";
}

} // namespace

TEST(StatusLabel, DrawsWhatAPlainLabelDrawsWithLessLaidOut)
{
    const struct {
        const char* what;
        QString text;
        bool cut; // whether lines are left out of the layout
    } cases[] = {
        {"24 channels, every line wrapping", Status(24, "+0000572578%1.183365069111;+0000571930%1.08440;"),
         true},
        {"24 channels that fit the width", Status(24, "+%1.18336;"), false},
        {"control characters count as no width",
         Status(24, QString("\t\x01+0000572578%1.183365069111;+0000571930%1.08440\x7F;")), true},
        {"one long line", QString(3000, 'x'), false},
        {"empty", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qsizetype visible = -1;
        const QImage mine = Drawn<TStatusLabel>(c.text, &visible);
        EXPECT_EQ(visible < c.text.size(), c.cut);
        EXPECT_TRUE(mine == Drawn<QLabel>(c.text));
    }
}
