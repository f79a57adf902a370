#pragma once
// The linear combination dialog: the 24 channel multipliers of the
// linear combination, each typed into its edit and applied with Enter.

#include "base/CounterLimits.h"
#include <QWidget>
#include <array>
#include <string>

class TKeyFilterEdit;
class TZVM_DataManagement;

class TFormLinComb : public QWidget {
    Q_OBJECT

public:
    static constexpr int Channels = MaxChannels;

    explicit TFormLinComb(QWidget* parent = nullptr);

    /// The data object whose multipliers Enter sets (not owned).
    void SetDataManagement(TZVM_DataManagement* data) { DataManagement = data; }
    /// Shows a multiplier text in the edit of channel 1..24 (black: applied).
    void SetMultText(int channel, const std::string& text);
    /// EdtLinCombMult01..EdtLinCombMult24 by channel 1..24; nullptr outside.
    TKeyFilterEdit* EdtLinCombMult(int channel) const;

    /// Key filter and apply-on-Enter of every multiplier edit.
    void EdtLinCombMultKeyPress(TKeyFilterEdit* sender, char& key);

    TZVM_DataManagement* DataManagement = nullptr;

private:
    void Apply(TKeyFilterEdit* sender);

    std::array<TKeyFilterEdit*, Channels> edits_{};
};
