#include "measurement/ZVM_DataSampler.h"

#include "diagnostics/LogUnit.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<char> moduleSeparator{','};

// Local calendar fields of one second; formatting a time stamp needs them
// four times per report, so the last second is cached per thread.
struct LocalSecond {
    time_t second = -1;
    int yyyymmdd = 0;
    char text[13] = {}; // "YYMMDD HHNNSS"
};

void Put2(char* p, int v)
{
    p[0] = static_cast<char>('0' + (v / 10) % 10);
    p[1] = static_cast<char>('0' + v % 10);
}

const LocalSecond& LocalTimeOf(time_t t)
{
    thread_local LocalSecond cache;
    if (cache.second != t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        cache.second = t;
        cache.yyyymmdd = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
        Put2(cache.text, tm.tm_year % 100);
        Put2(cache.text + 2, tm.tm_mon + 1);
        Put2(cache.text + 4, tm.tm_mday);
        cache.text[6] = ' ';
        Put2(cache.text + 7, tm.tm_hour);
        Put2(cache.text + 9, tm.tm_min);
        Put2(cache.text + 11, tm.tm_sec);
    }
    return cache;
}

void SplitTime(std::chrono::system_clock::time_point when, time_t& seconds, int& millis)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    auto s = ms / 1000;
    auto r = ms % 1000;
    if (r < 0) {
        r += 1000;
        --s;
    }
    seconds = static_cast<time_t>(s);
    millis = static_cast<int>(r);
}

int LocalDate(std::chrono::system_clock::time_point when)
{
    time_t s;
    int ms;
    SplitTime(when, s, ms);
    return LocalTimeOf(s).yyyymmdd;
}

std::string ErrnoText(int err)
{
    return std::strerror(err);
}

} // namespace

void SetDataSamplerDecimalSeparator(char sep)
{
    moduleSeparator.store(sep, std::memory_order_relaxed);
}

char DataSamplerDecimalSeparator()
{
    return moduleSeparator.load(std::memory_order_relaxed);
}

void AppendTimeStamp(std::string& out, std::chrono::system_clock::time_point when, char sep)
{
    time_t s;
    int ms;
    SplitTime(when, s, ms);
    const LocalSecond& local = LocalTimeOf(s);
    char buf[18];
    std::memcpy(buf, local.text, 13);
    buf[13] = sep;
    buf[14] = static_cast<char>('0' + ms / 100);
    Put2(buf + 15, ms % 100);
    buf[17] = ' ';
    out.append(buf, sizeof buf);
}

void FormatRecordLineTo(std::string& out, std::chrono::system_clock::time_point when, std::string_view marker,
                        std::string_view fdiText, std::string_view columns)
{
    out.clear();
    out.reserve(18 + marker.size() + fdiText.size() + columns.size());
    AppendTimeStamp(out, when, DataSamplerDecimalSeparator());
    out.append(marker);
    out.append(fdiText);
    out.append(columns);
}

std::string FormatRecordLine(std::string_view marker, std::string_view fdiText, std::string_view columns)
{
    std::string out;
    FormatRecordLineTo(out, std::chrono::system_clock::now(), marker, fdiText, columns);
    return out;
}

TZVM_DataSampler::TZVM_DataSampler(const std::string& pattern, char decimalSeparator, TZVM_Clock clock)
    : decimalSeparator_(decimalSeparator), clock_(std::move(clock))
{
    const std::filesystem::path p(pattern);
    directory_ = p.parent_path().string();
    if (directory_.empty())
        directory_ = ExecutableDirectory();
    if (directory_.empty() || directory_.back() != '/')
        directory_ += '/';
    extension_ = p.extension().string();
    if (extension_.empty())
        extension_ = ".txt";
    baseName_ = p.stem().string();
    SetDataSamplerDecimalSeparator(decimalSeparator);
}

TZVM_DataSampler::~TZVM_DataSampler()
{
    Close();
}

std::chrono::system_clock::time_point TZVM_DataSampler::Now() const
{
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

std::string TZVM_DataSampler::MakeFreeFileName() const
{
    for (int n = 1; n < 1000000; ++n) {
        std::string date;
        AppendTimeStamp(date, Now(), ' ');
        std::string name = directory_ + date.substr(0, 6) + "_" + std::to_string(n) + baseName_ + extension_;
        struct stat st;
        if (::stat(name.c_str(), &st) == 0)
            continue;
        if (errno == ENOENT)
            return name;
        // Not "missing" but unknown (a folder that may not be searched): no
        // other number can fare better.
        throw std::runtime_error("Cannot create file \"" + name + "\". " + ErrnoText(errno));
    }
    throw std::runtime_error("DataSampler: no free file name in " + directory_);
}

void TZVM_DataSampler::Open()
{
    OpenFile(MakeFreeFileName());
}

void TZVM_DataSampler::OpenFile(const std::string& path)
{
    Logger.Log("DataSampler.OpenFile: " + path);
    Close();
    CreateFile(path);
    active_ = true;
    failing_ = false;
    fileMissing_ = false;
    droppedRecords_ = 0;
    held_.clear();
}

void TZVM_DataSampler::CreateFile(const std::string& path)
{
    fileName_ = path;
    openDay_ = LocalDate(Now());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("Cannot create file \"" + path + "\". " + ErrnoText(errno));
    // Other writers are kept out for as long as the series writes to the file.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        throw std::runtime_error("Cannot open file \"" + path + "\". " + ErrnoText(err));
    }
    fd_ = fd;
}

void TZVM_DataSampler::Close()
{
    if (!active_)
        return;
    CloseFile();
    active_ = false;
    fileMissing_ = false;
}

void TZVM_DataSampler::CloseFile()
{
    if (fd_ >= 0) {
        Logger.Log("DataSampler.Close: " + fileName_);
        Flush();
    }
    if (!held_.empty() || droppedRecords_ > 0) {
        const std::string message = "DataSampler.Close: " + fileName_ + ": " + std::to_string(held_.size()) +
                                    " bytes not written, " + std::to_string(droppedRecords_) +
                                    " records dropped";
        Logger.LogError(message);
        if (OnError)
            OnError(message);
    }
    held_.clear();
    droppedRecords_ = 0;
    failing_ = false;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void TZVM_DataSampler::NewDayCheck(std::chrono::system_clock::time_point now)
{
    if (LocalDate(now) <= openDay_)
        return;
    CloseFile();
    openDay_ = LocalDate(now);
    StartNewFile(now);
}

// The next file of the series (new day). When it cannot be created the series
// goes on like one whose file refuses writes: told once, records held in the
// backlog, and the file tried again now and then until it can be created.
void TZVM_DataSampler::StartNewFile(std::chrono::system_clock::time_point now)
{
    try {
        const std::string path = MakeFreeFileName();
        Logger.Log("DataSampler.OpenFile: " + path);
        CreateFile(path);
    } catch (const std::exception& e) {
        fd_ = -1;
        nextRetry_ = now + RetryInterval;
        if (!fileMissing_) {
            fileMissing_ = true;
            failing_ = true;
            const std::string message = std::string("DataSampler.OpenFile: ") + e.what();
            Logger.LogError(message);
            if (OnError)
                OnError(message);
        }
        return;
    }
    if (fileMissing_) {
        fileMissing_ = false;
        Flush();
    }
}

void TZVM_DataSampler::WriteRecord(std::string_view marker, std::string_view fdiText,
                                   std::string_view columns)
{
    if (!active_)
        return;
    WriteRecord(Now(), marker, fdiText, columns);
}

void TZVM_DataSampler::WriteRecord(std::chrono::system_clock::time_point now, std::string_view marker,
                                   std::string_view fdiText, std::string_view columns)
{
    if (!active_)
        return;
    NewDayCheck(now);
    record_.clear();
    record_.append("\r\n");
    AppendTimeStamp(record_, now, decimalSeparator_);
    record_.append(marker);
    record_.append(fdiText);
    record_.append(columns);
    Write(record_, now);
}

void TZVM_DataSampler::WriteLine(std::string_view text)
{
    if (!active_)
        return;
    const auto now = Now();
    NewDayCheck(now);
    record_.clear();
    record_.append("\r\n");
    record_.append(text);
    Write(record_, now);
}

// Records wait in held_ while the last write to the file is younger than the
// hold time (none by default), and while the file refuses writes or is
// missing; then all of them go in one write. A full disk or a stalled network
// share thus costs no data as long as the backlog lasts; beyond it whole
// records are dropped and counted.
void TZVM_DataSampler::Write(std::string_view bytes, std::chrono::system_clock::time_point now)
{
    if (fd_ < 0) {
        if (now >= nextRetry_)
            StartNewFile(now);
        if (fd_ < 0) {
            Hold(bytes);
            return;
        }
    }
    Hold(bytes);
    if (failing_ || held_.size() >= HoldBytes || HoldTimeOver(now))
        WriteHeld(now);
}

bool TZVM_DataSampler::HoldTimeOver(std::chrono::system_clock::time_point now) const
{
    // A clock set back counts as time gone by.
    return now < lastWrite_ || now >= lastWrite_ + holdTime_;
}

void TZVM_DataSampler::Hold(std::string_view bytes)
{
    if (held_.size() + bytes.size() > MaxBacklog)
        ++droppedRecords_;
    else
        held_.append(bytes);
}

void TZVM_DataSampler::Flush()
{
    if (!held_.empty())
        WriteHeld(Now());
}

void TZVM_DataSampler::FlushStale()
{
    if (held_.empty())
        return;
    const auto now = Now();
    if (HoldTimeOver(now))
        WriteHeld(now);
}

void TZVM_DataSampler::WriteHeld(std::chrono::system_clock::time_point now)
{
    if (fd_ < 0)
        return;
    if (FileGone()) {
        LoseFile(now);
        return;
    }
    lastWrite_ = now;
    size_t done = 0;
    int err = 0;
    while (done < held_.size()) {
        const ssize_t n = ::write(fd_, held_.data() + done, held_.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        err = n < 0 ? errno : EIO;
        break;
    }
    if (err != 0)
        done = CutToWholeRecords(done);
    held_.erase(0, done);
    if (err != 0) {
        if (!failing_) {
            failing_ = true;
            const std::string message = "DataSampler.Write: " + fileName_ + ": " + ErrnoText(err);
            Logger.LogError(message);
            if (OnError)
                OnError(message);
        }
        return;
    }
    if (failing_) {
        failing_ = false;
        std::string message = "DataSampler.Write: " + fileName_ + ": writing again";
        if (droppedRecords_ > 0)
            message += ", " + std::to_string(droppedRecords_) + " records lost";
        Logger.Log(message);
        if (droppedRecords_ > 0 && OnError)
            OnError(message);
        droppedRecords_ = 0;
    }
}

// A write that stopped inside a record (a full disk) would leave the file
// with a torn line, and the record's rest would follow only once the disk
// has room again, or never. The piece is cut off the file and the whole
// record stays held, so the file holds whole records at every moment.
// Every record starts with its line break, so its start is the last line
// break before the first byte not written.
size_t TZVM_DataSampler::CutToWholeRecords(size_t written)
{
    if (written == 0 || held_.compare(written, 2, "\r\n") == 0)
        return written;
    const size_t start = held_.rfind("\r\n", written - 1);
    if (start == std::string::npos)
        return written;
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    const off_t cut = end - static_cast<off_t>(written - start);
    if (end < 0 || cut < 0 || ::ftruncate(fd_, cut) != 0 || ::lseek(fd_, cut, SEEK_SET) != cut)
        return written; // the rest then follows the piece, as written
    return start;
}

// The file or its folder was deleted (or the folder replaced) while the
// series writes: the open file no longer has the name it was created with.
bool TZVM_DataSampler::FileGone() const
{
    struct stat open {};
    struct stat named {};
    if (::fstat(fd_, &open) != 0)
        return false;
    if (open.st_nlink == 0)
        return true;
    return ::stat(fileName_.c_str(), &named) != 0 || named.st_dev != open.st_dev ||
           named.st_ino != open.st_ino;
}

// Records written into a deleted file would be lost without a trace. The
// series keeps them instead, tells the loss of its file once, and goes on in
// a new file of the folder as soon as the folder is there again, the way a
// new day's file that cannot be created is waited for.
void TZVM_DataSampler::LoseFile(std::chrono::system_clock::time_point now)
{
    ::close(fd_);
    fd_ = -1;
    failing_ = true;
    fileMissing_ = true;
    nextRetry_ = now;
    if (goneTold_)
        return;
    goneTold_ = true;
    const std::string message = "DataSampler.Write: " + fileName_ +
                                ": the file or its folder was deleted; the records go on in a new file in " +
                                directory_ + " once the folder is there again";
    Logger.LogError(message);
    if (OnError)
        OnError(message);
}
