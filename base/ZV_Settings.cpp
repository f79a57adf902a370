#include "base/ZV_Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

TZVSettings Settings;

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const std::string& line, size_t nameLen, const std::string& name)
{
    if (nameLen != name.size())
        return false;
    for (size_t i = 0; i < nameLen; ++i)
        if (Lower(line[i]) != Lower(name[i]))
            return false;
    return true;
}

std::string SystemError(const std::string& what, const std::string& file, int err = errno)
{
    return what + " \"" + file + "\": " + std::strerror(err);
}

} // namespace

TZVSettings::TZVSettings() : numberFormat_(SystemFormatSettings()) {}

TZVSettings::TZVSettings(const TFormatSettings& numberFormat) : numberFormat_(numberFormat) {}

void TZVSettings::LoadFromFile(const std::string& fileName)
{
    fileName_ = fileName;
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error(SystemError("Cannot open settings file", fileName));
    std::string content;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const std::string msg = SystemError("Cannot read settings file", fileName);
            ::close(fd);
            throw std::runtime_error(msg);
        }
        if (n == 0)
            break;
        content.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    LoadFromText(content);
}

void TZVSettings::LoadFromText(std::string_view content)
{
    // Line breaks CR LF, LF or a lone CR; bytes pass through unchanged.
    lines_.clear();
    size_t start = 0;
    for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' || content[i] == '\n') {
            lines_.emplace_back(content.substr(start, i - start));
            if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < content.size())
        lines_.emplace_back(content.substr(start));
}

void TZVSettings::Save() const
{
    if (fileName_.empty())
        return;
    std::string content;
    for (const auto& line : lines_) {
        content += line;
        content += '\n';
    }
    // Write a temporary file beside the settings and rename it over them, so
    // that a crash while saving leaves either the old or the new file whole.
    // A failure names the settings file (the temporary one is only the way
    // there) and the reason: a full disk, a file-size limit (EFBIG, the
    // program ignores SIGXFSZ), a folder that may not be written.
    const std::string tmp = fileName_ + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error(SystemError("Cannot create settings file", tmp));
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string msg = SystemError("Cannot write settings file", fileName_, n < 0 ? errno : EIO);
            ::close(fd);
            ::unlink(tmp.c_str());
            throw std::runtime_error(msg);
        }
        done += static_cast<size_t>(n);
    }
    // Close even when the sync fails, so no descriptor is left behind.
    int err = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        throw std::runtime_error(SystemError("Cannot write settings file", fileName_, err));
    }
    if (::rename(tmp.c_str(), fileName_.c_str()) != 0) {
        const std::string msg = SystemError("Cannot replace settings file", fileName_);
        ::unlink(tmp.c_str());
        throw std::runtime_error(msg);
    }
}

long TZVSettings::Find(const std::string& name) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        const auto eq = lines_[i].find('=');
        if (eq != std::string::npos && SameName(lines_[i], eq, name))
            return static_cast<long>(i);
    }
    return -1;
}

bool TZVSettings::ReadBool(const std::string& name, bool def)
{
    const long i = Find(name);
    if (i < 0) {
        WriteBool(name, def);
        return def;
    }
    return lines_[i].substr(lines_[i].find('=') + 1) == "True";
}

int32_t TZVSettings::ReadInteger(const std::string& name, int32_t def)
{
    const long i = Find(name);
    if (i < 0) {
        WriteInteger(name, def);
        return def;
    }
    int32_t value = 0;
    if (TryStrToInt(Value(i), value))
        return value;
    TellBadValue(name, i, IntToStr(def));
    return def;
}

double TZVSettings::ReadFloat(const std::string& name, double def)
{
    const long i = Find(name);
    if (i < 0) {
        WriteFloat(name, def);
        return def;
    }
    // The file may come from a desktop with the other decimal separator;
    // numbers are written without grouping, so the other one is never a
    // thousands separator there.
    TFormatSettings other = numberFormat_;
    other.DecimalSeparator = numberFormat_.DecimalSeparator == ',' ? '.' : ',';
    double value = 0;
    if (TryStrToFloat(Value(i), value, numberFormat_) || TryStrToFloat(Value(i), value, other))
        return value;
    TellBadValue(name, i, FloatToStr(def, numberFormat_));
    return def;
}

std::string_view TZVSettings::Value(long i) const
{
    const std::string& line = lines_[static_cast<size_t>(i)];
    return std::string_view(line).substr(line.find('=') + 1);
}

void TZVSettings::TellBadValue(const std::string& name, long i, const std::string& def)
{
    std::string key;
    for (char c : name)
        key += Lower(c);
    if (!told_.insert(key).second || !OnBadValue)
        return;
    // A hand-edited file may hold anything there; the message shows its start.
    constexpr size_t Shown = 60;
    const std::string_view text = Value(i);
    const std::string shown =
        text.size() > Shown ? std::string(text.substr(0, Shown)) + "..." : std::string(text);
    OnBadValue("Settings: " + name + "=\"" + shown + "\" is not a number; the default " + def + " is used");
}

std::string TZVSettings::ReadString(const std::string& name, const std::string& def)
{
    const long i = Find(name);
    if (i < 0) {
        WriteString(name, def);
        return def;
    }
    return lines_[i].substr(lines_[i].find('=') + 1);
}

void TZVSettings::WriteString(const std::string& name, const std::string& value)
{
    const long i = Find(name);
    if (i < 0)
        lines_.push_back(name + "=" + value);
    else
        lines_[i] = name + "=" + value;
}

void TZVSettings::WriteBool(const std::string& name, bool value)
{
    WriteString(name, value ? "True" : "False");
}

void TZVSettings::WriteInteger(const std::string& name, int32_t value)
{
    WriteString(name, IntToStr(value));
}

void TZVSettings::WriteFloat(const std::string& name, double value)
{
    WriteString(name, FloatToStr(value, numberFormat_));
}
