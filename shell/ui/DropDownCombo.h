#pragma once
// A read-only drop-down list that, like the toolkit the program was designed
// for, tells when its list is about to open and whether it is open.

#include <QComboBox>
#include <functional>

class TDropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

    /// Runs before the list opens (the "drop-down" event).
    std::function<void()> OnDropDown;
    bool DroppedDown() const { return droppedDown_; }

    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        droppedDown_ = true;
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        droppedDown_ = false;
        QComboBox::hidePopup();
    }

private:
    bool droppedDown_ = false;
};
