/*
 * Implements the shared test helpers. It builds local calendar times through mktime and makes a
 * uniquely named temporary folder that is removed with its contents on destruction. It reads and
 * writes whole files in binary mode, takes the build folder from ZVAM_BUILD_DIR, and switches the
 * C locale to a comma-decimal one for a scope.
 */
#include "tests/support/TestSupport.h"

#include <clocale>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace zvtest {

std::chrono::system_clock::time_point LocalTime(int y, int mo, int d, int h, int mi, int s, int ms)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime decide whether daylight saving applies on that date, so summer and winter
    // dates both map to the given wall-clock time.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

TempDir::TempDir()
{
    std::random_device rd;
    // create_directory returns false when the name already exists, so the loop tries a new random
    // suffix until it makes a fresh folder.
    for (;;) {
        path_ = std::filesystem::temp_directory_path() /
                ("zvam_test_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
        if (std::filesystem::create_directory(path_))
            break;
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Restores owner rights on the folder before removal, so entries inside it can still be
    // deleted. The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string BuildDir()
{
    return ZVAM_BUILD_DIR;
}

CommaDecimalLocale::CommaDecimalLocale()
{
    if (const char* current = std::setlocale(LC_ALL, nullptr))
        saved_ = current;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro"}) {
        // A name counts only if setlocale accepts it and the locale really uses ',' as its decimal
        // point; the first such name stays in effect.
        if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            active_ = true;
            return;
        }
    }
    // No name qualified: the saved locale is put back and active_ stays false, so the destructor
    // leaves the locale alone.
    std::setlocale(LC_ALL, saved_.c_str());
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    if (active_)
        std::setlocale(LC_ALL, saved_.c_str());
}

} // namespace zvtest
