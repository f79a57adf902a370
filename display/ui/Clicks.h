#pragma once
// Help window of the LED window: what the mouse clicks on an LED do.

#include <QWidget>

class QPlainTextEdit;

class TFormClicks : public QWidget {
    Q_OBJECT

public:
    explicit TFormClicks(QWidget* parent = nullptr);

    QPlainTextEdit* Memo = nullptr;
};
