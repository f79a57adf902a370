#include "shell/ui/MainLayout.h"

#include "base/CounterLimits.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "device/QZ_Commands.h"
#include "widgets/KeyFilterEdit.h"
#include "display/ui/MonoTextLabel.h"
#include "shell/ChannelLabels.h"
#include "shell/ui/DropDownCombo.h"

namespace {

constexpr int GroupHeight = 108;
constexpr int RowHeight = 21;

template <typename T>
T* Make(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h)
{
    auto* w_ = new T(text, parent);
    w_->setObjectName(name);
    w_->setGeometry(x, y, w, h);
    return w_;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h)
{
    auto* label = Make<QLabel>(parent, name, text, x, y, w, h);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The labels whose text changes on every display tick.
QLabel* MakeTickLabel(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* label = Make<TMonoTextLabel>(parent, name, QString(), x, y, w, h);
    label->setTextFormat(Qt::PlainText);
    return label;
}

TDropDownCombo* MakeCombo(QWidget* parent, const char* name, int x, int y, int w, auto&& items)
{
    auto* combo = new TDropDownCombo(parent);
    combo->setObjectName(name);
    combo->setGeometry(x, y, w, RowHeight);
    combo->setEditable(false);
    for (const auto& item : items)
        combo->addItem(QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size())));
    combo->setMaxVisibleItems(static_cast<int>(std::size(items)));
    return combo;
}

QGroupBox* MakeGroup(QWidget* panel, const char* name, const char* caption, int left, int width)
{
    auto* box = new QGroupBox(caption, panel);
    box->setObjectName(name);
    box->setGeometry(left, 1, width, GroupHeight);
    return box;
}

// The graph and the text view are anchored to the top, left and bottom of
// the display panel: they follow its height and keep their width.
class TDisplayPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        for (QObject* child : children())
            if (auto* w = qobject_cast<QWidget*>(child))
                w->setGeometry(0, 0, TMainLayout::ImageWidth, height());
    }
};

QWidget* MakePanel(QWidget* form, const char* name)
{
    auto* panel = new QWidget(form);
    panel->setObjectName(name);
    return panel;
}

void BuildDisplayPanel(TMainControls& c, QWidget* image1)
{
    c.DisplayPanel = new TDisplayPanel(c.Form);
    c.DisplayPanel->setObjectName("DisplayPanel");
    c.Image1 = image1;
    c.Image1->setParent(c.DisplayPanel);
    c.Image1->setObjectName("Image1");
    c.LabelText = MakeTickLabel(c.DisplayPanel, "LabelText", 0, 0, TMainLayout::ImageWidth, 314);
    c.LabelText->setFont(TMainLayout::FixedFont(true));
    c.LabelText->setAutoFillBackground(true);
    TMainLayout::SetLabelColours(c.LabelText, Qt::white, Qt::black);
    c.LabelText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    c.LabelText->setWordWrap(true);
}

void BuildTextGraphPanel(TMainControls& c)
{
    QWidget* p = c.TextGraphPanel = MakePanel(c.Form, "TextGraphPanel");
    c.ProgressIndicator = MakeTickLabel(p, "ProgressIndicator", 4, 4, 13, 19);
    c.ProgressIndicator->setText("/");
    c.ProgressIndicator->setAlignment(Qt::AlignCenter);
    c.ProgressIndicator->setFont(TMainLayout::FixedFont(true));
    c.LabelString = MakeTickLabel(p, "LabelString", 20, 4, 829, 115);
    c.LabelString->setFont(TMainLayout::FixedFont(false));
    c.LabelString->setAutoFillBackground(true);
    TMainLayout::SetLabelColours(c.LabelString, Qt::white, Qt::black);
    c.LabelString->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    c.LabelString->setWordWrap(true);

    constexpr int buttonLeft = 948;
    c.ButtonLinComb = Make<QPushButton>(p, "ButtonLinComb", "Lin.Comb.", buttonLeft, 4, 57, 21);
    c.BtnDDS = Make<QPushButton>(p, "BtnDDS", "show DDS", buttonLeft, 28, 57, 21);
    c.BtnFDI = Make<QPushButton>(p, "BtnFDI", "show FDI", buttonLeft, 52, 57, 21);
    c.FehlerBtn = Make<QPushButton>(p, "FehlerBtn", "Messages", buttonLeft, 76, 57, 21);
    // Shown at creation, once "Messages" has moved up out of its row.
    c.ButtonStability = Make<QPushButton>(p, "ButtonStability", "Stability", buttonLeft, 76, 57, 21);
    c.ButtonLinComb->hide();
    c.BtnDDS->hide();
    c.ButtonStability->hide();

    c.RadioButtonText = Make<QRadioButton>(p, "RadioButtonText", "Text", 858, 6, 70, 17);
    c.RadioButtonGraph = Make<QRadioButton>(p, "RadioButtonGraph", "Graph", 858, 26, 70, 17);
    c.RadioButtonText->setChecked(true);
    c.ChkPersist = Make<QCheckBox>(p, "ChkPersist", "Persist", 858, 54, 60, 17);
    c.ButtonClearPersist = Make<QPushButton>(p, "ButtonClearPersist", "Clr", 918, 52, 27, 21);
    c.ChkRemoveOffset = Make<QCheckBox>(p, "ChkRemoveOffset", "Remove offset", 858, 78, 90, 17);
}

void BuildDataTransmission(TMainControls& c, QWidget* panel)
{
    QGroupBox* g = c.GroupDataTransmission =
        MakeGroup(panel, "GroupDataTransmission", "Data Transmission", 0, 179);
    MakeLabel(g, "LabelDevice", "Device:", 6, 20, 42, 17);
    c.SelectedConnection = new QLineEdit(g);
    c.SelectedConnection->setObjectName("SelectedConnection");
    c.SelectedConnection->setGeometry(50, 18, 122, RowHeight);
    c.SelectedConnection->setReadOnly(true);
    c.SelectedConnection->setCursor(Qt::PointingHandCursor);
    MakeLabel(g, "LabelChannels", "Chnnls:", 6, 48, 42, 17);
    c.ComboChannels = MakeCombo(g, "ComboChannels", 50, 46, 122, TQZ_Commands::ChannelItems);
    MakeLabel(g, "LabelInterval", "Interval:", 6, 76, 44, 17);
    c.ComboInterval = MakeCombo(g, "ComboInterval", 50, 74, 60, TQZ_Commands::IntervalItems);
    // The acquisition's state beside the connection's controls, where the
    // hidden "Info" and "Sel. Ch." buttons leave room.
    c.LabelState = MakeLabel(g, "LabelState", "closed", 112, 76, 62, 17);
    c.LabelState->setAlignment(Qt::AlignCenter);
    c.LabelState->setAutoFillBackground(true);
    c.ChannelInfoBtn = Make<QPushButton>(g, "ChannelInfoBtn", "Info", 124, 74, 22, 21);
    c.SelectedChannelsBtn = Make<QPushButton>(g, "SelectedChannelsBtn", "Sel. Ch.", 148, 74, 26, 21);
    c.ChannelInfoBtn->hide();
    c.SelectedChannelsBtn->hide();
}

void BuildLogFiles(TMainControls& c, QWidget* panel)
{
    QGroupBox* g = c.GroupLogFiles = MakeGroup(panel, "GroupLogFiles", "Log Files", 180, 81);
    c.CheckPhaseLog = Make<QCheckBox>(g, "CheckPhaseLog", "Phase", 6, 18, 72, 17);
    c.CheckFrequLog = Make<QCheckBox>(g, "CheckFrequLog", "Frequency", 6, 39, 72, 17);
    c.CheckPhDffLog = Make<QCheckBox>(g, "CheckPhDffLog", "Phase Diff.", 6, 60, 72, 17);
    c.CheckDebugLog = Make<QCheckBox>(g, "CheckDebugLog", "Debug", 6, 81, 72, 17);
}

void BuildScrambler(TMainControls& c, QWidget* panel)
{
    QGroupBox* g = c.GroupScrambler = MakeGroup(panel, "GroupScrambler", "Scrambler", 262, 67);
    c.ComboScrambler = MakeCombo(g, "ComboScrambler", 5, 18, 57, TQZ_Commands::ScramblerItems);
    c.LabelExtuPS = MakeLabel(g, "LabelExtuPS", "ext. uPS:", 6, 42, 56, 14);
    c.RadioExtuPSoff = Make<QRadioButton>(g, "RadioExtuPSoff", "off", 6, 56, 56, 16);
    c.RadioExtuPSon = Make<QRadioButton>(g, "RadioExtuPSon", "on", 6, 72, 56, 16);
    c.RadioExtuPSTrim = Make<QRadioButton>(g, "RadioExtuPSTrim", "Trim", 6, 88, 56, 16);
    c.RadioExtuPSoff->setChecked(true);
}

void BuildReportMode(TMainControls& c, QWidget* panel)
{
    QGroupBox* g = c.GroupReportMode = MakeGroup(panel, "GroupReportMode", "Report Mode", 330, 137);
    c.ComboMode = MakeCombo(g, "ComboMode", 5, 18, 127, TQZ_Commands::ModeItems);
    c.ButtonError = Make<QPushButton>(g, "ButtonError", "Sync Enable", 5, 48, 63, 24);
    c.ButtonVersion = Make<QPushButton>(g, "ButtonVersion", "Version", 69, 48, 63, 24);
    c.ButtonClear = Make<QPushButton>(g, "ButtonClear", "Clear Buffer", 5, 76, 63, 24);
    c.ButtonReset = Make<QPushButton>(g, "ButtonReset", "Re-Center", 69, 76, 63, 24);
    c.ButtonReset->setEnabled(false); // enabled once the first activation opened the device
}

void BuildFreConv(TMainControls& c, QWidget* panel)
{
    QGroupBox* g = c.GroupFreConv = MakeGroup(panel, "GroupFreConv", "Frequ. Conversion", 468, 113);
    c.RadioFreConvOff = Make<QRadioButton>(g, "RadioFreConvOff", "off", 8, 22, 100, 17);
    c.RadioFreConv5to10 = Make<QRadioButton>(g, "RadioFreConv5to10", "5MHz to 10MHz", 8, 46, 100, 17);
    c.RadioFreConv10to5 = Make<QRadioButton>(g, "RadioFreConv10to5", "10MHz to 5MHz", 8, 70, 100, 17);
    c.RadioFreConvOff->setChecked(true);
}

void BuildDecSep(TMainControls& c, QWidget* panel)
{
    QGroupBox* g = c.GroupDecSep = MakeGroup(panel, "GroupDecSep", "Decimal Sep.", 582, 97);
    c.RadioButtonDecSepWindows =
        Make<QRadioButton>(g, "RadioButtonDecSepWindows", "OS setting", 8, 22, 86, 17);
    c.RadioButtonDecSepComma = Make<QRadioButton>(g, "RadioButtonDecSepComma", "always ' , '", 8, 46, 86, 17);
    c.RadioButtonDecSepDot = Make<QRadioButton>(g, "RadioButtonDecSepDot", "always ' . '", 8, 70, 86, 17);
    c.RadioButtonDecSepWindows->setChecked(true);
}

void BuildGraphGroup(TMainControls& c, QWidget* panel)
{
    QGroupBox* g = c.GroupGraph = MakeGroup(panel, "GroupGraph", "Graph", 680, 329);
    for (int ch = 0; ch <= MaxChannels; ++ch) {
        const TLabelPlace place = TChannelLabels::Place(ch);
        const QByteArray name = "LabelCh" + QByteArray::number(ch);
        QLabel* label = MakeLabel(g, name.constData(), "", place.Left, place.Top, TChannelLabels::Width,
                                  TChannelLabels::Height);
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        label->setCursor(Qt::PointingHandCursor);
        c.LabelCh[static_cast<size_t>(ch)] = label;
    }
    c.LabelCh[0]->hide();

    MakeLabel(g, "LabelScale", "Scale:", 8, 88, 34, 16);
    c.EditPsPerDiv = new TKeyFilterEdit(g);
    c.EditPsPerDiv->setText("100");
    c.EditPsPerDiv->setObjectName("EditPsPerDiv");
    c.EditPsPerDiv->setGeometry(42, 85, 56, 20);
    c.LabelUnits = MakeLabel(g, "LabelUnits", "ps/div", 101, 88, 52, 16);
    // Under the lone channel-0 label, beside "Scale:", the column of the
    // channel labels begins further right.
    c.ChkAutoScale = Make<QCheckBox>(g, "ChkAutoScale", "Auto", 6, 66, 48, 17);
    c.RadioButtonPhaDiff = Make<QRadioButton>(g, "RadioButtonPhaDiff", "PhDff", 156, 88, 54, 16);
    c.RadioButtonRelFre = Make<QRadioButton>(g, "RadioButtonRelFre", "relFre", 212, 88, 56, 16);
    c.RadioButtonAbsFre = Make<QRadioButton>(g, "RadioButtonAbsFre", "absFre", 270, 88, 56, 16);
    c.RadioButtonPhaDiff->setChecked(true);
}

void BuildInternPanel(TMainControls& c)
{
    QWidget* p = c.InternPanel = MakePanel(c.Form, "InternPanel");
    c.cbReportLog = Make<QCheckBox>(p, "cbReportLog", "ReportLog", 8, 8, 90, 17);
    c.cbLowLevelLog = Make<QCheckBox>(p, "cbLowLevelLog", "LowLevelLog", 8, 30, 90, 17);
    c.cbReportLog->setChecked(true);
}

} // namespace

QFont TMainLayout::SansFont()
{
    QFont font("Liberation Sans");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

void TMainLayout::SetLabelColours(QLabel* label, const QColor& background, const QColor& text)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
}

QFont TMainLayout::FixedFont(bool bold)
{
    // Liberation Mono shares Courier New's metrics, so the table's columns
    // keep the widths they were laid out for.
    QFont font("Liberation Mono");
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

TMainControls TMainLayout::Build(QWidget* form, QWidget* image1)
{
    TMainControls c;
    c.Form = form;
    form->setFont(SansFont());
    form->setMinimumWidth(FormWidth);
    form->setMaximumWidth(FormWidth);

    BuildDisplayPanel(c, image1);
    BuildTextGraphPanel(c);
    c.BedienPanel = MakePanel(form, "BedienPanel");
    BuildDataTransmission(c, c.BedienPanel);
    BuildLogFiles(c, c.BedienPanel);
    BuildScrambler(c, c.BedienPanel);
    BuildReportMode(c, c.BedienPanel);
    BuildFreConv(c, c.BedienPanel);
    BuildDecSep(c, c.BedienPanel);
    BuildGraphGroup(c, c.BedienPanel);
    BuildInternPanel(c);

    // Panels stacked top to bottom; the display takes what the others leave.
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(c.DisplayPanel, 1);
    c.TextGraphPanel->setFixedHeight(TextGraphPanelHeight);
    c.BedienPanel->setFixedHeight(BedienPanelHeight);
    c.InternPanel->setFixedHeight(InternPanelHeight);
    column->addWidget(c.TextGraphPanel);
    column->addWidget(c.BedienPanel);
    column->addWidget(c.InternPanel);
    return c;
}
