/*
 * The window that lists infos, warnings and errors: Save, AutoSave and Clear above a list widget
 * that mirrors a TMessageList. Each message goes through AddLine, which updates list_ first and
 * then makes the widget match it: it appends an entry, drops the oldest at the limit, or rewrites
 * the last item when list_ reports a further repeat. Errors show, raise and activate the window,
 * warnings show and raise it, and infos only add a line. The AutoSave box opens and closes list_'s
 * auto-save file through cbxAutoSaveClick. Every auto-save failure goes through AutoSaveFailed,
 * which turns auto-save off without running that handler again.
 */
#include "diagnostics/ui/Fehlermeldung.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <stdexcept>

#include "diagnostics/LogUnit.h"
#include "widgets/UiFeedback.h"

TFormFehler::TFormFehler(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormFehler"));
    setWindowTitle(QStringLiteral("Orvane  ZVRA : Infos/Warnings/Errors"));
    resize(640, 300);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(6, 4, 6, 4);
    SaveBtn = new QPushButton(QStringLiteral("Save..."), Panel1);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    cbxAutoSave = new QCheckBox(QStringLiteral("AutoSave"), Panel1);
    cbxAutoSave->setObjectName(QStringLiteral("cbxAutoSave"));
    ClearBtn = new QPushButton(QStringLiteral("Clear"), Panel1);
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    top->addWidget(SaveBtn);
    top->addSpacing(12);
    top->addWidget(cbxAutoSave);
    top->addStretch(1);
    top->addWidget(ClearBtn);
    layout->addWidget(Panel1);

    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setUniformItemSizes(true);
    layout->addWidget(ListBox, 1);

    connect(SaveBtn, &QPushButton::clicked, this, &TFormFehler::SaveBtnClick);
    connect(ClearBtn, &QPushButton::clicked, this, &TFormFehler::ClearBtnClick);
    // toggled, not clicked: SetAutoSave must run the handler when the state changes.
    connect(cbxAutoSave, &QCheckBox::toggled, this, &TFormFehler::cbxAutoSaveClick);
    // SaveBtnClick and cbxAutoSaveClick get their file name only through this callable; an empty
    // optional means no file was chosen.
    AskSaveFileName = [this] { return AskWithSaveDialog(); };
}

TFormFehler::~TFormFehler() = default;

void TFormFehler::AddError(const std::string& message)
{
    AddLine("ERROR: " + message, true);
    ShowLast();
    show();
    raise();
    // Only errors take the focus; warnings raise the window without activating it.
    activateWindow();
}

void TFormFehler::AddWarning(const std::string& message)
{
    AddLine("WARNING: " + message, true);
    ShowLast();
    show();
    raise();
}

void TFormFehler::AddInfo(const std::string& message)
{
    AddLine(message, true);
}

void TFormFehler::AddLine(const std::string& text, bool withTime)
{
    std::string entry;
    try {
        // When the auto-save write throws, entry is still empty here, so the catch takes it from
        // the list's last entry, or uses the bare text when a limit of 0 kept nothing.
        entry = list_.AddLine(text, withTime);
    } catch (const std::exception& e) {
        // The entry is in the list; only the file missed it.
        entry = list_.Entries().empty() ? text : list_.Entries().back();
        AutoSaveFailed("FormFehler.AddLine", e);
    }
    // A limit of 0 keeps nothing in list_, so the widget is emptied to match instead of showing
    // the entry.
    if (list_.MaxLines() <= 0) {
        ListBox->clear();
        return;
    }
    if (list_.ReplacedLast() && ListBox->count() > 0) {
        // A further repeat of the same message: only its count changes.
        ListBox->item(ListBox->count() - 1)->setText(TUiFeedback::FromBytes(entry));
        return;
    }
    // Trims to one below the limit before adding. With a limit of 100 and 100 items, item 0 goes
    // and the count stays 100, as TMessageList::Append drops its oldest entry.
    while (ListBox->count() >= list_.MaxLines())
        delete ListBox->takeItem(0);
    ListBox->addItem(TUiFeedback::FromBytes(entry));
}

void TFormFehler::ShowLast()
{
    if (ListBox->count() > 0)
        ListBox->scrollToItem(ListBox->item(ListBox->count() - 1), QAbstractItemView::PositionAtTop);
}

void TFormFehler::SetMaxLines(int limit)
{
    list_.SetMaxLines(limit);
    // list_ ignores a negative limit, so the widget trims to the limit list_ kept, not to the
    // argument.
    while (ListBox->count() > list_.MaxLines())
        delete ListBox->takeItem(0);
}

void TFormFehler::SetSaveFileName(const std::string& path)
{
    saveFileName_ = path;
}

void TFormFehler::SetAutoSave(bool on)
{
    // Setting the state the box already has emits no toggled, so the auto-save file is neither
    // reopened nor closed.
    cbxAutoSave->setChecked(on);
}

void TFormFehler::SetTitle(const std::string& title)
{
    // An empty title keeps the current caption.
    if (!title.empty())
        setWindowTitle(TUiFeedback::FromBytes("Orvane ZVRA " + title + " : Infos/Warnings/Errors"));
}

void TFormFehler::SaveBtnClick()
{
    const std::optional<std::string> path = AskSaveFileName();
    if (!path)
        return;
    try {
        list_.SaveToFile(*path);
    } catch (const std::exception& e) {
        Logger.LogError(std::string("FormFehler.SaveBtnClick: ") + e.what());
        TUiFeedback::ErrorBox(this, TUiFeedback::FromBytes(e.what()));
    }
}

void TFormFehler::ClearBtnClick()
{
    list_.Clear();
    ListBox->clear();
}

void TFormFehler::cbxAutoSaveClick()
{
    autoSaveOn_ = cbxAutoSave->isChecked();
    Logger.Log(std::string("FormFehler.cbxAutoSaveClick checked=") + (autoSaveOn_ ? "True" : "False"));
    if (autoSaveOn_ && saveFileName_.empty()) {
        Logger.Log("FormFehler.cbxAutoSaveClick Dateiname abfragen");
        // Unattended, no dialog appears, so without a preset name auto-save stays off.
        const std::optional<std::string> path = unattended_ ? std::nullopt : AskSaveFileName();
        if (path && !path->empty()) {
            saveFileName_ = *path;
        } else {
            autoSaveOn_ = false;
            Logger.Log("kein Dateiname ausgew\xE4hlt -> kein AutoSave");
        }
        Logger.Log("Dateiname=" + saveFileName_);
    }
    if (autoSaveOn_) {
        try {
            list_.OpenAutoSave(saveFileName_);
            Logger.Log("AutoSaveDatei opened: " + saveFileName_);
            return;
        } catch (const std::exception& e) {
            AutoSaveFailed("FormFehler.cbxAutoSaveClick", e);
            return;
        }
    }
    // Switching off clears the name, so the next switch-on asks again unless SetSaveFileName sets
    // one first.
    list_.CloseAutoSave();
    saveFileName_.clear();
    Logger.Log("AutoSaveDatei geschlossen");
}

void TFormFehler::AutoSaveFailed(const std::string& place, const std::exception& e)
{
    // Auto-save goes off before the box appears, so messages arriving while
    // it is open do not fail (and report) again.
    Logger.LogError(place + ": " + e.what());
    autoSaveOn_ = false;
    list_.CloseAutoSave();
    saveFileName_.clear();
    {
        // Blocking toggled keeps setChecked(false) from running cbxAutoSaveClick, which would
        // close the file again and log it twice.
        const QSignalBlocker quiet(cbxAutoSave);
        cbxAutoSave->setChecked(false);
    }
    Logger.Log("AutoSaveDatei geschlossen");
    // Unattended, the failure is listed as an error instead. Auto-save is already off, so that
    // AddLine writes no file and cannot fail again.
    if (unattended_)
        AddError(e.what());
    else
        TUiFeedback::ErrorBox(this, TUiFeedback::FromBytes(e.what()));
}

std::optional<std::string> TFormFehler::AskWithSaveDialog()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("log"));
    dialog.setNameFilters({QStringLiteral("Log files (*.log)"), QStringLiteral("Text files (*.txt)"),
                           QStringLiteral("all files (*)")});
    // Cancel or an empty selection gives nullopt; a name typed without an extension gets .log.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}
