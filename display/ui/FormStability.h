#pragma once
// The live stability window: the sigma-tau plot of the chosen channels in
// their channel colours, the deviation and source to show, the table of one
// channel and the state of the run. It reads a snapshot of the live
// stability once a second while it is shown; the analysis itself runs
// whether the window is open or not.

#include "base/CounterLimits.h"
#include "analysis/ui/SigmaTauPlot.h"
#include "display/StabilitySettings.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TPhaseNoiseView;
class TLiveStability;
struct TLiveRunInfo;
class TZVSettings;

class TFormStability : public QWidget {
    Q_OBJECT

public:
    static constexpr int Channels = MaxChannels;
    static constexpr int RefreshMs = 1000;
    static constexpr double ConfidenceFactor = 0.683;

    /// Reads the window's keys from the settings store (loaded already).
    explicit TFormStability(TZVSettings& settings, QWidget* parent = nullptr);
    ~TFormStability() override;

    /// The analysis shown (not owned; nullptr = none).
    void SetLive(TLiveStability* live);
    /// Stab_Visible as read at the start: the window was open at the last close.
    bool ShownAtLastClose() const { return shownAtStart_; }
    /// Writes the Stab_ keys: choices, place, and whether the window is open.
    void WriteSettings();

    /// Takes a snapshot and redraws (the timer calls it once a second).
    void Refresh();

    // Export, each to the file given; an empty text on success, else why not.
    QString ExportTable(const QString& fileName);
    QString ExportCsv(const QString& fileName);
    QString ExportPlot(const QString& fileName);
    QString ExportPhase(const QString& fileName);
    /// Chooses the file of an export (tests replace the dialog).
    std::function<QString(const QString& caption, const QString& filter)> AskFileName;
    /// Asks a question with Yes and No; true for Yes (tests replace the box).
    std::function<bool(const QString& question)> AskYesNo;
    /// A switch of the source that would lose more than this much of the
    /// run (gates no longer kept to recompute from) is asked first.
    static constexpr double AskBeforeLosingSeconds = 60.0;

    TDeviation Deviation() const;
    TLiveSource Source() const;
    /// The channels ticked, ascending.
    std::vector<int> CheckedChannels() const;
    /// The channel whose table is shown (0: none).
    int TableChannel() const;
    /// The statistics of the table's channel as zvam_stability --stats
    /// prints them, each line starting with Prefix; empty for the hat.
    std::string StatsBlock(const std::string& Prefix) const;

    QComboBox* ComboDeviation = nullptr;
    QComboBox* ComboSource = nullptr;
    QCheckBox* CheckSlopes = nullptr;
    QPushButton* ButtonReset = nullptr;
    QPushButton* ButtonExport = nullptr;
    std::array<QCheckBox*, Channels + 1> CheckChannel{}; ///< index 1..24
    QComboBox* ComboTableChannel = nullptr;
    QTableWidget* Table = nullptr;
    QLabel* LabelStatus = nullptr;
    TSigmaTauPlot* Plot = nullptr;
    /// The tabs "Deviations" (Plot) and "Phase noise" (PhaseNoise).
    QTabWidget* Views = nullptr;
    TPhaseNoiseView* PhaseNoise = nullptr;
    QMenu* ExportMenu = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void ApplySettings(const TStabilitySettings& s);
    void ShowChannels(int reported);
    void FillTable(const TStabilityResult& r);
    /// Feeds the phase-noise view the chosen channels' new segments.
    void RefreshPhaseNoise(const TLiveRunInfo& run, TLiveSource src);
    /// The traces of the N-cornered hat; the status text tells what it shows
    /// or why nothing.
    QString RefreshHat(const TLiveRunInfo& run, TDeviation dev, std::vector<TSigmaTauTrace>& traces);
    void ResetClick();
    /// The source box changed: the live stability recomputes the run for
    /// it, unless the user keeps the old source rather than lose part of a
    /// long run.
    void SourceChosen();
    bool SourceSwitchAgreed(TLiveSource to);
    /// The status line of a series run.
    QString RunStatus(const TLiveRunInfo& run, int tableChannel, TLiveSource src) const;
    void ExportTo(QString (TFormStability::*exporter)(const QString&), const QString& caption,
                  const QString& filter);
    QString Heading() const;

    TZVSettings& settings_;
    TLiveStability* live_ = nullptr;
    TLiveSource shownSource_ = TLiveSource::PhaseDifference; // the source the live stability runs
    QTimer timer_;
    bool shownAtStart_ = false;
    int reported_ = -1; // channels the counter reported at the last refresh
    TStabilityResult tableResult_;
    std::vector<TStabilityRow> tableNegative_; // hat: the table channel's negative estimates
    std::vector<TSigmaTauTrace> traces_;       // as shown by the last refresh
};
