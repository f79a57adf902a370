#include "shell/ui/ReportThreadLink.h"

#include <QCoreApplication>

#include "acquisition/ZVAM_Session.h"
#include "base/ProgramValues.h"
#include "diagnostics/LogUnit.h"
#include "shell/ui/MainContext.h"
#include "shell/ui/MainMessages.h"
#include "shell/ui/MessageBoxes.h"

TReportThreadLink::TReportThreadLink(TMainContext& context, TZVAM_Session& session)
    : ctx_(context), session_(session)
{
    TZVAM_Session::TThreadEvents events;
    events.OnError = [this](const std::string& text) { Guard([&] { ThreadEventError(text); }); };
    events.OnResult = [this](int code, const std::string& text) {
        Guard([&] { ThreadEventResult(code, text); });
    };
    events.OnOverflow = [this] { Guard([&] { ThreadEventOverflow(); }); };
    events.OnReport = [this](uint16_t code, const std::string& text) {
        Guard([&] {
            if (OnReport)
                OnReport(code, text);
        });
    };
    session_.SetThreadEvents(std::move(events));
}

TReportThreadLink::~TReportThreadLink()
{
    session_.Shutdown();
}

void TReportThreadLink::Guard(const std::function<void()>& handler)
{
    ++busy_;
    try {
        handler();
    } catch (const std::exception& e) {
        ctx_.Boxes->ExceptionReport(e);
    }
    --busy_;
}

void TReportThreadLink::StartThread(bool ClearDropsReports)
{
    Logger.Log("Form1.StartThread");
    TerminateReportThread();
    session_.Start(ClearDropsReports, ProgramValues.NumberFormat.DecimalSeparator);
    Logger.Log("Form1.StartThread: GetReportThread created");
    Logger.Log("Form1.StartThread END");
}

void TReportThreadLink::TerminateReportThread()
{
    ++busy_;
    session_.Stop([] { QCoreApplication::processEvents(); });
    --busy_;
}

void TReportThreadLink::ThreadEventError(const std::string& text)
{
    ctx_.Messages->AddError(text);
}

void TReportThreadLink::ThreadEventResult(int code, const std::string& text)
{
    switch (code) {
    case 0:
        if (!text.empty())
            ctx_.Messages->AddError(text);
        break;
    case 7:
        // The end of a replayed recording is where it was meant to stop, no
        // fault: listed, without raising the message list.
        if (!text.empty())
            ctx_.Messages->AddInfo(text);
        if (AcquisitionStopped)
            AcquisitionStopped(text);
        break;
    case 3:
    case 4: // connection lost: try to open it again
        if (!text.empty())
            ctx_.Messages->AddError(text);
        if (ConnectionLost)
            ConnectionLost(text);
        if (OpenDevice)
            OpenDevice();
        break;
    case 9:
        ctx_.Boxes->ErrorBox(text);
        ctx_.Messages->AddError(text);
        if (AcquisitionStopped)
            AcquisitionStopped(text);
        if (ForgetConnection)
            ForgetConnection();
        break;
    default:
        break;
    }
}

void TReportThreadLink::ThreadEventOverflow()
{
    Logger.Log("ThreadEventOverflow");
    ctx_.Messages->AddWarning("Device overflow! Data lost!");
    if (CountOverflow)
        CountOverflow();
}

bool TReportThreadLink::Exists() const
{
    return session_.Running();
}

uint16_t TReportThreadLink::HeaderWord() const
{
    return session_.HeaderWord();
}

bool TReportThreadLink::TakeNewData()
{
    return session_.TakeNewData();
}

void TReportThreadLink::AddCmd(const std::string& command)
{
    session_.AddCmd(command);
}

void TReportThreadLink::SetDecimalSeparator(char separator)
{
    session_.SetDecimalSeparator(separator);
}

void TReportThreadLink::Shutdown()
{
    session_.Shutdown();
}
