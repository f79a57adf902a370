#include "display/ui/FormStability.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "analysis/DataSummaryFormat.h"
#include "analysis/LiveCorneredHat.h"
#include "analysis/SeriesPreparation.h"
#include "analysis/LiveStability.h"
#include "analysis/ui/SigmaTauPlot.h"
#include "base/ProgramValues.h"
#include "base/ZV_Settings.h"
#include "diagnostics/LogUnit.h"
#include "display/StabilityExport.h"
#include "display/ui/PhaseNoiseView.h"
#include "widgets/UiFeedback.h"

namespace {

constexpr int ChannelsPerRow = 12;
// A run this young is announced as new in the status line.
constexpr auto NewRunAnnounced = std::chrono::seconds(10);

const char* const TableHeads[] = {"AF", "Tau", "#", "Alpha", "Min Sigma", "Sigma", "Max Sigma"};

QString ColourName(uint32_t rgb)
{
    return QColor(QRgb(rgb)).name();
}

QString WriteFile(const QString& fileName, const std::string& text)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        return QStringLiteral("%1 could not be written: %2").arg(fileName, file.errorString());
    return {};
}

// The combo box's entries, in their order.
constexpr TLiveSource SourceOrder[] = {TLiveSource::PhaseDifference, TLiveSource::Phase,
                                       TLiveSource::CorneredHat};

int SourceIndex(TLiveSource s)
{
    return static_cast<int>(std::find(std::begin(SourceOrder), std::end(SourceOrder), s) -
                            std::begin(SourceOrder));
}

// The time base as a source of the hat: a colour no channel has.
constexpr uint32_t TimeBaseColour = 0x6A5ACD;

QString SourceText(TLiveSource s)
{
    switch (s) {
    case TLiveSource::Phase:
        return QStringLiteral("phase against the counter's time base");
    case TLiveSource::CorneredHat:
        return QStringLiteral("each oscillator by the N-cornered hat over the phases against the time base");
    case TLiveSource::PhaseDifference:
        break;
    }
    return QStringLiteral("phase difference against channel 1");
}

/// A stretch of time as a user reads it: "90 s", "45 min", "36.4 h", "3.5 days".
QString Span(double seconds)
{
    if (seconds < 120.0)
        return QStringLiteral("%1 s").arg(QString::number(seconds, 'f', 0));
    if (seconds < 2 * 3600.0)
        return QStringLiteral("%1 min").arg(QString::number(seconds / 60.0, 'f', 0));
    if (seconds < 48 * 3600.0)
        return QStringLiteral("%1 h").arg(QString::number(seconds / 3600.0, 'f', 1));
    return QStringLiteral("%1 days").arg(QString::number(seconds / 86400.0, 'f', 1));
}

QString TauList(const std::vector<TStabilityRow>& rows)
{
    QStringList parts;
    for (const TStabilityRow& row : rows)
        parts << QString::number(row.Tau, 'g', 4);
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" s");
}

// One source of the hat as a trace: the positive estimates as a curve with
// their intervals, the negative ones as their upper limits (when the
// interval gives one), never as a small made-up value. Negative receives
// the negative estimates' rows (no Sigma, Max the upper limit if any).
TSigmaTauTrace HatTrace(const THatResult& r, const THatSource& source, std::vector<TStabilityRow>& negative)
{
    TSigmaTauTrace t;
    t.Result.Deviation = r.Deviation;
    t.Result.Tau0 = r.Tau0;
    t.Result.Points = r.Points;
    t.Result.Gaps = r.Gaps;
    negative.clear();
    for (const TStabilityRow& row : source.Rows) {
        if (row.Sigma) {
            t.Result.Rows.push_back(row);
            continue;
        }
        negative.push_back(row);
        t.Breaks.push_back(row.Tau); // no line across the estimate left out
        if (row.Max)
            t.UpperBounds.emplace_back(row.Tau, *row.Max);
    }
    return t;
}

} // namespace

TFormStability::TFormStability(TZVSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings)
{
    setObjectName(QStringLiteral("FormStability"));
    setWindowTitle(QStringLiteral("ZVRA :  Stability"));
    BuildControls();
    const TStabilitySettings s = TStabilitySettings::Read(settings_);
    shownAtStart_ = s.Visible;
    ApplySettings(s);
    AskFileName = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getSaveFileName(this, caption, QString(), filter);
    };
    AskYesNo = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    timer_.setInterval(RefreshMs);
    connect(&timer_, &QTimer::timeout, this, &TFormStability::Refresh);
}

TFormStability::~TFormStability() = default;

void TFormStability::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Deviation:"), this));
    ComboDeviation = new QComboBox(this);
    ComboDeviation->setObjectName(QStringLiteral("ComboDeviation"));
    for (TDeviation d : TStabilitySettings::Offered)
        ComboDeviation->addItem(QString::fromLatin1(TStabilitySettings::DeviationKey(d).data()).toUpper());
    top->addWidget(ComboDeviation);
    top->addSpacing(8);
    top->addWidget(new QLabel(QStringLiteral("Source:"), this));
    ComboSource = new QComboBox(this);
    ComboSource->setObjectName(QStringLiteral("ComboSource"));
    ComboSource->addItem(QStringLiteral("Phase difference to Ch 1"));
    ComboSource->addItem(QStringLiteral("Phase against time base"));
    ComboSource->addItem(QStringLiteral("Each oscillator (N-cornered hat)"));
    ComboSource->setItemData(
        2,
        QStringLiteral("Each oscillator's own instability from the phases of the checked "
                       "channels and the counter's time base (at least three sources)"),
        Qt::ToolTipRole);
    top->addWidget(ComboSource);
    top->addSpacing(8);
    CheckSlopes = new QCheckBox(QStringLiteral("Noise slopes"), this);
    CheckSlopes->setObjectName(QStringLiteral("CheckSlopes"));
    top->addWidget(CheckSlopes);
    top->addStretch(1);
    ButtonReset = new QPushButton(QStringLiteral("Reset"), this);
    ButtonReset->setObjectName(QStringLiteral("ButtonReset"));
    ButtonReset->setToolTip(QStringLiteral("Start a new run from now"));
    top->addWidget(ButtonReset);
    ButtonExport = new QPushButton(QStringLiteral("Export..."), this);
    ButtonExport->setObjectName(QStringLiteral("ButtonExport"));
    top->addWidget(ButtonExport);
    layout->addLayout(top);

    auto* channels = new QGroupBox(QStringLiteral("Channels"), this);
    channels->setObjectName(QStringLiteral("GroupChannels"));
    auto* grid = new QGridLayout(channels);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    for (int k = 1; k <= Channels; ++k) {
        auto* box = new QCheckBox(QString::number(k), channels);
        box->setObjectName(QStringLiteral("CheckChannel%1").arg(k));
        // The channel's colour as on the main window's channel labels.
        const uint32_t rgb = ChannelColour[static_cast<size_t>(k)];
        box->setStyleSheet(QStringLiteral("QCheckBox { background-color: %1; color: %2; font-weight: bold;"
                                          " border: 1px solid #a0a0a0; padding: 1px 3px; }"
                                          " QCheckBox:disabled { color: #909090; font-weight: normal; }")
                               .arg(ColourName(rgb), IsDarkColour(rgb) ? "white" : "black"));
        grid->addWidget(box, (k - 1) / ChannelsPerRow, (k - 1) % ChannelsPerRow);
        CheckChannel[static_cast<size_t>(k)] = box;
        connect(box, &QCheckBox::toggled, this, [this] { Refresh(); });
    }
    layout->addWidget(channels);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    // The deviations and the phase noise of the same series, side by side.
    Views = new QTabWidget(splitter);
    Views->setObjectName(QStringLiteral("Views"));
    Plot = new TSigmaTauPlot(Views);
    Plot->setObjectName(QStringLiteral("Plot"));
    Plot->setMinimumHeight(240);
    Views->addTab(Plot, QStringLiteral("Deviations"));
    PhaseNoise = new TPhaseNoiseView(Views);
    PhaseNoise->setObjectName(QStringLiteral("PhaseNoise"));
    Views->addTab(PhaseNoise, QStringLiteral("Phase noise"));
    auto* lower = new QWidget(splitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(2);
    auto* tableRow = new QHBoxLayout;
    tableRow->addWidget(new QLabel(QStringLiteral("Table of channel:"), lower));
    ComboTableChannel = new QComboBox(lower);
    ComboTableChannel->setObjectName(QStringLiteral("ComboTableChannel"));
    ComboTableChannel->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboTableChannel->setMinimumContentsLength(6);
    tableRow->addWidget(ComboTableChannel);
    tableRow->addStretch(1);
    lowerLayout->addLayout(tableRow);
    Table = new QTableWidget(0, 7, lower);
    Table->setObjectName(QStringLiteral("Table"));
    QStringList heads;
    for (const char* h : TableHeads)
        heads << QString::fromLatin1(h);
    Table->setHorizontalHeaderLabels(heads);
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionMode(QAbstractItemView::NoSelection);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 4);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    Table->setFont(fixed);
    Table->setMinimumHeight(120);
    lowerLayout->addWidget(Table);
    splitter->addWidget(Views);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({520, 200});
    layout->addWidget(splitter, 1);

    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The hat's list of negative estimates can be long: it wraps rather than
    // widening the window.
    LabelStatus->setWordWrap(true);
    layout->addWidget(LabelStatus);

    ExportMenu = new QMenu(this);
    ExportMenu->addAction(QStringLiteral("Table as the stability tool prints it..."), this, [this] {
        ExportTo(&TFormStability::ExportTable, QStringLiteral("Export the table"),
                 QStringLiteral("Text (*.txt)"));
    });
    ExportMenu->addAction(QStringLiteral("Table as CSV..."), this, [this] {
        ExportTo(&TFormStability::ExportCsv, QStringLiteral("Export the table as CSV"),
                 QStringLiteral("CSV (*.csv)"));
    });
    ExportMenu->addAction(QStringLiteral("Plot as PNG or SVG..."), this, [this] {
        ExportTo(&TFormStability::ExportPlot, QStringLiteral("Export the plot"),
                 QStringLiteral("PNG image (*.png);;SVG drawing (*.svg)"));
    });
    ExportMenu->addAction(QStringLiteral("Phase data of the table's channel..."), this, [this] {
        ExportTo(&TFormStability::ExportPhase, QStringLiteral("Export phase data"),
                 QStringLiteral("Phase data (*.txt);;All files (*)"));
    });
    ButtonExport->setMenu(ExportMenu);

    connect(ComboDeviation, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { Refresh(); });
    connect(ComboSource, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { SourceChosen(); });
    connect(ComboTableChannel, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { Refresh(); });
    connect(CheckSlopes, &QCheckBox::toggled, this, [this] { Refresh(); });
    connect(Views, &QTabWidget::currentChanged, this, [this] { Refresh(); });
    connect(PhaseNoise->CheckFit, &QCheckBox::toggled, this, [this] { Refresh(); });
    connect(ButtonReset, &QPushButton::clicked, this, [this] { ResetClick(); });
}

void TFormStability::ApplySettings(const TStabilitySettings& s)
{
    for (int i = 0; i < ComboDeviation->count(); ++i)
        if (TStabilitySettings::Offered[i] == s.Deviation)
            ComboDeviation->setCurrentIndex(i);
    ComboSource->setCurrentIndex(SourceIndex(s.Source));
    for (int c : s.Channels)
        CheckChannel[static_cast<size_t>(c)]->setChecked(true);
    move(s.Left, s.Top);
    resize(s.Width, s.Height);
}

void TFormStability::WriteSettings()
{
    TStabilitySettings s;
    s.Visible = isVisible();
    s.Deviation = Deviation();
    s.Source = Source();
    s.Channels = CheckedChannels();
    s.Top = y();
    s.Left = x();
    s.Width = width();
    s.Height = height();
    s.Write(settings_);
}

void TFormStability::SetLive(TLiveStability* live)
{
    live_ = live;
    shownSource_ = Source();
    if (live_)
        live_->SetSource(shownSource_);
    Refresh();
}

void TFormStability::SourceChosen()
{
    const TLiveSource chosen = Source();
    // No refresh while the question is open: the box shows the new source,
    // the live stability still runs the old one.
    const bool ticking = timer_.isActive();
    timer_.stop();
    const bool agreed = !live_ || chosen == shownSource_ || SourceSwitchAgreed(chosen);
    if (ticking)
        timer_.start();
    if (!agreed) {
        // The user keeps the run as it is: the box goes back, unheard.
        const QSignalBlocker block(ComboSource);
        ComboSource->setCurrentIndex(SourceIndex(shownSource_));
        return;
    }
    shownSource_ = chosen;
    // Only the shown source runs; the other one is recomputed from the
    // run's kept time errors.
    if (live_)
        live_->SetSource(chosen);
    Refresh();
}

bool TFormStability::SourceSwitchAgreed(TLiveSource to)
{
    const int64_t lost = live_->SourceSwitchLoss();
    const TLiveRunInfo run = live_->Run();
    const double lostSeconds = static_cast<double>(lost) * run.Tau0;
    if (lost <= 0 || lostSeconds <= AskBeforeLosingSeconds)
        return true;
    const double kept = static_cast<double>(std::min(run.Slots, TLiveStability::HistorySlots)) * run.Tau0;
    const QString name = ComboSource->itemText(SourceIndex(to));
    const QString question =
        QStringLiteral(
            "The run is %1 long, but only its last %2 of phase are kept to compute another source "
            "from.\n\nSwitch to \"%3\" from the last %2 only? The first %4 of the run are then lost "
            "for every source.")
            .arg(Span(static_cast<double>(run.Slots) * run.Tau0), Span(kept), name, Span(lostSeconds));
    return AskYesNo && AskYesNo(question);
}

TDeviation TFormStability::Deviation() const
{
    const int i = ComboDeviation->currentIndex();
    return i >= 0 && i < static_cast<int>(std::size(TStabilitySettings::Offered))
               ? TStabilitySettings::Offered[i]
               : TDeviation::Oadev;
}

TLiveSource TFormStability::Source() const
{
    const int i = ComboSource->currentIndex();
    return i >= 0 && i < static_cast<int>(std::size(SourceOrder)) ? SourceOrder[i]
                                                                  : TLiveSource::PhaseDifference;
}

std::vector<int> TFormStability::CheckedChannels() const
{
    std::vector<int> out;
    for (int k = 1; k <= Channels; ++k)
        if (CheckChannel[static_cast<size_t>(k)]->isChecked())
            out.push_back(k);
    return out;
}

int TFormStability::TableChannel() const
{
    return ComboTableChannel->currentData().toInt();
}

void TFormStability::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Logger.Log("FormStability.Show");
    timer_.start();
    Refresh();
}

void TFormStability::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

void TFormStability::ShowChannels(int reported)
{
    if (reported == reported_)
        return;
    reported_ = reported;
    // One box per channel the counter reports; the choice of the others is
    // kept for when they report again.
    for (int k = 1; k <= Channels; ++k)
        CheckChannel[static_cast<size_t>(k)]->setVisible(k <= reported);
    const int current = TableChannel();
    QSignalBlocker block(ComboTableChannel);
    ComboTableChannel->clear();
    for (int k = 1; k <= reported; ++k)
        ComboTableChannel->addItem(QStringLiteral("Ch %1").arg(k), k);
    int pick = ComboTableChannel->findData(current);
    if (pick < 0) {
        // The first channel on the plot (channel 1 is the reference of the
        // phase difference and has no table there).
        for (int k : CheckedChannels())
            if (pick < 0 && !(k == 1 && Source() == TLiveSource::PhaseDifference))
                pick = ComboTableChannel->findData(k);
    }
    ComboTableChannel->setCurrentIndex(pick >= 0 ? pick : 0);
}

void TFormStability::Refresh()
{
    if (!live_)
        return;
    const TLiveRunInfo run = live_->Run();
    ShowChannels(run.Channels);
    const TDeviation dev = Deviation();
    const TLiveSource src = Source();
    // Channel 1 is the reference of the phase difference: nothing to show.
    CheckChannel[1]->setEnabled(src != TLiveSource::PhaseDifference);

    std::vector<TSigmaTauTrace> traces;
    if (src == TLiveSource::CorneredHat) {
        RefreshPhaseNoise(run, src);
        const QString hatStatus = RefreshHat(run, dev, traces);
        TSigmaTauOptions options;
        options.Deviation = dev;
        options.NoiseGuides = CheckSlopes->isChecked();
        Plot->SetTraces(traces, options);
        traces_ = std::move(traces);
        FillTable(tableResult_);
        LabelStatus->setText(hatStatus);
        return;
    }
    RefreshPhaseNoise(run, src);
    tableNegative_.clear();
    const int tableChannel = TableChannel();
    bool tableTaken = false;
    for (int k : CheckedChannels()) {
        if (k > run.Channels || (src == TLiveSource::PhaseDifference && k == 1))
            continue;
        TSigmaTauTrace t;
        t.Name = QStringLiteral("Ch %1").arg(k);
        t.Colour = QColor(QRgb(ChannelColour[static_cast<size_t>(k)]));
        t.Result = live_->Snapshot(k, src, dev, ConfidenceFactor);
        if (k == tableChannel) {
            tableResult_ = t.Result;
            tableTaken = true;
        }
        traces.push_back(std::move(t));
    }
    if (!tableTaken && tableChannel > 0) {
        tableResult_ = live_->Snapshot(tableChannel, src, dev, ConfidenceFactor);
    } else if (!tableTaken) {
        tableResult_ = TStabilityResult();
        tableResult_.Deviation = dev;
        tableResult_.Tau0 = run.Tau0;
    }
    TSigmaTauOptions options;
    options.Deviation = dev;
    options.NoiseGuides = CheckSlopes->isChecked();
    Plot->SetTraces(traces, options);
    traces_ = std::move(traces);
    FillTable(tableResult_);

    LabelStatus->setText(RunStatus(run, tableChannel, src));
}

QString TFormStability::RunStatus(const TLiveRunInfo& run, int tableChannel, TLiveSource src) const
{
    if (!run.Running)
        return QStringLiteral("Waiting for reports (new run: %1)")
            .arg(QString::fromStdString(LiveRunReasonText(run.Reason)));
    const bool fresh = std::chrono::system_clock::now() - run.Start < NewRunAnnounced;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(run.Start.time_since_epoch()).count();
    QString status =
        QStringLiteral("%1 %2 (%3)   |   tau0 %4 s")
            .arg(fresh ? QStringLiteral("New run since") : QStringLiteral("Run since"),
                 QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 QString::fromStdString(LiveRunReasonText(run.Reason)), QString::number(run.Tau0, 'g', 6));
    if (run.Recomputing)
        status += QStringLiteral("   |   computing the %1 from the run's kept phase...").arg(SourceText(src));
    else if (tableChannel > 0)
        status += QStringLiteral("   |   Ch %1: %2 points, %3 gaps")
                      .arg(tableChannel)
                      .arg(live_->Points(tableChannel, src))
                      .arg(live_->Gaps(tableChannel, src));
    if (run.NotRecomputed > 0)
        status += QStringLiteral("   |   the first %1 gates no longer kept").arg(run.NotRecomputed);
    if (run.LostGates > 0)
        status += QStringLiteral("   |   %1 gates lost").arg(run.LostGates);
    return status;
}

void TFormStability::RefreshPhaseNoise(const TLiveRunInfo& run, TLiveSource src)
{
    std::vector<int> channels;
    for (int k : CheckedChannels())
        if (k <= run.Channels && !(src == TLiveSource::PhaseDifference && k == 1))
            channels.push_back(k);
    PhaseNoise->Refresh(*live_, channels, src, Views->currentWidget() == PhaseNoise);
}

QString TFormStability::RefreshHat(const TLiveRunInfo& run, TDeviation dev,
                                   std::vector<TSigmaTauTrace>& traces)
{
    std::vector<int> channels;
    for (int k : CheckedChannels())
        if (k <= run.Channels)
            channels.push_back(k);
    const TLiveHat hat = TLiveCorneredHat::FromLive(*live_, channels, dev, ConfidenceFactor);
    tableResult_ = TStabilityResult();
    tableResult_.Deviation = dev;
    tableResult_.Tau0 = run.Tau0;
    tableNegative_.clear();
    if (!hat.Why.empty())
        return QStringLiteral("N-cornered hat: nothing shown, %1").arg(QString::fromStdString(hat.Why));

    const int tableChannel = TableChannel();
    QStringList negatives;
    std::vector<TStabilityRow> negative;
    for (size_t i = 0; i < hat.Result.Sources.size(); ++i) {
        const THatSource& source = hat.Result.Sources[i];
        TSigmaTauTrace t = HatTrace(hat.Result, source, negative);
        // The time base comes first, then the channels as asked.
        const int k = i == 0 ? 0 : channels[i - 1];
        t.Name = QString::fromStdString(source.Name);
        t.Colour = QColor(QRgb(k == 0 ? TimeBaseColour : ChannelColour[static_cast<size_t>(k)]));
        if (!negative.empty()) {
            negatives << QStringLiteral("%1 at \u03c4 = %2").arg(t.Name, TauList(negative));
            t.Name += QStringLiteral(" \u25bd");
        }
        if (k > 0 && k == tableChannel) {
            tableResult_ = t.Result;
            tableNegative_ = negative;
        }
        traces.push_back(std::move(t));
    }
    QString status = QStringLiteral("N-cornered hat of %1 sources (the time base and %2 channels) over the "
                                    "last %3 points, %4 gaps   |   tau0 %5 s")
                         .arg(hat.Result.Sources.size())
                         .arg(channels.size())
                         .arg(hat.Result.Points)
                         .arg(hat.Result.Gaps)
                         .arg(QString::number(run.Tau0, 'g', 6));
    if (negatives.isEmpty())
        status += QStringLiteral("   |   no negative estimate");
    else
        status += QStringLiteral("\nNegative estimate (\u25bd: upper limit only) of ") +
                  negatives.join(QStringLiteral("; "));
    return status;
}

void TFormStability::FillTable(const TStabilityResult& r)
{
    // The hat's negative estimates are rows of their own, without a sigma.
    std::vector<TStabilityRow> rows = r.Rows;
    for (const TStabilityRow& row : tableNegative_) {
        rows.insert(
            std::find_if(rows.begin(), rows.end(), [&](const TStabilityRow& x) { return x.Tau > row.Tau; }),
            row);
    }
    Table->setRowCount(static_cast<int>(rows.size()));
    // The channel's statistics, as the exports carry them, on the table itself.
    Table->setToolTip(QString::fromStdString(StatsBlock("")).trimmed());
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const TStabilityRow& row = rows[static_cast<size_t>(i)];
        const bool negative = !row.Sigma;
        const QString cells[7] = {
            QString::number(row.Af),
            QString::fromStdString(TStabilityExport::Tau(row.Tau)),
            QString::number(row.N),
            row.Alpha ? QString::number(*row.Alpha) : QStringLiteral("-"),
            QString::fromStdString(TStabilityExport::Sigma(row.Min)),
            negative ? QStringLiteral("negative")
                     : QString::fromStdString(TStabilityExport::Sigma(row.Sigma)),
            QString::fromStdString(TStabilityExport::Sigma(row.Max)),
        };
        for (int c = 0; c < 7; ++c) {
            QTableWidgetItem* item = Table->item(i, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                Table->setItem(i, c, item);
            }
            item->setText(cells[c]);
        }
    }
}

void TFormStability::ResetClick()
{
    if (live_)
        live_->Restart(TLiveRunReason::Reset);
    Refresh();
}

QString TFormStability::Heading() const
{
    QString heading =
        QStringLiteral("ZVAM live stability, channel %1, %2").arg(TableChannel()).arg(SourceText(Source()));
    // The table holds only the hat's positive estimates; the others are named.
    if (!tableNegative_.empty())
        heading += QStringLiteral("; negative estimate, no sigma, at tau = %1").arg(TauList(tableNegative_));
    return heading;
}

void TFormStability::ExportTo(QString (TFormStability::*exporter)(const QString&), const QString& caption,
                              const QString& filter)
{
    const QString name = AskFileName ? AskFileName(caption, filter) : QString();
    if (name.isEmpty())
        return;
    // A switch of the source being computed: the export waits for its series.
    if (live_)
        live_->WaitForRecompute();
    const QString error = (this->*exporter)(name);
    if (!error.isEmpty())
        TUiFeedback::ErrorBox(this, error);
}

std::string TFormStability::StatsBlock(const std::string& Prefix) const
{
    // zvam_stability's --stats block for the table's channel, from the phase
    // the run still keeps (its last HistorySlots gates).
    const int k = TableChannel();
    if (!live_ || k <= 0 || Source() == TLiveSource::CorneredHat)
        return {};
    int64_t dropped = 0;
    TSeriesData series;
    series.Values = live_->History(k, Source(), dropped);
    series.Tau0 = live_->Run().Tau0;
    if (series.Values.size() < 2 || !(series.Tau0 > 0.0))
        return {};
    try {
        const TDataSummary summary = PrepareSeries(series, {});
        std::string block = FormatDataSummaryText(summary, Prefix);
        if (dropped > 0)
            block += Prefix + "(of the last " + std::to_string(series.Values.size()) +
                     " gates; the run's first " + std::to_string(dropped) + " are no longer kept)\n";
        return block;
    } catch (const std::exception&) {
        return {}; // a kept window of only missing points has no statistics
    }
}

QString TFormStability::ExportTable(const QString& fileName)
{
    Refresh();
    const std::string stats = StatsBlock("");
    return WriteFile(fileName,
                     (stats.empty() ? std::string() : stats + "\n") +
                         TStabilityExport::Table(tableResult_, ConfidenceFactor, Heading().toStdString()));
}

QString TFormStability::ExportCsv(const QString& fileName)
{
    Refresh();
    // The hat's negative estimates as rows with an empty sigma.
    TStabilityResult r = tableResult_;
    for (const TStabilityRow& row : tableNegative_) {
        r.Rows.insert(std::find_if(r.Rows.begin(), r.Rows.end(),
                                   [&](const TStabilityRow& x) { return x.Tau > row.Tau; }),
                      row);
    }
    return WriteFile(fileName, StatsBlock("# ") + TStabilityExport::Csv(r));
}

QString TFormStability::ExportPlot(const QString& fileName)
{
    // The snapshot on screen, drawn by the renderer the stability tool uses.
    Refresh();
    TSigmaTauOptions options;
    options.Deviation = Deviation();
    options.NoiseGuides = CheckSlopes->isChecked();
    return RenderSigmaTauPlot(fileName, traces_, options, std::max(640, Plot->width()),
                              std::max(480, Plot->height()));
}

QString TFormStability::ExportPhase(const QString& fileName)
{
    const int k = TableChannel();
    if (!live_ || k <= 0)
        return QStringLiteral("no channel chosen for the phase data");
    int64_t dropped = 0;
    const std::vector<double> x = live_->History(k, Source(), dropped);
    if (x.empty())
        return QStringLiteral("channel %1 has no phase data in this run yet").arg(k);
    const TLiveRunInfo run = live_->Run();
    std::vector<std::string> comments = {
        Heading().toStdString(),
        "time error in seconds, one value per gate, nan for a gap; tau0 " +
            QString::number(run.Tau0, 'g', 17).toStdString() + " s",
    };
    if (dropped > 0)
        comments.push_back("the run's first " + std::to_string(dropped) + " values are no longer kept");
    return WriteFile(fileName, TStabilityExport::PhaseFile(x, comments));
}
