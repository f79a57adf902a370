#include "shell/ui/MainDisplay.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "display/ui/GraphView.h"
#include "widgets/KeyFilterEdit.h"
#include "base/ProgramValues.h"
#include "measurement/ZVM_DataManagement.h"
#include "shell/ui/AuxWindows.h"
#include "shell/ui/DropDownCombo.h"
#include "shell/ui/MainContext.h"

namespace {
QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

TMainDisplay::TMainDisplay()
{
    AnzeigeTimer.setInterval(100);
    view_ = new TGraphView(Graph); // owned by the display panel once placed
}

TMainDisplay::~TMainDisplay() = default;

QWidget* TMainDisplay::GraphWidget()
{
    return view_;
}

void TMainDisplay::Attach(TMainContext& context, std::function<bool()> takeNewData,
                          std::function<std::string&()> statusLine,
                          std::function<const std::string&()> secondsLine, std::function<int()> fdiCardCount)
{
    context_ = &context;
    takeNewData_ = std::move(takeNewData);
    statusLine_ = std::move(statusLine);
    secondsLine_ = std::move(secondsLine);
    fdiCardCount_ = std::move(fdiCardCount);
    data_ = std::make_unique<TZVM_DisplayData>(*context.Data);
    update_ = std::make_unique<TDisplayUpdate>(*data_, Graph);
    update_->UpdateLEDs = [this](int card, int column) {
        if (context_->Windows && context_->Windows->HasFDIWindow())
            context_->Windows->UpdateLEDs(card, column);
    };
    QObject::connect(&AnzeigeTimer, &QTimer::timeout, view_, [this] { AnzeigeTimerTimer(); });
    UpdateUnitLabels();
}

TGraphQuantity TMainDisplay::Quantity() const
{
    return context_->Controls.GraphQuantity();
}

void TMainDisplay::UpdateUnitLabels()
{
    if (context_)
        Graph.SetUnitLabels(GraphUnitLabels(Quantity(), GraphScale, ProgramValues.NumberFormat));
}

void TMainDisplay::SetTimerEnabled(bool on)
{
    if (on) {
        AnzeigeTimer.start();
    } else {
        AnzeigeTimer.stop();
        if (context_ && context_->Data)
            context_->Data->FlushLogs();
    }
}

void TMainDisplay::ClearPersist()
{
    if (update_)
        update_->ClearPersist();
}

void TMainDisplay::ShowTextTable()
{
    if (update_)
        context_->Controls.LabelText->setText(Latin1(update_->TextTable()));
}

void TMainDisplay::RestartGraph()
{
    if (update_)
        update_->Restart();
}

TDisplayTick TMainDisplay::MakeTick() const
{
    const TMainControls& c = context_->Controls;
    TDisplayTick tick;
    tick.GraphShown = !c.Image1->isHidden();
    tick.TextShown = !c.LabelText->isHidden();
    tick.ChannelsEntry = c.ComboChannels->currentIndex();
    tick.Persist = c.ChkPersist->isChecked();
    tick.Quantity = Quantity();
    tick.GraphScale = GraphScale;
    tick.AutoScale = c.ChkAutoScale->isChecked();
    tick.RemoveOffset = c.ChkRemoveOffset->isChecked();
    return tick;
}

void TMainDisplay::FollowShownScale()
{
    if (update_->ShownScale() == GraphScale || !GraphScaleValid(update_->ShownScale()))
        return;
    GraphScale = update_->ShownScale();
    TKeyFilterEdit* edit = context_->Controls.EditPsPerDiv;
    edit->setText(QString::fromStdString(GraphScaleText(GraphScale, 2, ProgramValues.NumberFormat)));
    edit->setCursorPosition(0); // a wide scale shows its leading digits
    edit->SetEdited(false);
}

void TMainDisplay::Redraw()
{
    if (!update_)
        return;
    update_->Redraw(MakeTick());
    FollowShownScale();
    view_->ShowChanged();
}

void TMainDisplay::AnzeigeTimerTimer()
{
    if (!update_)
        return;
    const TMainControls& c = context_->Controls;
    TDisplayTick tick = MakeTick();
    tick.FDICardCount = fdiCardCount_ ? fdiCardCount_() : 0;
    tick.ReportArrived = takeNewData_ && takeNewData_();

    const TDisplayTexts texts = update_->Tick(statusLine_(), secondsLine_(), tick);
    if (tick.TextShown)
        c.LabelText->setText(Latin1(texts.LabelText));
    c.LabelString->setText(Latin1(texts.LabelString));
    c.ProgressIndicator->setText(Latin1(texts.ProgressIndicator));
    if (tick.GraphShown) {
        FollowShownScale();
        view_->ShowChanged();
    }
}
