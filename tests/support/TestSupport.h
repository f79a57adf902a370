#pragma once
// Helpers shared by the tests.

#include "base/CommonTypes.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace zvtest {

/// The two desktops' number formats: decimal point and comma thousands
/// separator, and the other way round.
inline constexpr TFormatSettings kDot{'.', ','};
inline constexpr TFormatSettings kComma{',', '.'};

/// Local time point of a calendar date and time (ms milliseconds after it).
std::chrono::system_clock::time_point LocalTime(int y, int mo, int d, int h, int mi, int s, int ms = 0);

/// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

/// Whole file as bytes (empty when missing).
std::string ReadFile(const std::string& path);
/// Writes bytes to a file, replacing it.
void WriteFile(const std::string& path, const std::string& bytes);
/// Folder of the build (holds bin/ and lib/).
std::string BuildDir();
/// Path of one of the build's programs (zvam, zvam_record, ...).
inline std::string Tool(const std::string& name)
{
    return BuildDir() + "/bin/" + name;
}

/// Switches the process locale to a comma-decimal one (de_DE) for its
/// lifetime, as Qt does on a German desktop, and back at the end. Active()
/// is false when no such locale is installed (scripts/test.sh generates it).
class CommaDecimalLocale {
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
    bool Active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

} // namespace zvtest
