#include "diagnostics/MessageList.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::runtime_error FileError(const std::string& what, const std::string& path, int err)
{
    return std::runtime_error(what + path + " (" + std::strerror(err) + ")");
}

} // namespace

TMessageList::TMessageList() : TMessageList(&TMessageList::NowText) {}

TMessageList::TMessageList(TClock clock) : clock_(std::move(clock)) {}

TMessageList::~TMessageList()
{
    CloseAutoSave();
}

std::string TMessageList::NowText()
{
    // %x and %X follow the locale's short date and long time, as the user
    // sees them elsewhere on the desktop.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[96];
    const size_t n = std::strftime(buf, sizeof buf, "%x %X", &local);
    return std::string(buf, n);
}

void TMessageList::Append(const std::string& entry)
{
    // A limit of 0 keeps nothing in the list; the entry still reaches the file.
    if (maxLines_ <= 0)
        return;
    if (static_cast<int>(entries_.size()) >= maxLines_)
        entries_.pop_front();
    entries_.push_back(entry);
}

std::string TMessageList::AddLine(const std::string& text, bool withTime)
{
    const std::string stamp = withTime ? clock_() + " " : std::string();
    replacedLast_ = false;
    if (haveLast_ && text == lastText_) {
        ++repeats_;
        repeatEntry_ = stamp + "last message repeated " + std::to_string(repeats_) +
                       (repeats_ == 1 ? " time" : " times");
        if (repeatShown_ && !entries_.empty()) {
            entries_.back() = repeatEntry_;
            replacedLast_ = true;
        } else {
            Append(repeatEntry_);
            repeatShown_ = maxLines_ > 0;
        }
        return repeatEntry_;
    }
    // A new message ends the run: its count goes to the file first.
    std::string bytes = PendingRepeat();
    if (!bytes.empty())
        bytes += "\r\n";
    haveLast_ = true;
    lastText_ = text;
    repeats_ = 0;
    repeatShown_ = false;
    const std::string entry = stamp + text;
    Append(entry);
    if (autoSaveFd_ >= 0)
        WriteAll(bytes + entry + "\r\n");
    return entry;
}

void TMessageList::SetMaxLines(int limit)
{
    if (limit < 0)
        return;
    maxLines_ = limit;
    while (static_cast<int>(entries_.size()) > maxLines_)
        entries_.pop_front();
    if (entries_.empty())
        repeatShown_ = false;
}

void TMessageList::SaveToFile(const std::string& path) const
{
    std::string bytes;
    for (const auto& e : entries_) {
        bytes += e;
        bytes += '\n';
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw FileError("Cannot create ", path, errno);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = errno;
            ::close(fd);
            throw FileError("Cannot write ", path, err);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
        throw FileError("Cannot write ", path, errno);
}

void TMessageList::OpenAutoSave(const std::string& path)
{
    CloseAutoSave();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        throw FileError("Cannot open ", path, errno);
    // Another writer on the same file would interleave its lines with ours.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        throw FileError("Cannot open ", path, err);
    }
    autoSaveFd_ = fd;
    autoSavePath_ = path;
}

void TMessageList::CloseAutoSave()
{
    if (autoSaveFd_ >= 0 && repeats_ > 0) {
        // The count belongs in the file that has the message; the next
        // repeat starts a new run.
        try {
            WriteAll(PendingRepeat() + "\r\n");
        } catch (const std::runtime_error&) {
            // Closing goes on: the count is still in the list.
        }
        haveLast_ = false;
        repeats_ = 0;
        repeatShown_ = false;
    }
    if (autoSaveFd_ >= 0)
        ::close(autoSaveFd_);
    autoSaveFd_ = -1;
    autoSavePath_.clear();
}

void TMessageList::WriteAll(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(autoSaveFd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw FileError("Cannot write ", autoSavePath_, n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
}
