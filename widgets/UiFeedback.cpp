#include "widgets/UiFeedback.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringDecoder>

namespace {

int beeps = 0;
TUiFeedback::TBoxHook& BoxHook()
{
    static TUiFeedback::TBoxHook hook;
    return hook;
}

} // namespace

void TUiFeedback::Beep()
{
    ++beeps;
    QApplication::beep();
}

int TUiFeedback::BeepCount()
{
    return beeps;
}

void TUiFeedback::ErrorBox(QWidget* parent, const QString& text)
{
    if (BoxHook()) {
        BoxHook()(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

void TUiFeedback::SetErrorBoxHook(TBoxHook hook)
{
    BoxHook() = std::move(hook);
}

QString TUiFeedback::FromBytes(const std::string& bytes)
{
    // The program's own texts are Latin-1 ("\xFC"); the counter library,
    // file names and a settings file edited on Linux bring UTF-8. Valid
    // UTF-8 is taken as such (a replacement character it holds included),
    // anything else as Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string TUiFeedback::ToLatin1(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text)
        bytes += c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?';
    return bytes;
}
