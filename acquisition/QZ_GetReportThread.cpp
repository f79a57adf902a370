#include "acquisition/QZ_GetReportThread.h"

#include <pthread.h>

#include <charconv>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <utility>

#include "device/QZ_CommandEncoding.h"
#include "device/QZ_Commands.h"
#include "device/QZ_DeviceApi.h"
#include "diagnostics/LogUnit.h"
#include "measurement/QZ_DataManagement.h"

namespace {

// Every thread object alive, so the end of the program can wait for the
// detached ones before the library and the debug log go away.
struct TLiveThreads {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

uint64_t NextSerial()
{
    static std::atomic<uint64_t> serial{0};
    return ++serial;
}

TLiveThreads& LiveThreads()
{
    static TLiveThreads live;
    return live;
}

/// Header codes of the service reports the loop tells apart.
enum THeaderCode : int {
    CodeData = 0x7000, // below: measurement and raw-data reports
    CodeRawData = 0x6000,
    CodeVersion = 0x7001,
    CodeBlockStart = 0x7002,
    CodeBlockEnd = 0x7003,
    CodeAck = 0x7004,
    CodeSeconds = 0x7015,
    CodeNewHeader = 0x7020,
    CodeSuppress = 0x7022,
    CodeExtraBytes = 0x7040,
    CodeDigitalInputs = 0x7100,
    CodeErrorMask = 0x7800,
    CodeReSync = 0x7F51,
    OverflowBit = 0x8000,
};

/// Upper-case hex text of at least four digits.
std::string HexWord(int value)
{
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<uint32_t>(value), 16);
    std::string text(buf, end);
    for (char& c : text)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    if (text.size() < 4)
        text.insert(0, 4 - text.size(), '0');
    return text;
}

/// The header code: the first four characters as a hex number.
int HeaderCode(const std::string& report)
{
    const std::string_view digits = std::string_view(report).substr(0, 4);
    // from_chars alone would take a sign or fewer digits.
    if (digits.size() < 4 || digits.find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos)
        throw EConvertError("'$" + std::string(digits) + "' is not a valid integer value");
    int code = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), code, 16);
    return code;
}

/// The report without its header and separator, blanks and control characters removed.
std::string ReportBody(const std::string& report)
{
    if (report.size() <= 5)
        return {};
    size_t b = 5, e = report.size();
    while (b < e && static_cast<unsigned char>(report[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(report[e - 1]) <= 32)
        --e;
    return report.substr(b, e - b);
}

std::string ExceptionText(const std::exception& e, std::string_view place)
{
    return "Exception(" + ExceptionClassName(e) + ") " + std::string(place) + ": " + e.what();
}

} // namespace

TQZ_GetReportThread::TQZ_GetReportThread(TQZ_DataManagement& dataManagement, TQZ_DeviceApi& device,
                                         const TQZ_GuiDispatcher& gui)
    : serial_(NextSerial()), dataManagement_(dataManagement), device_(device), gui_(gui),
      decimalSeparator_(SystemFormatSettings().DecimalSeparator)
{
    TLiveThreads& live = LiveThreads();
    std::lock_guard guard(live.mutex);
    ++live.count;
}

TQZ_GetReportThread::~TQZ_GetReportThread()
{
    Logger.Log("GetReportThread.Destroy");
    {
        std::lock_guard guard(lock_);
        commandQueue_.clear();
    }
    header_.reset();
    Logger.Log("GetReportThread.Destroy END");
    TLiveThreads& live = LiveThreads();
    std::lock_guard guard(live.mutex);
    --live.count;
    live.changed.notify_all();
}

TQZ_GetReportThread* TQZ_GetReportThread::Start(std::unique_ptr<TQZ_GetReportThread> thread)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, StackSize);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    TQZ_GetReportThread* self = thread.get();
    pthread_t id;
    int rc = pthread_create(&id, &attr, &ThreadMain, self);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "GetReportThread: thread not created");
    thread.release(); // the thread frees itself
    return self;
}

void* TQZ_GetReportThread::ThreadMain(void* self)
{
    std::unique_ptr<TQZ_GetReportThread> thread(static_cast<TQZ_GetReportThread*>(self));
    try {
        thread->Execute();
    } catch (const std::exception& e) {
        // Only a derived body can get here; ours catches everything itself.
        Logger.LogError(ExceptionText(e, "in Execute"));
    }
    if (thread->OnTerminate)
        thread->HandOver([&] { thread->OnTerminate(*thread); });
    return nullptr;
}

void TQZ_GetReportThread::AddCmd(std::string_view command)
{
    if (command.empty())
        return;
    Logger.Log("GetReportThread.AddCmd " + HexText(command));
    std::lock_guard guard(lock_);
    commandQueue_.emplace_back(command);
}

void TQZ_GetReportThread::SetDecimalSeparator(char separator)
{
    decimalSeparator_.store(separator);
}

bool TQZ_GetReportThread::TakeNewData()
{
    std::lock_guard guard(lock_);
    return std::exchange(newData_, false);
}

void TQZ_GetReportThread::Terminate()
{
    terminated_.store(true);
}

void TQZ_GetReportThread::Detach()
{
    {
        std::lock_guard guard(useLock_);
        detached_ = true;
    }
    detachSource_.request_stop();
}

bool TQZ_GetReportThread::UseDataManagement(const std::function<void(TQZ_DataManagement&)>& use)
{
    std::lock_guard guard(useLock_);
    if (detached_)
        return false;
    use(dataManagement_);
    return true;
}

void TQZ_GetReportThread::Execute()
{
    Logger.Log("GetReportThread.Execute START");
    try {
        while (!Terminated()) {
            std::string report;
            int result = 0;
            try {
                result = device_.GetReport(decimalSeparator_.load(), report);
            } catch (const std::exception& e) {
                PostErrorText(ExceptionText(e, "nach ZV_GetReport"));
                EndOnError();
                break;
            }
            if (!EvaluateResult(result, report))
                break;
            // While reports have stopped coming (or every so often while
            // they come), what the log files hold back goes into them.
            if (result != 1 || ++sinceFlushCheck_ >= FlushCheckReports) {
                sinceFlushCheck_ = 0;
                UseDataManagement([](TQZ_DataManagement& data) { data.FlushStaleLogs(); });
            }
            if (!Terminated() && !SendNextCommand())
                break;
        }
        Logger.Log(std::string("GetReportThread.Terminated=") + (Terminated() ? "True" : "False"));
    } catch (const std::exception& e) {
        PostErrorText(ExceptionText(e, "in Execute"));
        EndOnError();
    }
    // The last reports are in the logs before anyone hears the thread has ended.
    UseDataManagement([](TQZ_DataManagement& data) { data.FlushLogs(); });
    Logger.Log("GetReportThread.Execute END");
}

bool TQZ_GetReportThread::EvaluateResult(int result, const std::string& report)
{
    switch (result) {
    case 1:
        if (!report.empty()) {
            {
                std::lock_guard guard(lock_);
                newData_ = true;
            }
            ReportAuswerten(report);
        }
        return true;
    case 0:
        PostResult(0, report);
        return true;
    case 3:
    case 4:
    case 9:
        PostResult(result, report);
        EndOnError();
        return false;
    case 7:
        PostResult(7, report);
        if (device_.IsFileDevice()) {
            Logger.Log("GetReportThread.FileDevice closed -> Terminate");
            Terminate();
            return false;
        }
        return true;
    default:
        return true;
    }
}

bool TQZ_GetReportThread::SendNextCommand()
{
    std::string command;
    {
        std::lock_guard guard(lock_);
        if (commandQueue_.empty())
            return true;
        command = std::move(commandQueue_.front());
        commandQueue_.pop_front();
    }
    try {
        const std::string escaped = EncodeCommand(command);
        Logger.Log("GetReportThread ansiCmd=" + HexText(escaped));
        std::string errorText; // the library's text is not shown
        if (device_.SendCommand(escaped, errorText) != 1)
            Logger.LogError("GetReportThread: * ZV_SendCommand FAILED " + HexText(escaped));
        else if (ClearBufferDropsReports &&
                 command == std::string(1, static_cast<char>(TQZ_Commands::ClearBuffer)))
            UseDataManagement([](TQZ_DataManagement& data) { data.ReportsDiscarded(); });
    } catch (const std::exception& e) {
        PostErrorText(ExceptionText(e, "nach ZV_SendCommand"));
        EndOnError();
        return false;
    }
    return true;
}

void TQZ_GetReportThread::EndOnError()
{
    Logger.LogError("GetReportThread.Terminate");
    Terminate();
}

void TQZ_GetReportThread::ReportAuswerten(const std::string& report)
{
    try {
        code_ = HeaderCode(report);
        const std::string body = ReportBody(report);

        if (code_ != CodeData) {
            if (code_ == lastCode_) {
                if (!repeatLogged_) {
                    repeatLogged_ = true;
                    Logger.Log("ReportAuswerten: Data Header " + HexWord(code_) + " repeated...");
                }
            } else {
                Logger.Log("ReportAuswerten: Data=" + report);
                repeatLogged_ = false;
                lastCode_ = code_;
            }
        }

        bool post = false;
        uint16_t word = static_cast<uint16_t>(code_);
        if (code_ & OverflowBit) {
            const std::string text = "Overflow Header=" + HexWord(code_);
            if (overflowRun_ == 0)
                PostOverflow(text);
            else
                Logger.Log("ReportAuswerten: Ignore " + text);
            ++overflowRun_;
            code_ &= ~OverflowBit;
            word = static_cast<uint16_t>(code_);
            // A data report tells the data object itself; any other report
            // with the bit says data were lost before the next one all the same.
            if (code_ >= CodeData)
                UseDataManagement(
                    [](TQZ_DataManagement& data) { data.SuppressNextFrequency(TQZ_Break::Overflow); });
        } else if (overflowRun_ > 0) {
            Logger.Log("ReportAuswerten: Reihe der OverflowBits beendet, Counter=" + IntToStr(overflowRun_));
            overflowRun_ = 0;
        }

        if ((code_ & CodeErrorMask) == CodeErrorMask && code_ != CodeReSync) {
            Logger.LogError("ReportAuswerten: " + report);
            post = !repeatLogged_;
            code_ = CodeData; // the word handed over keeps the error code
        }

        EvaluateCode(report, body, post);
        if (post) {
            // The main window applies the thread's current header word for
            // data reports and header reports.
            if (code_ < CodeData || code_ == CodeNewHeader)
                shownHeaderWord_ = currentHeaderWord_.load();
            PostReport(word, report);
        }
    } catch (const EConvertError& e) {
        // A corrupted report (a header that is no number, a bad field in a
        // service report) is lost like a short one: told, counted as a break
        // in the data, and acquisition goes on with the next report.
        Logger.Log(ExceptionText(e, "in ReportAuswerten"));
        UseDataManagement([&](TQZ_DataManagement& data) { data.TransferError(report); });
    } catch (const std::exception& e) {
        Logger.Log(ExceptionText(e, "in ReportAuswerten"));
        throw;
    }
}

void TQZ_GetReportThread::EvaluateCode(const std::string& report, const std::string& body, bool& post)
{
    if (code_ < CodeData) {
        if (code_ != currentHeaderWord_.load()) {
            DecodeNewHeader(code_);
            post = true;
        }
        if (code_ < CodeRawData)
            HandleData(report);
        else
            HandleRawData(report);
        return;
    }
    switch (code_) {
    case CodeData:
        break;
    case CodeVersion:
        Logger.Log("ReportAuswerten Version: " + report);
        post = true;
        break;
    case CodeBlockStart:
        inBlock_ = true;
        StartBlock(body);
        post = true;
        break;
    case CodeBlockEnd:
        if (inBlock_) {
            StopBlock();
            inBlock_ = false;
            post = true;
        } else {
            Logger.Log("ReportAuswerten: BlockEnde ignorieren, kein zugeh\xF6"
                       "riges BlockAnfang");
        }
        break;
    case CodeAck:
        post = true;
        break;
    case CodeSeconds:
        Logger.Log("ReportAuswerten Seconds: " + body);
        post = true;
        break;
    case CodeNewHeader:
        DecodeNewHeader(StrToInt(body));
        // A repeated header report is passed only when it brings another
        // word: the main window must see every change of the header word.
        post = !repeatLogged_ || currentHeaderWord_.load() != shownHeaderWord_;
        break;
    case CodeExtraBytes:
        if (body.empty()) {
            Logger.LogError("empfangene Zusatzbytes sind leer!");
        } else {
            const auto extra = static_cast<uint8_t>(StrToInt("$" + body) & 0xFF);
            post = extra != lastExtraByte_;
            lastExtraByte_ = extra;
        }
        break;
    case CodeDigitalInputs:
        UseDataManagement([&](TQZ_DataManagement& data) { data.AddFDIData(report); });
        break;
    case CodeReSync:
        UseDataManagement([&](TQZ_DataManagement& data) { data.ReSync(body); });
        post = true;
        break;
    case CodeSuppress: {
        // Data were dropped (by a clear-buffer command of any client, at the
        // wrap of a looping replay): the data object hears it here, on the
        // report thread, before the next report is stored. The counter
        // library's own notices of that stay here (a client clearing the
        // buffer 150 times a second would otherwise hold the thread in as
        // many hand-overs); a counter's plain $7022 goes on to the window.
        const TQZ_Break cause = BreakOfSuppressReport(body);
        UseDataManagement([&](TQZ_DataManagement& data) { data.SuppressNextFrequency(cause); });
        post = cause == TQZ_Break::Suppressed;
        break;
    }
    default:
        post = true;
        break;
    }
}

void TQZ_GetReportThread::DecodeNewHeader(int word)
{
    Logger.Log("DecodeNewHeader: " + HexWord(word));
    if (!header_)
        header_ = std::make_unique<TQZHeader>(static_cast<uint16_t>(word));
    else
        header_->SetHeader(static_cast<uint16_t>(word));
    currentHeaderWord_.store(header_->HeaderWord);
    Logger.Log("DecodeNewHeader ENDE ");
}

void TQZ_GetReportThread::StartBlock(const std::string&)
{
    throw EQZ_Exception("In abgeleiteten Klassen \xFC"
                        "berschreiben: StartBlock");
}

void TQZ_GetReportThread::StopBlock()
{
    throw EQZ_Exception("In abgeleiteten Klassen \xFC"
                        "berschreiben: StopBlock");
}

void TQZ_GetReportThread::HandleData(const std::string& report)
{
    HandleExtracted(report, false);
}

void TQZ_GetReportThread::HandleRawData(const std::string& report)
{
    HandleExtracted(report, true);
}

void TQZ_GetReportThread::HandleExtracted(const std::string& report, bool raw)
{
    UseDataManagement([&](TQZ_DataManagement& data) {
        if (raw)
            data.ExtractRawData(report);
        else
            data.ExtractData(report);
    });
    if (!header_)
        return;
    remainTime_ = header_->IntervalMs / 1000.0;
    if (remainTime_ >= 5)
        PostInfo("RemainTime=" + FloatToStr(remainTime_, TFormatSettings{}));
}

void TQZ_GetReportThread::HandOver(const std::function<void()>& call)
{
    gui_.RunBlocking(call, detachSource_.get_token());
}

void TQZ_GetReportThread::PostErrorText(const std::string& text)
{
    Logger.LogError("GetReportThread: " + text);
    if (OnErrorText)
        HandOver([&] { OnErrorText(text); });
}

void TQZ_GetReportThread::PostResult(int code, const std::string& text)
{
    Logger.LogError("GetReportThread: " + text);
    if (OnResult)
        HandOver([&] { OnResult(code, text); });
}

void TQZ_GetReportThread::PostOverflow(const std::string& text)
{
    Logger.Log("GetReportThread: " + text);
    if (OnOverflow)
        HandOver([&] { OnOverflow(*this); });
}

void TQZ_GetReportThread::PostReport(uint16_t word, const std::string& report)
{
    Logger.Log("GetReportThread: Report=" + report);
    if (OnReport)
        HandOver([&] { OnReport(word, report); });
}

void TQZ_GetReportThread::PostInfo(const std::string& text)
{
    Logger.Log("GetReportThread: " + text);
    if (OnInfo)
        HandOver([&] { OnInfo(*this); });
}

void TQZ_GetReportThread::TerminateAndWait(TQZ_GetReportThread*& reportThread,
                                           const std::function<void()>& processEvents, int rounds,
                                           std::chrono::milliseconds step)
{
    if (!reportThread)
        return;
    // A handler run below may already have started the next connection's
    // thread; only this one is waited for.
    TQZ_GetReportThread* const thread = reportThread;
    const uint64_t serial = thread->serial_;
    auto stillRunning = [&] { return reportThread == thread && reportThread->serial_ == serial; };
    Logger.Log("Terminate ReportThread: Terminate");
    thread->Terminate();
    for (int round = 0; round < rounds && stillRunning(); ++round) {
        Logger.Log("Terminate ReportThread: Wait...");
        const auto until = std::chrono::steady_clock::now() + step;
        // Poll instead of one long sleep, so a thread that ends at once is
        // noticed at once.
        for (;;) {
            processEvents();
            if (!stillRunning() || std::chrono::steady_clock::now() >= until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (stillRunning()) {
        Logger.LogError("Terminate ReportThread failed!");
        thread->Detach();
        reportThread = nullptr;
    }
}

int TQZ_GetReportThread::LiveCount()
{
    TLiveThreads& live = LiveThreads();
    std::lock_guard guard(live.mutex);
    return live.count;
}

bool TQZ_GetReportThread::WaitForAllEnded(std::chrono::milliseconds timeout)
{
    TLiveThreads& live = LiveThreads();
    std::unique_lock guard(live.mutex);
    return live.changed.wait_for(guard, timeout, [&] { return live.count == 0; });
}
