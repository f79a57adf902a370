// Program entry: the program-wide objects exist before any window (the debug
// log and the settings store are initialised with their units), then the
// seven windows are created in order, main window first.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "acquisition/QZ_GetReportThread.h"
#include "device/QZ_DeviceApi.h"
#include "diagnostics/LogUnit.h"
#include "base/CommonTypes.h"
#include "shell/ui/MessageBoxes.h"
#include "shell/ui/ProgramWindows.h"
#include "shell/ui/SignalCloser.h"
#include "shell/ui/ZVAM_Graphic.h"

int main(int argc, char** argv)
{
    // A file-size limit must not kill the program: the debug log, the
    // measurement logs and the settings then see EFBIG and handle it like a
    // full disk.
    IgnoreFileSizeSignal();
    // SIGTERM and SIGINT close the program in order from the very start, as
    // they do later; the window acts on them once the event loop runs.
    TSignalCloser::CatchSignals();
    QApplication app(argc, argv);
    // Qt takes every locale category from the desktop. The system's error
    // texts (strerror) join the program's own English texts in the message
    // list and the logs, which hold Latin-1 bytes: a German desktop's UTF-8
    // translations would be garbled there, so they stay English. Numbers
    // never depend on the process locale.
    std::setlocale(LC_MESSAGES, "C");
    int result = 0;
    try {
        TQZ_DeviceApi& api = TQZ_LibraryApi::Instance();
        TForm1 form1(api);
        // A write error that closes the debug log (possibly on the report
        // thread) reaches the message list through the event loop.
        Logger.SetWriteErrorHandler([&form1](const std::string& text) {
            QMetaObject::invokeMethod(
                &form1, [&form1, text] { form1.AddError(text); }, Qt::QueuedConnection);
        });
        struct TDropHandler {
            ~TDropHandler() { Logger.SetWriteErrorHandler({}); }
        } dropHandler;
        form1.RunGuarded(&TForm1::FormCreate);
        // The windows after the main one read their keys from the loaded file.
        TProgramWindows windows(api, &form1);
        form1.SetWindows(&windows);
        TSignalCloser closer(&form1);
        // Closing the main window ends the program even while the message
        // list or the LED window is still open.
        form1.OnClosed = [] { QCoreApplication::exit(0); };
        form1.show();
        result = app.exec();
        form1.SetWindows(nullptr);
        // Settings that could not be kept are told where a script that
        // started the program sees it: standard error and the exit status.
        if (!form1.CloseProblem().empty()) {
            std::fprintf(stderr, "%s: ERROR: %s\n", TMessageBoxes::Title().c_str(),
                         form1.CloseProblem().c_str());
            if (result == 0)
                result = EXIT_FAILURE;
        }
    } catch (const std::exception& e) {
        Logger.LogError("Application Exception (" + ExceptionClassName(e) + "): " + e.what());
    }
    // A report thread cut loose at closing ends once its library call returns.
    TQZ_GetReportThread::WaitForAllEnded(std::chrono::milliseconds(2000));
    return result;
}
