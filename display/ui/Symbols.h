#pragma once
// Help window of the LED window: what the three LED colours mean.

#include <QWidget>

class TFormSymbols : public QWidget {
    Q_OBJECT

public:
    explicit TFormSymbols(QWidget* parent = nullptr);
};
