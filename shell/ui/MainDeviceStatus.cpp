#include "shell/ui/MainDeviceStatus.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QStandardItemModel>

#include "measurement/QZ_Header.h"
#include "device/QZ_Commands.h"
#include "measurement/ZVM_DataManagement.h"
#include "base/ProgramValues.h"
#include "shell/ui/AuxWindows.h"
#include "shell/ui/DropDownCombo.h"
#include "shell/ui/MainContext.h"
#include "shell/ui/MainMessages.h"
#include "shell/ui/ReportThreadLink.h"

namespace {

std::string Latin1(const QString& text)
{
    return text.toLatin1().toStdString();
}

void SelectQuietly(QComboBox* box, int entry)
{
    // Selecting from program code never sends a command: commands follow
    // the user's activation of an entry only.
    if (entry >= 0 && entry < box->count() && box->currentIndex() != entry)
        box->setCurrentIndex(entry);
}

} // namespace

TMainDeviceStatus::TMainDeviceStatus(TMainContext& context, TReportThreadLink& link)
    : ctx_(context), link_(link)
{
}

TMainDeviceStatus::~TMainDeviceStatus() = default;

TQZ_HeaderFields TMainDeviceStatus::DecodeHeader(uint16_t headerWord)
{
    if (!DeviceHeader)
        DeviceHeader = std::make_unique<TQZHeader>(headerWord);
    else
        DeviceHeader->SetHeader(headerWord);
    const TQZHeader& h = *DeviceHeader;
    return {h.HeaderWord, h.ModeValid, h.GateValid, h.IntervalIndex, h.IntervalMs, h.Mode, h.Scrambler};
}

void TMainDeviceStatus::SelectInterval(int entry)
{
    SelectQuietly(ctx_.Controls.ComboInterval, entry);
}

std::string TMainDeviceStatus::IntervalText()
{
    return Latin1(ctx_.Controls.ComboInterval->currentText());
}

void TMainDeviceStatus::SelectMode(int entry)
{
    SelectQuietly(ctx_.Controls.ComboMode, entry);
}

int TMainDeviceStatus::SelectedMode()
{
    return ctx_.Controls.ComboMode->currentIndex();
}

std::string TMainDeviceStatus::ModeText()
{
    return Latin1(ctx_.Controls.ComboMode->currentText());
}

int TMainDeviceStatus::ScramblerFixedIndex() const
{
    return ctx_.Controls.ComboScrambler->findText(
        QString::fromLatin1(TQZ_Commands::ScramblerFixedItem.data()));
}

bool TMainDeviceStatus::ScramblerHasFixed()
{
    return ScramblerFixedIndex() >= 0;
}

void TMainDeviceStatus::AddScramblerFixed()
{
    TDropDownCombo* box = ctx_.Controls.ComboScrambler;
    box->addItem(QString::fromLatin1(TQZ_Commands::ScramblerFixedItem.data()));
    // Shown, greyed in the list, and skipped by the keyboard and the wheel.
    if (auto* model = qobject_cast<QStandardItemModel*>(box->model()))
        if (QStandardItem* item = model->item(box->count() - 1))
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
}

void TMainDeviceStatus::RemoveScramblerFixed()
{
    const int fixed = ScramblerFixedIndex();
    if (fixed >= 0)
        ctx_.Controls.ComboScrambler->removeItem(fixed);
}

void TMainDeviceStatus::SelectScrambler(int entry)
{
    SelectQuietly(ctx_.Controls.ComboScrambler, entry);
}

int TMainDeviceStatus::SelectedScrambler()
{
    return ctx_.Controls.ComboScrambler->currentIndex();
}

std::string TMainDeviceStatus::ScramblerText()
{
    return Latin1(ctx_.Controls.ComboScrambler->currentText());
}

void TMainDeviceStatus::ComboScramblerDropDown()
{
    Status.ScramblerDropDown();
}

void TMainDeviceStatus::ApplyModeControls(const TQZ_ModeControls& m)
{
    const TMainControls& c = ctx_.Controls;
    c.CheckPhaseLog->setText(
        QString::fromLatin1(m.PhaseLogCaption.data(), static_cast<qsizetype>(m.PhaseLogCaption.size())));
    if (m.PhaseLogEnabled)
        c.CheckPhaseLog->setEnabled(*m.PhaseLogEnabled);
    if (m.FrequLogEnabled)
        c.CheckFrequLog->setEnabled(*m.FrequLogEnabled);
    if (m.PhDffLogEnabled)
        c.CheckPhDffLog->setEnabled(*m.PhDffLogEnabled);
    c.RadioButtonPhaDiff->setEnabled(m.PhaDiffEnabled);
    c.RadioButtonRelFre->setEnabled(m.RelFreEnabled);
    c.RadioButtonAbsFre->setEnabled(m.AbsFreEnabled);
}

TGraphQuantity TMainDeviceStatus::GraphQuantity()
{
    return ctx_.Controls.GraphQuantity();
}

void TMainDeviceStatus::SelectGraphQuantity(TGraphQuantity quantity)
{
    ctx_.Controls.SelectGraphQuantity(quantity);
}

void TMainDeviceStatus::SetIntervalMs(int ms)
{
    ProgramValues.IntervalMs = ms;
}

void TMainDeviceStatus::AddError(const std::string& text)
{
    ctx_.Messages->AddError(text);
}

void TMainDeviceStatus::AddWarning(const std::string& text)
{
    ctx_.Messages->AddWarning(text);
}

void TMainDeviceStatus::AddInfo(const std::string& text)
{
    ctx_.Messages->AddInfo(text);
}

bool TMainDeviceStatus::ReportThreadExists()
{
    return link_.Exists();
}

uint16_t TMainDeviceStatus::ReportThreadHeaderWord()
{
    return link_.HeaderWord();
}

void TMainDeviceStatus::DataReCenter()
{
    ctx_.Data->ReCenter();
}

void TMainDeviceStatus::DataSuppressNextFrequency()
{
    ctx_.Data->SuppressNextFrequency();
}

void TMainDeviceStatus::DataSetMarker(const std::string& text)
{
    ctx_.Data->SetMarker(text);
}

void TMainDeviceStatus::ChannelCountReceived(int count)
{
    TDropDownCombo* box = ctx_.Controls.ComboChannels;
    const int entry = TQZ_DeviceStatus::ChannelEntryFor(count, box->count());
    if (!box->DroppedDown())
        SelectQuietly(box, entry);
}

void TMainDeviceStatus::FDICountReceived(int count)
{
    FDICardCount = count;
    ProgramValues.FDILastCard = count - 1;
    ctx_.Windows->ShowFDI();
}
