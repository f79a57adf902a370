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

TMessageList::~TMessageList() { CloseAutoSave(); }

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

std::string TMessageList::AddLine(const std::string& text, bool withTime)
{
    std::string entry = withTime ? clock_() + " " + text : text;
    // A limit of 0 keeps nothing in the list; the entry still reaches the file.
    if (maxLines_ > 0) {
        if (static_cast<int>(entries_.size()) >= maxLines_)
            entries_.pop_front();
        entries_.push_back(entry);
    }
    if (autoSaveFd_ >= 0)
        WriteAll(entry + "\r\n");
    return entry;
}

void TMessageList::SetMaxLines(int limit)
{
    if (limit < 0)
        return;
    maxLines_ = limit;
    while (static_cast<int>(entries_.size()) > maxLines_)
        entries_.pop_front();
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
