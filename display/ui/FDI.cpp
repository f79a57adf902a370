#include "display/ui/FDI.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>

#include "display/ui/Clicks.h"
#include "display/ui/LedShape.h"
#include "display/ui/Symbols.h"
#include "measurement/ZVM_DataManagement.h"

namespace {
constexpr int DesignLedSize = 15;
} // namespace

/// The client area: paints the bit numbers behind the panels.
class TFormFDI::TClient : public QWidget {
public:
    TClient(TFormFDI* form) : QWidget(form), form_(form) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!form_->isVisible() || form_->Background.isNull())
            return;
        QPainter(this).drawImage(0, 0, form_->Background);
    }

private:
    TFormFDI* form_;
};

TFormFDI::TFormFDI(TZVSettings& settings, TProgramValues& values, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      settings_(settings), values_(values), state_(values)
{
    setObjectName(QStringLiteral("FormFDI"));
    setWindowTitle(QStringLiteral("FDI"));
    BuildMenus();
    client_ = new TClient(this);
    setCentralWidget(client_);
    for (int c = 0; c < FDICards; ++c) {
        auto* panel = new QWidget(client_);
        panel->setObjectName(QStringLiteral("Panel%1").arg(c));
        panel->setAutoFillBackground(true);
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, Qt::white);
        panel->setPalette(p);
        panel->hide();
        Panels[static_cast<size_t>(c)] = panel;
        for (int b = 0; b < FDIBits; ++b) {
            auto* led = new TLedShape(panel);
            led->setObjectName(
                QStringLiteral("LED%1").arg(TFDIState::LedNumber(c, b), 3, 10, QLatin1Char('0')));
            led->resize(DesignLedSize, DesignLedSize);
            led->OnMouseDown = [this](TLedShape* sender, Qt::MouseButton button) {
                LEDxMouseDown(sender, button);
            };
            LEDs[static_cast<size_t>(b)][static_cast<size_t>(c)] = led;
        }
    }
    LabelNoCards = new QLabel(QStringLiteral("The counter reports no digital-input cards."), client_);
    LabelNoCards->setObjectName(QStringLiteral("LabelNoCards"));
    LabelNoCards->setWordWrap(true);
    LabelNoCards->setAutoFillBackground(true); // over the painted bit numbers
    // The stored choices are taken now, not at the first showing, so that a
    // run that never shows the window writes them back unchanged.
    (settings_.ReadBool("FDI_Vertical", true) ? MenItVert : MenItHor)->setChecked(true);
    MenItStayOnTop->setChecked(settings_.ReadBool("FDI_StayOnTop", false));
    const int top = settings_.ReadInteger("FDI_Top", 123);
    const int left = settings_.ReadInteger("FDI_Left", 123);
    move(left, top);
    values_.FDICardsShown = settings_.ReadInteger("FDIs_Menu", 3);
    SelectBits(values_.FDICardsShown);
    for (int c = 0; c < FDICards; ++c)
        for (int b = 0; b < FDIBits; ++b)
            SetLed(TFDIState::LedNumber(c, b), TLedColour::Inactive);
}

TFormFDI::~TFormFDI() = default;

void TFormFDI::BuildMenus()
{
    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    MenItStayOnTop = view->addAction(QStringLiteral("stay on top"));
    MenItStayOnTop->setObjectName(QStringLiteral("MenItStayOnTop"));
    MenItStayOnTop->setCheckable(true);
    connect(MenItStayOnTop, &QAction::toggled, this, [this](bool on) {
        const bool visible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        // Changing the window's style hides it.
        if (visible)
            show();
    });
    view->addSeparator();
    auto* orientation = new QActionGroup(this);
    MenItHor = view->addAction(QStringLiteral("horizontal"));
    MenItVert = view->addAction(QStringLiteral("vertical"));
    MenItHor->setObjectName(QStringLiteral("MenItHor"));
    MenItVert->setObjectName(QStringLiteral("MenItVert"));
    for (QAction* a : {MenItHor, MenItVert}) {
        a->setCheckable(true);
        orientation->addAction(a);
    }
    MenItVert->setChecked(true);
    connect(MenItHor, &QAction::triggered, this, &TFormFDI::MenItHorClick);
    connect(MenItVert, &QAction::triggered, this, &TFormFDI::MenItVertClick);

    QMenu* bits = menuBar()->addMenu(QStringLiteral("Bits"));
    auto* cards = new QActionGroup(this);
    MenIt0_31 = bits->addAction(QStringLiteral("0..31"));
    MenIt0_63 = bits->addAction(QStringLiteral("0..63"));
    MenIt0_95 = bits->addAction(QStringLiteral("0..95"));
    MenIt0_127 = bits->addAction(QStringLiteral("0..127"));
    for (QAction* a : {MenIt0_31, MenIt0_63, MenIt0_95, MenIt0_127}) {
        a->setCheckable(true);
        cards->addAction(a);
    }
    MenIt0_31->setObjectName(QStringLiteral("MenIt0_31"));
    MenIt0_63->setObjectName(QStringLiteral("MenIt0_63"));
    MenIt0_95->setObjectName(QStringLiteral("MenIt0_95"));
    MenIt0_127->setObjectName(QStringLiteral("MenIt0_127"));
    MenIt0_127->setChecked(true);
    connect(MenIt0_31, &QAction::triggered, this, &TFormFDI::MenIt0_31Click);
    connect(MenIt0_63, &QAction::triggered, this, &TFormFDI::MenIt0_63Click);
    connect(MenIt0_95, &QAction::triggered, this, &TFormFDI::MenIt0_95Click);
    connect(MenIt0_127, &QAction::triggered, this, &TFormFDI::MenIt0_127Click);

    // Switching every LED one by one took 64 right-clicks for two cards. In
    // the "Bits" menu: a menu of its own fell off the narrow vertical window.
    bits->addSeparator();
    QAction* allOn = bits->addAction(QStringLiteral("All on"));
    QAction* allOff = bits->addAction(QStringLiteral("All off"));
    allOn->setObjectName(QStringLiteral("MenItAllOn"));
    allOff->setObjectName(QStringLiteral("MenItAllOff"));
    connect(allOn, &QAction::triggered, this, [this] { SetAllLeds(true); });
    connect(allOff, &QAction::triggered, this, [this] { SetAllLeds(false); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    MenItClicks = help->addAction(QStringLiteral("Clicks"));
    MenItSym = help->addAction(QStringLiteral("Symbols"));
    MenItClicks->setObjectName(QStringLiteral("MenItClicks"));
    MenItSym->setObjectName(QStringLiteral("MenItSym"));
    connect(MenItClicks, &QAction::triggered, this, &TFormFDI::MenItClicksClick);
    connect(MenItSym, &QAction::triggered, this, &TFormFDI::MenItSymClick);
}

void TFormFDI::SetHelpWindows(TFormSymbols* symbols, TFormClicks* clicks)
{
    symbols_ = symbols;
    clicks_ = clicks;
}

void TFormFDI::showEvent(QShowEvent* event)
{
    FormActivate();
    QMainWindow::showEvent(event);
}

void TFormFDI::FormActivate()
{
    if (Activated)
        return;
    const QFontMetrics fm(font());
    LabelWidth = fm.horizontalAdvance(QStringLiteral("33"));
    LabelHeight = fm.height();
    ApplyLayout(MenItVert->isChecked());
    // The switches were read after the window was created; the inputs may
    // have been drawn since: every LED shows its state as it is now.
    for (int c = 0; c < FDICards; ++c)
        for (int b = 0; b < FDIBits; ++b)
            SetLed(TFDIState::LedNumber(c, b), state_.CurrentColour(TFDIState::LedNumber(c, b)));
    ShowFDI();
    Activated = true;
}

void TFormFDI::ApplyLayout(bool vertical)
{
    // A layout asked for before the first showing needs the text measured.
    if (LabelHeight == 0)
        FormActivate();
    const int led = TFDILayout::LedSize(DesignLedSize, LabelHeight);
    layout_ = TFDILayout::Compute(vertical, led, led, LabelWidth, LabelHeight);
    client_->setFixedSize(layout_.ClientWidth, layout_.ClientHeight);
    for (size_t c = 0; c < Panels.size(); ++c) {
        const TFDIRect& r = layout_.Panels[c];
        Panels[c]->setGeometry(r.Left, r.Top, r.Width, r.Height);
        for (size_t b = 0; b < LEDs.size(); ++b)
            LEDs[b][c]->setGeometry(layout_.Leds[b].X, layout_.Leds[b].Y, led, led);
    }

    Background = QImage(layout_.ClientWidth, layout_.ClientHeight, QImage::Format_RGB32);
    Background.fill(palette().color(QPalette::Window));
    QPainter p(&Background);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    for (int b = 0; b < FDIBits; ++b) {
        const TFDIPoint at = layout_.BitLabels[static_cast<size_t>(b)];
        // Right-aligned in two places beside a column, centred over a row.
        const QRect box = vertical ? QRect(at.X, at.Y, LabelWidth, led) : QRect(at.X, at.Y, led, LabelHeight);
        p.drawText(box, vertical ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignHCenter | Qt::AlignTop),
                   QString::number(b));
    }
    p.end();

    const int menuHeight = menuBar()->heightForWidth(layout_.ClientWidth);
    setFixedSize(layout_.ClientWidth,
                 layout_.ClientHeight + (menuHeight > 0 ? menuHeight : menuBar()->sizeHint().height()));
    (vertical ? MenItVert : MenItHor)->setChecked(true);
    client_->update();
}

void TFormFDI::MenItVertClick()
{
    ApplyLayout(true);
}
void TFormFDI::MenItHorClick()
{
    ApplyLayout(false);
}

void TFormFDI::SelectBits(int cardsShown)
{
    QAction* items[] = {MenIt0_31, MenIt0_63, MenIt0_95, MenIt0_127};
    for (int i = 0; i < 4; ++i)
        items[i]->setChecked(i == cardsShown);
}

void TFormFDI::SetCardsShown(int cardsShown)
{
    values_.FDICardsShown = cardsShown;
    ShowFDI();
    SelectBits(cardsShown);
}

void TFormFDI::MenIt0_31Click()
{
    SetCardsShown(0);
}
void TFormFDI::MenIt0_63Click()
{
    SetCardsShown(1);
}
void TFormFDI::MenIt0_95Click()
{
    SetCardsShown(2);
}
void TFormFDI::MenIt0_127Click()
{
    SetCardsShown(3);
}

void TFormFDI::MenItStayOnTopClick()
{
    MenItStayOnTop->toggle();
}

void TFormFDI::MenItSymClick()
{
    if (!symbols_) {
        ownSymbols_ = std::make_unique<TFormSymbols>();
        symbols_ = ownSymbols_.get();
    }
    symbols_->show();
    symbols_->raise();
}

void TFormFDI::MenItClicksClick()
{
    if (!clicks_) {
        ownClicks_ = std::make_unique<TFormClicks>();
        clicks_ = ownClicks_.get();
    }
    clicks_->show();
    clicks_->raise();
}

void TFormFDI::ShowFDI()
{
    const int k = TFDIState::HighestVisibleCard(values_.FDILastCard, values_.FDICardsShown);
    for (int c = 0; c < FDICards; ++c)
        Panels[static_cast<size_t>(c)]->setVisible(k >= c);
    // An empty window looked broken; it says why it is empty.
    LabelNoCards->setGeometry(4, 4, std::max(client_->width() - 8, 80), 60);
    LabelNoCards->setVisible(values_.FDILastCard < 0);
    LabelNoCards->raise();
}

void TFormFDI::SetAllLeds(bool active)
{
    state_.SetAllActive(active);
    for (int c = 0; c < FDICards; ++c)
        for (int b = 0; b < FDIBits; ++b) {
            const int n = TFDIState::LedNumber(c, b);
            SetLed(n, state_.CurrentColour(n));
        }
}

void TFormFDI::UpdateLEDs(int card, int column)
{
    if (!DataManagement || card < 1 || card > FDICards)
        return;
    SetCardBits(card, DataManagement->FDI(card, column));
}

void TFormFDI::SetCardBits(int card, uint32_t bits)
{
    const auto colours = state_.UpdateCard(card, bits);
    if (!colours)
        return;
    for (int b = 0; b < FDIBits; ++b)
        SetLed(TFDIState::LedNumber(card - 1, b), (*colours)[static_cast<size_t>(b)]);
    ShowFDI();
}

void TFormFDI::LEDxMouseDown(TLedShape* sender, Qt::MouseButton button)
{
    if (!sender)
        return;
    const std::optional<int> n = TFDIState::LedNumberFromName(sender->objectName().toStdString());
    if (!n)
        return;
    std::optional<TLedColour> colour;
    if (button == Qt::LeftButton)
        colour = state_.LeftClick(*n);
    else if (button == Qt::RightButton)
        colour = state_.RightClick(*n);
    if (colour)
        SetLed(*n, *colour);
}

void TFormFDI::SetLed(int n, TLedColour colour)
{
    LEDs[static_cast<size_t>(n % 100)][static_cast<size_t>(n / 100)]->SetColour(ColourOf(colour));
}

QColor TFormFDI::ColourOf(TLedColour colour) const
{
    switch (colour) {
    case TLedColour::High:
        return QColor::fromRgb(LedHighRgb);
    case TLedColour::WasHigh:
        return QColor::fromRgb(LedWasHighRgb);
    case TLedColour::Low:
        return QColor::fromRgb(LedLowRgb);
    case TLedColour::Inactive:
        break;
    }
    // The grey of a scroll bar's trough on this desktop.
    return QApplication::palette().color(QPalette::Mid);
}

bool TFormFDI::IsVertical() const
{
    return MenItVert->isChecked();
}
bool TFormFDI::IsStayOnTop() const
{
    return MenItStayOnTop->isChecked();
}

void TFormFDI::WriteSettings()
{
    settings_.WriteBool("FDI_Vertical", IsVertical());
    settings_.WriteBool("FDI_StayOnTop", IsStayOnTop());
    settings_.WriteInteger("FDI_Top", y());
    settings_.WriteInteger("FDI_Left", x());
}
