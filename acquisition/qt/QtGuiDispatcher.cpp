#include "acquisition/qt/QtGuiDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

TQtGuiDispatcher::TQtGuiDispatcher(QObject* parent)
    : QObject(parent), dispatcher_([this](std::function<void()> call) {
          // Queued to this object: Qt drops the call if the object is gone first.
          QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
      })
{
}

TQtGuiDispatcher::~TQtGuiDispatcher()
{
    // Before the QObject part goes: no call may be queued to it any more, and
    // threads waiting for a call that will now never run are let go.
    dispatcher_.Shutdown();
}

void TQtGuiDispatcher::ProcessEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
