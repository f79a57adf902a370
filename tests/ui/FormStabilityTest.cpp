#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <qcustomplot.h>

#include "analysis/LiveStability.h"
#include "base/ProgramValues.h"
#include "base/ZV_Settings.h"
#include "analysis/ui/SpectrumPlot.h"
#include "display/ui/FormStability.h"
#include "display/ui/PhaseNoiseView.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/WindowShots.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

// Phase reports at a 1 ms gate: channel k at 10 MHz + k Hz with a small
// deterministic white phase noise, fed straight into the live stability.
// The first report follows the last one fed by gatesBefore gates (more than
// one: reports were lost, as the data object would tell).
void Feed(TLiveStability& live, int channels, int64_t from, int64_t count, int64_t gatesBefore = 1)
{
    TZVM_ReportValues v;
    v.Mode = 0;
    v.IntervalMs = 1;
    v.Channels = channels;
    for (int64_t n = from; n < from + count; ++n) {
        const int64_t gates = n == from ? gatesBefore : 1;
        v.Break = gates == 1 ? TQZ_Break::None : TQZ_Break::Overflow;
        for (int k = 1; k <= channels; ++k) {
            const int64_t periods = n * (10000 + k); // 1 ms at 10 MHz + k kHz
            const double noise = 1e-4 * static_cast<double>((n * 7919 + k * 104729) % 1000) / 1000.0;
            v.Ch[static_cast<size_t>(k)].Phase = {periods, 0.25 + noise};
            v.Ch[static_cast<size_t>(k)].FrequValid = n > 0;
            v.Ch[static_cast<size_t>(k)].Line = {gates, v.Break};
        }
        live.ReportStored(v);
    }
    live.Idle(true); // as at the end of acquisition: the last batch reaches the series
}

// As Feed, but with white phase noise of Amplitude[k] periods per channel,
// independent between channels (the cornered hat takes a shared part for
// the time base's); the time base itself is noiseless.
void FeedIndependent(TLiveStability& live, const std::vector<double>& amplitude, int64_t count)
{
    TZVM_ReportValues v;
    v.Mode = 0;
    v.IntervalMs = 1;
    v.Channels = static_cast<int>(amplitude.size()) - 1;
    for (int64_t n = 0; n < count; ++n) {
        for (int k = 1; k <= v.Channels; ++k) {
            uint64_t z = static_cast<uint64_t>(n) * 32 + static_cast<uint64_t>(k) + 0x9E3779B97F4A7C15ULL;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            z ^= z >> 31;
            const double u = static_cast<double>(z >> 11) * 0x1.0p-53 - 0.5;
            v.Ch[static_cast<size_t>(k)].Phase = {n * (10000 + k),
                                                  0.5 + amplitude[static_cast<size_t>(k)] * u};
            v.Ch[static_cast<size_t>(k)].FrequValid = n > 0;
        }
        live.ReportStored(v);
    }
    live.Idle(true); // as at the end of acquisition: the last batch reaches the series
}

class FormStabilityTest : public ::testing::Test {
protected:
    void SetUp() override { settings_.LoadFromFile(dir_.File("zvam.ini")); }
    zvtest::TempDir dir_;
    TZVSettings settings_;
    TLiveStability live_;
};

TEST_F(FormStabilityTest, StoredChoicesAreRestoredAndWrittenBack)
{
    settings_.WriteString("Stab_Deviation", "mdev");
    settings_.WriteString("Stab_Source", "Phase");
    settings_.WriteString("Stab_Channels", "5, 3,x,30,3");
    settings_.WriteBool("Stab_Visible", true);
    settings_.WriteInteger("Stab_Top", 40);
    settings_.WriteInteger("Stab_Left", 50);
    settings_.WriteInteger("Stab_Width", 700);
    settings_.WriteString("Stab_Height", "not a number");
    TFormStability form(settings_);
    EXPECT_TRUE(form.ShownAtLastClose());
    EXPECT_EQ(form.Deviation(), TDeviation::Mdev);
    EXPECT_EQ(form.Source(), TLiveSource::Phase);
    EXPECT_EQ(form.CheckedChannels(), (std::vector<int>{3, 5}));
    EXPECT_EQ(form.width(), 700);
    EXPECT_EQ(form.height(), 720); // the damaged value gives way to the default

    form.ComboDeviation->setCurrentIndex(2); // TDEV
    form.ComboSource->setCurrentIndex(0);
    form.CheckChannel[7]->setChecked(true);
    form.WriteSettings(); // not shown: closed at the end
    EXPECT_EQ(settings_.ReadString("Stab_Deviation", ""), "tdev");
    EXPECT_EQ(settings_.ReadString("Stab_Source", ""), "PhDff");
    EXPECT_EQ(settings_.ReadString("Stab_Channels", ""), "3,5,7");
    EXPECT_FALSE(settings_.ReadBool("Stab_Visible", true));
    EXPECT_EQ(settings_.ReadInteger("Stab_Height", 0), 720);
}

TEST_F(FormStabilityTest, OffersHdevFromTheLiveSums)
{
    TFormStability form(settings_);
    form.SetLive(&live_);
    form.show();
    for (int k = 1; k <= 24; ++k)
        form.CheckChannel[static_cast<size_t>(k)]->setChecked(k == 2);
    Feed(live_, 4, 0, 3000);
    form.ComboDeviation->setCurrentIndex(4);
    form.Refresh();
    EXPECT_EQ(form.ComboDeviation->currentText(), "HDEV");
    EXPECT_EQ(form.Deviation(), TDeviation::Hdev);
    form.ComboTableChannel->setCurrentIndex(form.ComboTableChannel->findData(2));
    const TStabilityResult r = live_.Snapshot(2, TLiveSource::PhaseDifference, TDeviation::Hdev, 0.683);
    ASSERT_GT(r.Rows.size(), 3u);
    ASSERT_EQ(form.Table->rowCount(), static_cast<int>(r.Rows.size()));
    // Non-overlapping: one term per m points, (N - 1) / m - 2 of them.
    EXPECT_EQ(r.Rows[3].Af, 8);
    EXPECT_EQ(r.Rows[3].N, 2998 / 8 - 2);
    EXPECT_EQ(form.Table->item(3, 2)->text(), QString::number(r.Rows[3].N));
    form.WriteSettings();
    EXPECT_EQ(settings_.ReadString("Stab_Deviation", ""), "hdev");
}

TEST_F(FormStabilityTest, PlotsTheCheckedReportedChannelsInTheirColoursWithTheTable)
{
    TFormStability form(settings_);
    form.SetLive(&live_);
    form.show();
    for (int k = 1; k <= 24; ++k)
        form.CheckChannel[static_cast<size_t>(k)]->setChecked(k == 1 || k == 2 || k == 4 || k == 9);
    Feed(live_, 4, 0, 3000);
    form.Refresh();

    // Boxes only for the four channels the counter reports.
    EXPECT_TRUE(form.CheckChannel[4]->isVisible());
    EXPECT_FALSE(form.CheckChannel[5]->isVisible());
    // Phase difference: channel 1 is the reference; channel 9 is not reported.
    ASSERT_EQ(form.Plot->TraceCount(), 2);
    EXPECT_EQ(form.Plot->Graph(0)->name(), "Ch 2");
    EXPECT_EQ(form.Plot->Graph(1)->name(), "Ch 4");
    EXPECT_EQ(form.Plot->Graph(1)->pen().color(), QColor(QRgb(ChannelColour[4])));
    EXPECT_GT(form.Plot->Graph(0)->dataCount(), 5);
    EXPECT_FALSE(form.CheckChannel[1]->isEnabled());

    // The table shows the chosen channel's rows as the snapshot has them.
    form.ComboTableChannel->setCurrentIndex(form.ComboTableChannel->findData(4));
    const TStabilityResult r = live_.Snapshot(4, TLiveSource::PhaseDifference, TDeviation::Oadev, 0.683);
    ASSERT_EQ(form.Table->rowCount(), static_cast<int>(r.Rows.size()));
    ASSERT_GT(r.Rows.size(), 3u);
    EXPECT_EQ(form.Table->item(2, 0)->text(), QString::number(r.Rows[2].Af));
    EXPECT_EQ(form.Table->item(2, 2)->text(), QString::number(r.Rows[2].N));
    char buf[32];
    const auto end =
        std::to_chars(buf, buf + sizeof buf, r.Rows[2].Sigma.value(), std::chars_format::scientific, 4).ptr;
    EXPECT_EQ(form.Table->item(2, 5)->text(), QString::fromLatin1(buf, static_cast<int>(end - buf)));
    const QString status = form.LabelStatus->text();
    EXPECT_TRUE(status.contains("acquisition started")) << status.toStdString();
    EXPECT_TRUE(status.contains("tau0 0.001 s")) << status.toStdString();
    EXPECT_TRUE(status.contains("Ch 4: 2999 points, 0 gaps")) << status.toStdString();

    // The time-base source brings channel 1 in, recomputed for the whole
    // run (no question: all of it is kept); TDEV is labelled in seconds.
    int questions = 0;
    form.AskYesNo = [&](const QString&) { return ++questions, false; };
    form.ComboSource->setCurrentIndex(1);
    EXPECT_EQ(live_.Source(), TLiveSource::Phase);
    live_.WaitForRecompute();
    Feed(live_, 4, 3000, 1000);
    form.Refresh();
    EXPECT_TRUE(form.LabelStatus->text().contains("acquisition started"))
        << form.LabelStatus->text().toStdString();
    EXPECT_TRUE(form.LabelStatus->text().contains("Ch 4: 3999 points, 0 gaps"))
        << form.LabelStatus->text().toStdString();
    EXPECT_EQ(questions, 0);
    const auto start = live_.Run().Start;
    form.ComboDeviation->setCurrentIndex(2);
    EXPECT_EQ(live_.Run().Start, start); // another deviation keeps the run too
    EXPECT_EQ(live_.Points(4, TLiveSource::Phase), 3999);
    EXPECT_EQ(form.Plot->TraceCount(), 3);
    EXPECT_GT(form.Plot->Graph(0)->dataCount(), 5);
    EXPECT_TRUE(form.Plot->Plot()->yAxis->label().contains("(s)"));

    // Reset: a new run from now, and the window says so.
    QTest::mouseClick(form.ButtonReset, Qt::LeftButton);
    EXPECT_TRUE(form.LabelStatus->text().contains("reset")) << form.LabelStatus->text().toStdString();
    EXPECT_EQ(form.Plot->Graph(0)->dataCount(), 0);
    EXPECT_EQ(form.Table->rowCount(), 0);
}

TEST_F(FormStabilityTest, CorneredHatShowsEachOscillatorAndTheTimeBaseAndMarksNegativeEstimates)
{
    TFormStability form(settings_);
    form.SetLive(&live_);
    form.show();
    for (int k = 1; k <= 24; ++k)
        form.CheckChannel[static_cast<size_t>(k)]->setChecked(k == 2);
    form.ComboSource->setCurrentIndex(2);
    EXPECT_EQ(live_.Source(), TLiveSource::CorneredHat);
    FeedIndependent(live_, {0.0, 1e-4, 2e-4, 3e-4, 4e-4}, 5000);

    // Two sources (channel 2 and the time base) are too few: the window says so.
    form.Refresh();
    EXPECT_EQ(form.Plot->TraceCount(), 0);
    EXPECT_TRUE(form.LabelStatus->text().contains("at least three sources"))
        << form.LabelStatus->text().toStdString();

    form.CheckChannel[3]->setChecked(true);
    form.CheckChannel[4]->setChecked(true);
    form.Refresh();
    ASSERT_EQ(form.Plot->TraceCount(), 4);
    EXPECT_TRUE(form.Plot->Graph(0)->name().startsWith("Time base"));
    EXPECT_TRUE(form.Plot->Graph(1)->name().startsWith("Ch 2"));
    EXPECT_TRUE(form.Plot->Graph(3)->name().startsWith("Ch 4"));
    EXPECT_EQ(form.Plot->Graph(3)->pen().color(), QColor(QRgb(ChannelColour[4])));
    for (int i = 1; i < 4; ++i)
        EXPECT_GT(form.Plot->Graph(i)->dataCount(), 5) << i;

    // The noiseless time base comes out negative at some taus: those are
    // drawn only as upper limits, named in the legend and the status line,
    // and never as points of the curve.
    QCPGraph* bounds = form.Plot->Bounds(0);
    ASSERT_NE(bounds, nullptr);
    EXPECT_GT(bounds->dataCount(), 0);
    EXPECT_TRUE(form.Plot->Graph(0)->name().endsWith(QChar(0x25bd)));
    const QString status = form.LabelStatus->text();
    EXPECT_TRUE(status.contains(QString::fromUtf8("Negative estimate")) &&
                status.contains(QString::fromUtf8("Time base at \u03c4 = ")))
        << status.toStdString();
    // The curve lifts its pen where an estimate was left out (a point without value).
    int points = 0, lifts = 0;
    for (int i = 0; i < form.Plot->Graph(0)->dataCount(); ++i)
        ++(std::isnan(form.Plot->Graph(0)->data()->at(i)->value) ? lifts : points);
    EXPECT_GT(lifts, 0);
    EXPECT_LE(lifts, bounds->dataCount());
    EXPECT_LE(points + bounds->dataCount(), form.Plot->Graph(1)->dataCount() - 1);
    EXPECT_TRUE(status.contains("0 gaps")) << status.toStdString();

    // Stored as its own key; an unknown stored value falls back to the default.
    form.WriteSettings();
    EXPECT_EQ(settings_.ReadString("Stab_Source", ""), "Hat");
    EXPECT_EQ(TFormStability(settings_).Source(), TLiveSource::CorneredHat);
    settings_.WriteString("Stab_Source", "Hats");
    EXPECT_EQ(TFormStability(settings_).Source(), TLiveSource::PhaseDifference);
}

TEST_F(FormStabilityTest, ExportsTableCsvPlotAndPhaseData)
{
    TFormStability form(settings_);
    form.SetLive(&live_);
    form.CheckChannel[3]->setChecked(true);
    Feed(live_, 3, 0, 600);
    Feed(live_, 3, 610, 100, 11); // ten reports lost: a gap
    form.Refresh();
    form.ComboTableChannel->setCurrentIndex(form.ComboTableChannel->findData(3));

    const QString table = QString::fromStdString(dir_.File("table.txt"));
    EXPECT_EQ(form.ExportTable(table), "");
    const std::string t = zvtest::ReadFile(table.toStdString());
    EXPECT_NE(t.find("AF         Tau          #  Alpha   Min Sigma       Sigma   Max Sigma"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("channel 3"), std::string::npos);
    // The channel's statistics as zvam_stability --stats prints them, first.
    EXPECT_EQ(t.rfind("Data: points 1 to ", 0), 0u) << t;
    EXPECT_NE(t.find(" points, 1 gap\nFrequency: mean "), std::string::npos) << t;
    EXPECT_TRUE(form.Table->toolTip().startsWith("Data: points 1 to "))
        << form.Table->toolTip().toStdString();

    const QString csv = QString::fromStdString(dir_.File("table.csv"));
    EXPECT_EQ(form.ExportCsv(csv), "");
    const std::string c = zvtest::ReadFile(csv.toStdString());
    EXPECT_EQ(c.rfind("# Data: points 1 to ", 0), 0u) << c;
    EXPECT_NE(c.find("\ndeviation,af,tau,n,alpha,min,sigma,max\noadev,1,"), std::string::npos) << c;

    // Phase data: one value per gate, "nan" in the gap, every digit kept.
    const QString phase = QString::fromStdString(dir_.File("phase.txt"));
    EXPECT_EQ(form.ExportPhase(phase), "");
    int64_t dropped = 0;
    const std::vector<double> x = live_.History(3, TLiveSource::PhaseDifference, dropped);
    std::vector<double> read;
    int nans = 0;
    const std::string p = zvtest::ReadFile(phase.toStdString());
    size_t pos = 0;
    while (pos < p.size()) {
        const size_t nl = p.find('\n', pos);
        const std::string line = p.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line == "nan") {
            ++nans;
            read.push_back(NAN);
            continue;
        }
        double v = 0;
        std::from_chars(line.data(), line.data() + line.size(), v);
        read.push_back(v);
    }
    ASSERT_EQ(read.size(), x.size());
    EXPECT_EQ(nans, 10);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_TRUE(std::isnan(x[i]) ? std::isnan(read[i]) : read[i] == x[i]) << i;

    for (const char* name : {"plot.png", "plot.svg"}) {
        const QString file = QString::fromStdString(dir_.File(name));
        EXPECT_EQ(form.ExportPlot(file), "") << name;
        EXPECT_GT(zvtest::ReadFile(file.toStdString()).size(), 1000u) << name;
    }
    EXPECT_NE(form.ExportTable(QString::fromStdString(dir_.File("no/such/dir/t.txt"))), "");
}

// A switch that cannot recompute more than a minute of the run (older than
// the kept phase) is asked first; No keeps the source and the run as they are.
TEST_F(FormStabilityTest, ASwitchThatWouldLoseMoreThanAMinuteIsAskedFirst)
{
    TFormStability form(settings_);
    form.SetLive(&live_);
    ASSERT_EQ(form.Source(), TLiveSource::PhaseDifference);
    std::vector<QString> questions;
    bool answer = false;
    form.AskYesNo = [&](const QString& q) {
        questions.push_back(q);
        return answer;
    };
    struct TCase {
        int64_t Beyond; // 1 ms gates fed beyond the kept ones
        bool Asked;
    };
    // 60 s are lost with 60,001 gates beyond (the first gate is the reference).
    for (const TCase& c : {TCase{60001, false}, TCase{70001, true}}) {
        live_.Restart(TLiveRunReason::Reset);
        Feed(live_, 3, 0, TLiveStability::HistorySlots + c.Beyond);
        questions.clear();
        answer = false;
        form.ComboSource->setCurrentIndex(1);
        ASSERT_EQ(questions.size(), c.Asked ? 1u : 0u) << c.Beyond;
        if (c.Asked) {
            EXPECT_TRUE(questions[0].contains("The first 70 s of the run are then lost"))
                << questions[0].toStdString();
            EXPECT_TRUE(questions[0].contains("\"Phase against time base\"")) << questions[0].toStdString();
            // No: the source and the run stay, the box shows the source in use.
            EXPECT_EQ(form.Source(), TLiveSource::PhaseDifference);
            EXPECT_EQ(live_.Source(), TLiveSource::PhaseDifference);
            EXPECT_EQ(live_.Points(2, TLiveSource::PhaseDifference),
                      TLiveStability::HistorySlots + c.Beyond - 1);
            answer = true;
            form.ComboSource->setCurrentIndex(1);
            EXPECT_EQ(questions.size(), 2u);
        }
        EXPECT_EQ(live_.Source(), TLiveSource::Phase);
        live_.WaitForRecompute();
        form.Refresh();
        EXPECT_EQ(live_.Points(2, TLiveSource::Phase), TLiveStability::HistorySlots);
        const QString status = form.LabelStatus->text();
        EXPECT_TRUE(status.contains(QStringLiteral("the first %1 gates no longer kept").arg(c.Beyond)))
            << status.toStdString();
        // Back to the difference: nothing more is lost, nothing asked.
        questions.clear();
        form.ComboSource->setCurrentIndex(0);
        EXPECT_TRUE(questions.empty());
        live_.WaitForRecompute();
    }
}

TEST_F(FormStabilityTest, TwentyFourChannelsFitTheWindow)
{
    TFormStability form(settings_);
    form.SetLive(&live_);
    for (int k = 1; k <= 24; ++k)
        form.CheckChannel[static_cast<size_t>(k)]->setChecked(true);
    Feed(live_, 24, 0, 2000);
    form.show();
    form.Refresh();
    QTest::qWait(50);
    EXPECT_EQ(form.Plot->TraceCount(), 23);
    EXPECT_EQ(form.TableChannel(), 2); // the first channel on the plot
    zvtest::CheckAndShoot(form, "stability.png");
}

TEST_F(FormStabilityTest, PhaseNoiseTabShowsLfOfTheCheckedChannelsWithTheFit)
{
    TFormStability form(settings_);
    form.SetLive(&live_);
    for (int k = 1; k <= 24; ++k)
        form.CheckChannel[static_cast<size_t>(k)]->setChecked(k <= 3);
    form.show();
    form.Views->setCurrentWidget(form.PhaseNoise);
    // Segments of 16384 points at 1 ms: three whole ones in 40 s.
    for (int64_t second = 0; second < 40; ++second) {
        Feed(live_, 3, second * 1000, 1000);
        form.Refresh();
    }
    TSpectrumPlot* plot = form.PhaseNoise->Plot;
    // Phase difference: channels 2 and 3 against channel 1, L(f) at each
    // channel's nominal frequency.
    ASSERT_EQ(form.PhaseNoise->Traces().size(), 2u);
    EXPECT_EQ(plot->Graph(0)->name(), "Ch 2");
    EXPECT_EQ(plot->Graph(1)->pen().color(), QColor(QRgb(ChannelColour[3])));
    EXPECT_GT(plot->Graph(0)->dataCount(), 20);
    EXPECT_TRUE(plot->ShowsPhaseNoise());
    EXPECT_TRUE(plot->Plot()->yAxis->label().contains("dBc/Hz"));
    EXPECT_EQ(form.PhaseNoise->Spectra().Averages(2), 3);
    EXPECT_TRUE(form.PhaseNoise->LabelStatus->text().contains("Segments of 16384 points, 3 averaged"))
        << form.PhaseNoise->LabelStatus->text().toStdString();
    EXPECT_FALSE(plot->FitGraph(0)->visible());

    // The fit on request, dashed in the channel's colour.
    form.PhaseNoise->CheckFit->setChecked(true);
    EXPECT_TRUE(plot->FitGraph(0)->visible());
    EXPECT_EQ(plot->FitGraph(0)->dataCount(), plot->Graph(0)->dataCount());
    EXPECT_EQ(plot->FitGraph(0)->pen().style(), Qt::DashLine);
    EXPECT_TRUE(form.PhaseNoise->LabelStatus->text().contains("Ch 2: h"))
        << form.PhaseNoise->LabelStatus->text().toStdString();
    QTest::qWait(50);
    zvtest::CheckAndShoot(form, "stability-phase-noise.png");
}

} // namespace
