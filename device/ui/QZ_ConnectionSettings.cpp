/*
 * Builds the connection dialog's widgets with Qt and passes every decision to TQZ_ConnectionModel:
 * loading and storing choices, the connection type, the remote server address and the device list.
 * The key and exit handlers of the number fields check the typed text, store it under its settings
 * key, or refuse it. A refused field that the chosen connection type uses is kept in
 * refusedField_, and OK and Cancel act on that field first. The main window reads the open string,
 * the connection text, the server switches, the ports and the colour from the widgets' current
 * state through the Get methods.
 */
#include "device/ui/QZ_ConnectionSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "device/QZ_ConnectionChecks.h"
#include "diagnostics/LogUnit.h"
#include "base/CommonTypes.h"
#include "widgets/KeyFilterEdit.h"
#include "widgets/UiFeedback.h"

namespace {

struct TNamedColour {
    const char* Name;
    uint32_t Rgb;
};

/// The standard and extended colours of the colour list.
constexpr std::array<TNamedColour, 20> DeviceColours = {{
    {"Black", 0x000000},       {"Maroon", 0x800000},   {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},        {"Purple", 0x800080},   {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},      {"Red", 0xFF0000},      {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},        {"Fuchsia", 0xFF00FF},  {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xA6CAF0}, {"Cream", 0xFFFBF0}, {"Medium Gray", 0xA0A0A4},
}};

// The item data role that holds each colour list entry's 0xRRGGBB value.
constexpr int RoleRgb = Qt::UserRole + 1;

QColor ToQColor(uint32_t rgb)
{
    // QColor::fromRgb ignores the high byte, so the colour is always opaque.
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string Text(const QLineEdit* e)
{
    // Address and port text as Latin-1 bytes for the model and the validators.
    return TUiFeedback::ToLatin1(e->text());
}

/// A file name as the file system spells it (not cut down to Latin-1).
std::string FileName(const QLineEdit* e)
{
    return QFile::encodeName(e->text()).toStdString();
}

QLabel* Caption(const char* text, QWidget* parent)
{
    // A bold heading for a connection group.
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QFrame* Bevel(QWidget* parent)
{
    auto* b = new QFrame(parent);
    b->setFrameShape(QFrame::HLine);
    b->setFrameShadow(QFrame::Sunken);
    return b;
}

TKeyFilterEdit* NumberEdit(QWidget* parent, const char* name, int width)
{
    auto* e = new TKeyFilterEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setFixedWidth(width);
    return e;
}

} // namespace

// The order matters: the widgets must exist before the handlers are wired, and LoadFromSettings
// fills them and sets the model's connection type. AskRecording is a replaceable member, and
// BrowseBtnClick calls it only when it is set.
TFormConnectionSettings::TFormConnectionSettings(TQZ_DeviceApi& api, TZVSettings& settings, QWidget* parent)
    : QDialog(parent), api_(api), model_(settings)
{
    setObjectName(QStringLiteral("FormConnectionSettings"));
    setWindowTitle(QStringLiteral("Orvane Connection Settings"));
    BuildControls();
    // The CAN bus is not offered: its group stays hidden, and the
    // fixed-size layout shrinks the dialog by its height.
    GroupCAN->hide();
    WireFieldHandlers();
    LoadFromSettings();
    AskRecording = [this](const QString& current) {
        // "QZ data" is the filter offered first: recordings are .txt or .bin.
        QString chosenFilter = QStringLiteral("QZ data (*.bin *.txt)");
        // chosenFilter preselects the combined filter, although it is listed third.
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("Choose the recording to replay"), current,
            QStringLiteral("binary data (*.bin);;report data (*.txt);;QZ data (*.bin *.txt);;all files (*)"),
            &chosenFilter);
    };
}

TFormConnectionSettings::~TFormConnectionSettings() = default;

void TFormConnectionSettings::BuildControls()
{
    auto* main = new QHBoxLayout(this);
    // The dialog takes the layout's size, so hiding a group (such as CAN) makes the dialog
    // smaller.
    main->setSizeConstraint(QLayout::SetFixedSize);
    auto* left = new QVBoxLayout;
    main->addLayout(left);

    PanelLocalServer = new QGroupBox(QStringLiteral("Run Local Server"), this);
    PanelLocalServer->setObjectName(QStringLiteral("PanelLocalServer"));
    auto* servers = new QGridLayout(PanelLocalServer);
    cbRunLocalRpcServer = new QCheckBox(QStringLiteral("Run Local RPC-Server"), PanelLocalServer);
    cbRunLocalRpcServer->setObjectName(QStringLiteral("cbRunLocalRpcServer"));
    LocalRpcServerPort = NumberEdit(PanelLocalServer, "LocalRpcServerPort", 64);
    cbRunLocalTcpServer = new QCheckBox(QStringLiteral("Run Local TCP-Server"), PanelLocalServer);
    cbRunLocalTcpServer->setObjectName(QStringLiteral("cbRunLocalTcpServer"));
    LocalTcpServerPort = NumberEdit(PanelLocalServer, "LocalTcpServerPort", 64);
    servers->addWidget(cbRunLocalRpcServer, 0, 0);
    servers->addWidget(new QLabel(QStringLiteral("use Port:"), PanelLocalServer), 0, 1);
    servers->addWidget(LocalRpcServerPort, 0, 2);
    servers->addWidget(cbRunLocalTcpServer, 1, 0);
    servers->addWidget(new QLabel(QStringLiteral("use Port:"), PanelLocalServer), 1, 1);
    servers->addWidget(LocalTcpServerPort, 1, 2);
    servers->setColumnStretch(0, 1);
    left->addWidget(PanelLocalServer);

    PanelConnection = new QFrame(this);
    PanelConnection->setObjectName(QStringLiteral("PanelConnection"));
    static_cast<QFrame*>(PanelConnection)->setFrameShape(QFrame::StyledPanel);
    auto* groups = new QVBoxLayout(PanelConnection);
    // The button ids are the connection type tags: 1 local device, 2 remote device, 3 RPC server,
    // 6 TCP server, 4 recording. The CAN radio is never added, so no click gives 5.
    connectionButtons_ = new QButtonGroup(this);
    groups->addWidget(GroupLocalDevice = BuildLocalDeviceGroup());
    groups->addWidget(GroupCAN = BuildCANGroup());
    groups->addWidget(GroupRemoteDevice = BuildRemoteDeviceGroup());
    groups->addWidget(GroupRemoteServer = BuildRemoteServerGroup());
    groups->addWidget(GroupFile = BuildFileGroup());
    left->addWidget(PanelConnection);
    connect(connectionButtons_, &QButtonGroup::idClicked, this,
            &TFormConnectionSettings::ConnectionTypeClick);

    auto* right = new QVBoxLayout;
    main->addLayout(right);
    UserIdGroup = new QGroupBox(QStringLiteral("User ID"), this);
    UserIdGroup->setObjectName(QStringLiteral("UserIdGroup"));
    auto* user = new QVBoxLayout(UserIdGroup);
    ComboUserID = new QComboBox(UserIdGroup);
    ComboUserID->setObjectName(QStringLiteral("ComboUserID"));
    for (const char* item : TQZ_ConnectionModel::UserIdItems)
        ComboUserID->addItem(QString::fromLatin1(item));
    user->addWidget(ComboUserID);
    right->addWidget(UserIdGroup);
    right->addWidget(ColorGroup = BuildColorGroup(), 1);
    // A narrow column beside the connection groups.
    UserIdGroup->setFixedWidth(190);
    ColorGroup->setFixedWidth(190);

    auto* buttons = new QHBoxLayout;
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Enter belongs to the fields (it applies them); the buttons close the
    // dialog only when clicked.
    OkBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    right->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, &TFormConnectionSettings::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* TFormConnectionSettings::BuildLocalDeviceGroup()
{
    auto* g = new QWidget(this);
    g->setObjectName(QStringLiteral("GroupLocalDevice"));
    auto* l = new QGridLayout(g);
    l->setContentsMargins(0, 0, 0, 0);
    rbLocalDevice = new QRadioButton(QStringLiteral("Local Device"), g);
    rbLocalDevice->setObjectName(QStringLiteral("rbLocalDevice"));
    ComboPort = new TQZ_PortCombo(g);
    ComboPort->setObjectName(QStringLiteral("ComboPort"));
    ComboPort->setToolTip(QStringLiteral("portnamen anzeigen"));
    ComboPort->setMinimumWidth(160);
    // The device list is asked of the library again each time the user opens it.
    ComboPort->OnDropDown = [this] { FillComboPortList(); };
    connectionButtons_->addButton(rbLocalDevice, 1);
    l->addWidget(Caption("Connect to Local Device", g), 0, 0, 1, 2);
    l->addWidget(rbLocalDevice, 1, 0, 1, 2);
    l->addWidget(new QLabel(QStringLiteral("Device / Port:"), g), 2, 0);
    l->addWidget(ComboPort, 2, 1);
    l->addWidget(Bevel(g), 3, 0, 1, 2);
    return g;
}

QWidget* TFormConnectionSettings::BuildCANGroup()
{
    auto* g = new QWidget(this);
    g->setObjectName(QStringLiteral("GroupCAN"));
    auto* l = new QGridLayout(g);
    l->setContentsMargins(0, 0, 0, 0);
    rbCANdevice = new QRadioButton(QStringLiteral("Castor CAN"), g);
    rbCANdevice->setObjectName(QStringLiteral("rbCANdevice"));
    rbCANdevice->setEnabled(false);
    cbNode = new QComboBox(g);
    cbNode->setObjectName(QStringLiteral("cbNode"));
    for (const char* node : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"})
        cbNode->addItem(QString::fromLatin1(node));
    // Index 15 is the last node.
    cbNode->setCurrentIndex(15);
    l->addWidget(Caption("Connect to CAN Device", g), 0, 0, 1, 2);
    l->addWidget(rbCANdevice, 1, 0);
    l->addWidget(cbNode, 1, 1);
    l->addWidget(Bevel(g), 2, 0, 1, 2);
    return g;
}

QWidget* TFormConnectionSettings::BuildRemoteDeviceGroup()
{
    auto* g = new QWidget(this);
    g->setObjectName(QStringLiteral("GroupRemoteDevice"));
    auto* l = new QGridLayout(g);
    l->setContentsMargins(0, 0, 0, 0);
    rbRemoteDevice = new QRadioButton(QStringLiteral("Remote Device"), g);
    rbRemoteDevice->setObjectName(QStringLiteral("rbRemoteDevice"));
    RemoteIP = NumberEdit(g, "RemoteIP", 130);
    LocalDataPort = NumberEdit(g, "LocalDataPort", 64);
    connectionButtons_->addButton(rbRemoteDevice, 2);
    l->addWidget(Caption("Connect to Remote Device", g), 0, 0, 1, 2);
    l->addWidget(rbRemoteDevice, 1, 0, 1, 2);
    l->addWidget(new QLabel(QStringLiteral("Device IP:"), g), 2, 0);
    l->addWidget(RemoteIP, 2, 1, Qt::AlignLeft);
    l->addWidget(new QLabel(QStringLiteral("Receive Data TCP Port:"), g), 3, 0);
    l->addWidget(LocalDataPort, 3, 1, Qt::AlignLeft);
    l->addWidget(Bevel(g), 4, 0, 1, 2);
    return g;
}

QWidget* TFormConnectionSettings::BuildRemoteServerGroup()
{
    auto* g = new QWidget(this);
    g->setObjectName(QStringLiteral("GroupRemoteServer"));
    auto* l = new QGridLayout(g);
    l->setContentsMargins(0, 0, 0, 0);
    rbRemoteRpcServer = new QRadioButton(QStringLiteral("RPC Server"), g);
    rbRemoteRpcServer->setObjectName(QStringLiteral("rbRemoteRpcServer"));
    rbRemoteTcpServer = new QRadioButton(QStringLiteral("TCP Server"), g);
    rbRemoteTcpServer->setObjectName(QStringLiteral("rbRemoteTcpServer"));
    RemoteServerIPPort = NumberEdit(g, "RemoteServerIPPort", 170);
    connectionButtons_->addButton(rbRemoteRpcServer, 3);
    connectionButtons_->addButton(rbRemoteTcpServer, 6);
    l->addWidget(Caption("Connect to Remote Server", g), 0, 0, 1, 2);
    l->addWidget(rbRemoteRpcServer, 1, 0);
    l->addWidget(rbRemoteTcpServer, 1, 1);
    l->addWidget(new QLabel(QStringLiteral("Remote Server IP and Port:"), g), 2, 0, 1, 2);
    l->addWidget(RemoteServerIPPort, 3, 0, 1, 2, Qt::AlignLeft);
    l->addWidget(Bevel(g), 4, 0, 1, 2);
    return g;
}

QWidget* TFormConnectionSettings::BuildFileGroup()
{
    auto* g = new QWidget(this);
    g->setObjectName(QStringLiteral("GroupFile"));
    auto* l = new QGridLayout(g);
    l->setContentsMargins(0, 0, 0, 0);
    rbLocalFile = new QRadioButton(QStringLiteral("Recording"), g);
    rbLocalFile->setObjectName(QStringLiteral("rbLocalFile"));
    rbLocalFile->setToolTip(QStringLiteral("Replay a file recorded with zvam_record"));
    cbLoopForEver = new QCheckBox(QStringLiteral("Loop for Ever"), g);
    cbLoopForEver->setObjectName(QStringLiteral("cbLoopForEver"));
    LocalFilename = new QLineEdit(g);
    LocalFilename->setObjectName(QStringLiteral("LocalFilename"));
    LocalFilename->setMinimumWidth(200);
    BrowseBtn = new QPushButton(QStringLiteral("Browse"), g);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    BrowseBtn->setAutoDefault(false);
    connect(BrowseBtn, &QPushButton::clicked, this, &TFormConnectionSettings::BrowseBtnClick);
    ComboPace = new QComboBox(g);
    ComboPace->setObjectName(QStringLiteral("ComboPace"));
    ComboPace->addItem(QStringLiteral("Real time"));
    ComboPace->addItem(QStringLiteral("As fast as possible"));
    ComboPace->setToolTip(
        QStringLiteral("Real time: a report every gate interval, as the counter sent them"));
    // The recording radio uses the model's RecordingType (4), so the model's test for type 4
    // applies to it.
    connectionButtons_->addButton(rbLocalFile, TQZ_ConnectionModel::RecordingType);
    l->addWidget(Caption("Use Data from File", g), 0, 0, 1, 3);
    l->addWidget(rbLocalFile, 1, 0);
    l->addWidget(cbLoopForEver, 1, 1, 1, 2);
    l->addWidget(new QLabel(QStringLiteral("Filename:"), g), 2, 0);
    l->addWidget(LocalFilename, 2, 1);
    l->addWidget(BrowseBtn, 2, 2);
    l->addWidget(new QLabel(QStringLiteral("Pace:"), g), 3, 0);
    l->addWidget(ComboPace, 3, 1, Qt::AlignLeft);
    l->addWidget(Bevel(g), 4, 0, 1, 3);
    return g;
}

QGroupBox* TFormConnectionSettings::BuildColorGroup()
{
    auto* g = new QGroupBox(QStringLiteral("Color"), this);
    g->setObjectName(QStringLiteral("ColorGroup"));
    auto* l = new QVBoxLayout(g);
    // The list ends at least 8 pixels above the group's bottom edge.
    l->setContentsMargins(8, 8, 8, 8);
    l->addWidget(new QLabel(QStringLiteral("Select a color to"), g));
    l->addWidget(new QLabel(QStringLiteral("identify the device:"), g));
    EditColor = new QLineEdit(g);
    EditColor->setObjectName(QStringLiteral("EditColor"));
    EditColor->setReadOnly(true);
    EditColor->setFocusPolicy(Qt::ClickFocus);
    EditColor->setCursor(Qt::PointingHandCursor);
    EditColor->installEventFilter(this);
    l->addWidget(EditColor);
    ColorListBox1 = new QListWidget(g);
    ColorListBox1->setObjectName(QStringLiteral("ColorListBox1"));
    for (const auto& c : DeviceColours) {
        QPixmap swatch(16, 12);
        swatch.fill(ToQColor(c.Rgb));
        // The temporary QPainter draws a border with its default pen and is destroyed at the end
        // of the statement, before the pixmap is used as an icon.
        QPainter(&swatch).drawRect(0, 0, 15, 11);
        auto* item = new QListWidgetItem(QIcon(swatch), QString::fromLatin1(c.Name), ColorListBox1);
        // Stored as uint so the value comes back with toUInt() in SetColour and SelectColourItem.
        item->setData(RoleRgb, static_cast<uint>(c.Rgb));
    }
    ColorListBox1->setMinimumHeight(80);
    // Hidden until EditColor is clicked; its place is kept so the dialog
    // does not change size when it appears.
    QSizePolicy keep = ColorListBox1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    keep.setVerticalPolicy(QSizePolicy::Expanding);
    ColorListBox1->setSizePolicy(keep);
    ColorListBox1->hide();
    l->addWidget(ColorListBox1, 1);
    // A mouse click and activation (Enter or a double click) both take the colour and close the
    // list.
    connect(ColorListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        SetColour(item->data(RoleRgb).toUInt());
        ColorListBox1->hide();
    });
    connect(ColorListBox1, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        SetColour(item->data(RoleRgb).toUInt());
        ColorListBox1->hide();
    });
    return g;
}

void TFormConnectionSettings::LoadFromSettings()
{
    const TQZ_StoredConnection s = model_.Load();
    // Until the device list is filled, the saved name stands for the choice,
    // so the main window can open the device before the dialog was shown.
    ComboPort->clear();
    if (!s.Port.empty())
        ComboPort->addItem(TUiFeedback::FromBytes(s.Port));
    // A stored UserID outside the combo's indices (0..4) leaves no item selected (-1).
    ComboUserID->setCurrentIndex(s.UserID >= 0 && s.UserID < ComboUserID->count() ? s.UserID : -1);
    // The list selection is set first; a stored colour that is not in the list selects nothing,
    // but EditColor still shows it.
    SelectColourItem(s.Colour);
    SetColour(s.Colour);
    cbRunLocalRpcServer->setChecked(s.RunLocalRpcServer);
    LocalRpcServerPort->setText(TUiFeedback::FromBytes(s.LocalRpcServerPort));
    cbRunLocalTcpServer->setChecked(s.RunLocalTcpServer);
    LocalTcpServerPort->setText(TUiFeedback::FromBytes(s.LocalTcpServerPort));
    RemoteIP->setText(TUiFeedback::FromBytes(s.RemoteIP));
    LocalDataPort->setText(TUiFeedback::FromBytes(s.LocalDataPort));
    RemoteServerIPPort->setText(TUiFeedback::FromBytes(model_.ShowRemoteServer()));
    LocalFilename->setText(QFile::decodeName(QByteArray::fromStdString(s.LocalFilename)));
    cbLoopForEver->setChecked(s.FileLoop);
    ComboPace->setCurrentIndex(s.FileAsFastAsPossible ? 1 : 0);
    // Checking a button by code does not emit idClicked, so the type is passed to the model
    // directly below.
    if (QAbstractButton* b = connectionButtons_->button(s.ConnectionType))
        b->setChecked(true);
    ConnectionTypeClick(s.ConnectionType);
}

void TFormConnectionSettings::WireFieldHandlers()
{
    // The three port fields share PortKeyPress and PortExit, each with its own settings key and
    // log prefix.
    LocalRpcServerPort->OnKeyPress = [this](char& c) {
        PortKeyPress(LocalRpcServerPort, "LocalRpcServerPort", c);
    };
    LocalRpcServerPort->OnExit = [this] {
        PortExit(LocalRpcServerPort, "LocalRpcServerPort", "LocalServerPortExit: ung\xFCltige Eingabe=");
    };
    LocalTcpServerPort->OnKeyPress = [this](char& c) {
        PortKeyPress(LocalTcpServerPort, "LocalTcpServerPort", c);
    };
    LocalTcpServerPort->OnExit = [this] {
        PortExit(LocalTcpServerPort, "LocalTcpServerPort", "LocalServerPortExit: ung\xFCltige Eingabe=");
    };
    LocalDataPort->OnKeyPress = [this](char& c) { PortKeyPress(LocalDataPort, "LocalDataPort", c); };
    LocalDataPort->OnExit = [this] {
        PortExit(LocalDataPort, "LocalDataPort", "LocalDataPortExit: ung\xFCltige Eingabe=");
    };
    RemoteIP->OnKeyPress = [this](char& c) { RemoteIPKeyPress(c); };
    RemoteIP->OnExit = [this] { RemoteIPExit(); };
    RemoteServerIPPort->OnKeyPress = [this](char& c) { RemoteServerIPPortKeyPress(c); };
    RemoteServerIPPort->OnExit = [this] { RemoteServerIPPortExit(); };
}

void TFormConnectionSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The flag is cleared after the fill, so later shows keep the list until it is opened again.
    if (portListStale_) {
        FillComboPortList();
        portListStale_ = false;
    }
}

bool TFormConnectionSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditColor && event->type() == QEvent::MouseButtonPress) {
        ColorListBox1->show();
        ColorListBox1->setFocus(Qt::MouseFocusReason);
        // The press is consumed, so the read-only field only opens the colour list.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormConnectionSettings::FillComboPortList()
{
    const TQZ_DeviceList list = model_.FillDeviceList(api_);
    if (!list.FailureText.empty())
        TUiFeedback::ErrorBox(this, TUiFeedback::FromBytes(list.FailureText));
    ComboPort->clear();
    for (const auto& name : list.Names)
        ComboPort->addItem(TUiFeedback::FromBytes(name));
    // Selected is -1 when the saved name is not listed; that leaves no item current, and OK then
    // stores an empty Port.
    ComboPort->setCurrentIndex(list.Selected);
    // Shows every device without a scroll bar.
    ComboPort->setMaxVisibleItems(static_cast<int>(list.Names.size()));
}

void TFormConnectionSettings::ConnectionTypeClick(int tag)
{
    // The model normalizes the tag (for example 5 or 9 become 1) and writes it to the settings.
    model_.SetConnectionType(tag);
}

void TFormConnectionSettings::OkBtnClick()
{
    // The click that left a field with refused text does not close the
    // dialog: the field keeps the focus until its text is valid or restored.
    // A field refused before another connection type was chosen no longer
    // counts.
    if (refusedField_ && FieldInUse(refusedField_))
        return;
    // Reached when there is no refused field or the marked field belongs to a type no longer
    // chosen; either way the mark is dropped.
    refusedField_ = nullptr;
    // The chosen type's fields may hold text typed while another type was
    // chosen, which leaving them did not judge; it is judged now.
    for (TKeyFilterEdit* field : {RemoteIP, LocalDataPort, RemoteServerIPPort}) {
        if (!FieldInUse(field))
            continue;
        // Runs the field's exit handler, which either stores the text or refuses it through
        // Refuse, which sets refusedField_. The first refusal stops OK; for example, type 2 with
        // RemoteIP "10.0.0" stops before LocalDataPort is checked.
        field->OnExit();
        if (refusedField_)
            return;
    }
    // A recording that cannot be read is told here, where another can be
    // chosen, not later as a failed open.
    if (model_.ConnectionType() == TQZ_ConnectionModel::RecordingType) {
        const std::string problem = TQZ_ConnectionModel::RecordingProblem(FileName(LocalFilename));
        if (!problem.empty()) {
            Logger.LogError("FormConnectionSettings.OkBtnClick: " + problem);
            TUiFeedback::ErrorBox(this, TUiFeedback::FromBytes(problem));
            LocalFilename->setFocus();
            return;
        }
    }
    TQZ_OkValues v;
    v.Port = TUiFeedback::ToLatin1(ComboPort->currentText());
    // The combo index: 0 is "Default", 1..4 the IDs, and -1 when nothing is selected.
    v.UserID = ComboUserID->currentIndex();
    // The last colour set by SetColour, already cut to 24 bits.
    v.Colour = colour_;
    v.RunLocalRpcServer = cbRunLocalRpcServer->isChecked();
    v.RunLocalTcpServer = cbRunLocalTcpServer->isChecked();
    v.LocalFilename = FileName(LocalFilename);
    v.FileLoop = cbLoopForEver->isChecked();
    v.FileAsFastAsPossible = ComboPace->currentIndex() == 1;
    // The connection type and the field texts are not part of OK's values; they were stored by
    // ConnectionTypeClick and the exit handlers.
    model_.StoreOk(v);
    accept();
}

void TFormConnectionSettings::reject()
{
    // Cancel while a field holds refused text: the field goes back to its
    // last accepted value, as Esc in the field would do.
    if (refusedField_ && refusedField_->OnKeyPress) {
        char esc = '\x1b';
        // A local copy, because the handler takes the character by reference; the Esc branch
        // reloads the stored text and clears the mark.
        refusedField_->OnKeyPress(esc);
    }
    refusedField_ = nullptr;
    QDialog::reject();
}

void TFormConnectionSettings::Refuse(TKeyFilterEdit* field, const std::string& logLine)
{
    TUiFeedback::Beep();
    Logger.LogError(logLine);
    // Marked before Refocus, so the focus handling and OK see the field as refused.
    refusedField_ = field;
    field->Refocus();
}

void TFormConnectionSettings::InvalidExit(TKeyFilterEdit* field, const std::string& logLine)
{
    // Refused text in a field the current type does not use is left as typed, without a beep, and
    // is checked again by OK once its type is chosen.
    if (FieldInUse(field)) {
        Refuse(field, logLine);
        return;
    }
    if (refusedField_ == field)
        refusedField_ = nullptr;
}

bool TFormConnectionSettings::FieldInUse(const TKeyFilterEdit* field) const
{
    const int type = model_.ConnectionType();
    if (field == RemoteIP)
        return TQZ_ConnectionModel::TypeUsesField(type, TQZ_ConnectionField::RemoteIP);
    if (field == LocalDataPort)
        return TQZ_ConnectionModel::TypeUsesField(type, TQZ_ConnectionField::LocalDataPort);
    if (field == RemoteServerIPPort)
        return TQZ_ConnectionModel::TypeUsesField(type, TQZ_ConnectionField::RemoteServer);
    // Any other field, such as the local server ports, is used by every type.
    return true;
}

void TFormConnectionSettings::PortKeyPress(TKeyFilterEdit* field, const std::string& key, char& ch)
{
    // Every key marks the field as edited; storing or restoring clears the mark.
    field->SetEdited(true);
    if (ch == '\b' || IsDigit(ch))
        return;
    const std::string text = Text(field);
    if (ch == '\r') {
        // Empty text is accepted and stored as empty, meaning no port is set.
        if (text.empty() || IsValidPort(text)) {
            model_.StoreField(key, text);
            field->SetEdited(false);
            return;
        }
        // ch is cleared for a refused Enter and for any other character that is not allowed.
        ch = 0;
        TUiFeedback::Beep();
        Logger.LogError("PortKeyPress.Enter: ung\xFC"
                        "ltigeEingabe=" +
                        text);
    } else if (ch == '\x1b') {
        // Esc reloads the last stored value, dropping whatever was typed.
        field->setText(TUiFeedback::FromBytes(model_.ReadField(key)));
        field->SetEdited(false);
        if (refusedField_ == field)
            refusedField_ = nullptr;
    } else {
        Logger.LogError(std::string("PortKeyPress: ung\xFC"
                                    "ltiges Zeichen=") +
                        ch);
        ch = 0;
        TUiFeedback::Beep();
    }
}

void TFormConnectionSettings::PortExit(TKeyFilterEdit* field, const std::string& key, const char* logText)
{
    const std::string text = Text(field);
    // The same rule as Enter: empty or a valid port is stored; anything else goes to InvalidExit.
    if (text.empty() || IsValidPort(text)) {
        model_.StoreField(key, text);
        field->SetEdited(false);
        if (refusedField_ == field)
            refusedField_ = nullptr;
        return;
    }
    InvalidExit(field, logText + text);
}

void TFormConnectionSettings::RemoteIPKeyPress(char& ch)
{
    RemoteIP->SetEdited(true);
    // Only digits, dots and backspace pass without a check; unlike the ports, text is stored only
    // if IsValidIP accepts it.
    if (ch == '\b' || ch == '.' || IsDigit(ch))
        return;
    const std::string text = Text(RemoteIP);
    if (ch == '\r') {
        if (IsValidIP(text)) {
            model_.StoreField("RemoteIP", text);
            RemoteIP->SetEdited(false);
            return;
        }
        ch = 0;
        TUiFeedback::Beep();
        Logger.LogError("RemoteIPKeyPress.Enter: ung\xFC"
                        "ltigeEingabe=" +
                        text);
    } else if (ch == '\x1b') {
        RemoteIP->setText(TUiFeedback::FromBytes(model_.ReadField("RemoteIP")));
        RemoteIP->SetEdited(false);
        if (refusedField_ == RemoteIP)
            refusedField_ = nullptr;
    } else {
        Logger.LogError(std::string("RemoteIPKeyPress: ung\xFC"
                                    "ltiges Zeichen=") +
                        ch);
        ch = 0;
        TUiFeedback::Beep();
    }
}

void TFormConnectionSettings::RemoteIPExit()
{
    const std::string text = Text(RemoteIP);
    if (IsValidIP(text)) {
        model_.StoreField("RemoteIP", text);
        RemoteIP->SetEdited(false);
        if (refusedField_ == RemoteIP)
            refusedField_ = nullptr;
        return;
    }
    InvalidExit(RemoteIP, "RemoteIPExit: ung\xFC"
                          "ltigeEingabe=" +
                              text);
}

void TFormConnectionSettings::RemoteServerIPPortKeyPress(char& ch)
{
    RemoteServerIPPort->SetEdited(true);
    if (ch == '\b' || ch == '.' || ch == ':' || IsDigit(ch))
        return;
    const std::string text = Text(RemoteServerIPPort);
    if (ch == '\r') {
        // Enter only updates the model's parsed address and shows its normalized form ("", "IP" or
        // "IP:port"); it is written to the settings when the field is left.
        if (model_.ParseRemoteServer(text)) {
            RemoteServerIPPort->setText(TUiFeedback::FromBytes(model_.ShowRemoteServer()));
            RemoteServerIPPort->SetEdited(false);
            return;
        }
        ch = 0;
        TUiFeedback::Beep();
        Logger.LogError("RemoteServerIPPortKeyPress: ung\xFC"
                        "ltige Eingabe=" +
                        text);
    } else if (ch == '\x1b') {
        // Esc shows the last accepted address, which may be newer than the stored one.
        RemoteServerIPPort->setText(TUiFeedback::FromBytes(model_.ShowRemoteServer()));
        RemoteServerIPPort->SetEdited(false);
        if (refusedField_ == RemoteServerIPPort)
            refusedField_ = nullptr;
    } else {
        Logger.LogError(std::string("RemoteServerIPPortKeyPress: ung\xFC"
                                    "ltiges Zeichen=") +
                        ch);
        ch = 0;
        TUiFeedback::Beep();
    }
}

void TFormConnectionSettings::RemoteServerIPPortExit()
{
    const std::string text = Text(RemoteServerIPPort);
    if (model_.ParseRemoteServer(text)) {
        RemoteServerIPPort->setText(TUiFeedback::FromBytes(model_.ShowRemoteServer()));
        RemoteServerIPPort->SetEdited(false);
        // Both settings keys are written only when the text is accepted on exit.
        model_.StoreRemoteServer();
        if (refusedField_ == RemoteServerIPPort)
            refusedField_ = nullptr;
        return;
    }
    InvalidExit(RemoteServerIPPort, "RemoteServerIPPortExit: ung\xFC"
                                    "ltige Eingabe=" +
                                        text);
}

void TFormConnectionSettings::BrowseBtnClick()
{
    const QString name = AskRecording ? AskRecording(LocalFilename->text()) : QString();
    // A cancelled chooser returns an empty name, so the field and the type stay as they are.
    if (name.isEmpty())
        return;
    LocalFilename->setText(name);
    // Choosing a file chooses its replay.
    rbLocalFile->setChecked(true);
    // setChecked does not emit idClicked, so the type is given to the model here.
    ConnectionTypeClick(TQZ_ConnectionModel::RecordingType);
}

void TFormConnectionSettings::SetColour(uint32_t rgb)
{
    // The high byte is dropped, so colour_ is always 0xRRGGBB.
    colour_ = rgb & 0xFFFFFF;
    QPalette p = EditColor->palette();
    p.setColor(QPalette::Base, ToQColor(colour_));
    EditColor->setPalette(p);
}

void TFormConnectionSettings::SelectColourItem(uint32_t rgb)
{
    ColorListBox1->clearSelection();
    // The first entry with this value becomes current; with no match, nothing is selected.
    for (int i = 0; i < ColorListBox1->count(); ++i)
        if (ColorListBox1->item(i)->data(RoleRgb).toUInt() == rgb) {
            ColorListBox1->setCurrentRow(i);
            return;
        }
}

TQZ_ConnectionFields TFormConnectionSettings::Fields() const
{
    // A snapshot of the widgets as they are now, including text that has not been stored.
    TQZ_ConnectionFields f;
    f.ConnectionType = model_.ConnectionType();
    f.DeviceName = TUiFeedback::ToLatin1(ComboPort->currentText());
    f.DeviceListEmpty = ComboPort->count() == 0;
    f.RemoteIP = Text(RemoteIP);
    f.LocalDataPort = Text(LocalDataPort);
    f.RemoteServerText = Text(RemoteServerIPPort);
    f.RecordingFile = FileName(LocalFilename);
    f.ReplayAsFastAsPossible = ComboPace->currentIndex() == 1;
    f.ReplayLoop = cbLoopForEver->isChecked();
    f.UserIdIndex = ComboUserID->currentIndex();
    return f;
}

std::string TFormConnectionSettings::GetOpenString() const
{
    // Built from the current widgets, not from the stored settings.
    return TQZ_ConnectionModel::OpenString(Fields());
}

std::string TFormConnectionSettings::GetConnectionText() const
{
    return TQZ_ConnectionModel::ConnectionText(Fields());
}

bool TFormConnectionSettings::GetRunLocalRpcServer() const
{
    return cbRunLocalRpcServer->isChecked();
}
bool TFormConnectionSettings::GetRunLocalTcpServer() const
{
    return cbRunLocalTcpServer->isChecked();
}

namespace {
uint16_t PortOf(const QLineEdit* field)
{
    const std::string text = Text(field);
    int32_t value = 0;
    // Gives 0 for empty, invalid or unreadable text; for example "8080" gives 8080.
    return IsValidPort(text) && TryStrToInt(text, value) ? static_cast<uint16_t>(value) : 0;
}
} // namespace

uint16_t TFormConnectionSettings::GetLocalRpcServerPort() const
{
    return PortOf(LocalRpcServerPort);
}
uint16_t TFormConnectionSettings::GetLocalTcpServerPort() const
{
    return PortOf(LocalTcpServerPort);
}

void TFormConnectionSettings::SetLocalServerPorts(uint16_t rpcPort, uint16_t tcpPort)
{
    const auto fill = [this](TKeyFilterEdit* field, const char* key, uint16_t port) {
        // Only an empty field takes a port, and only a nonzero one; for example, rpcPort 5000 with
        // an empty field shows and stores "5000", while a field that already holds text is kept.
        if (port == 0 || !field->text().isEmpty())
            return;
        const std::string text = IntToStr(port);
        field->setText(QString::fromLatin1(text.c_str()));
        model_.StoreField(key, text);
    };
    fill(LocalRpcServerPort, "LocalRpcServerPort", rpcPort);
    fill(LocalTcpServerPort, "LocalTcpServerPort", tcpPort);
}

uint32_t TFormConnectionSettings::GetColor() const
{
    // 0xRRGGBB; the model converts it for "PortColor".
    return colour_;
}
