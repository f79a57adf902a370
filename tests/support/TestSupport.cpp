#include "tests/support/TestSupport.h"

#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace zvtest {

TempDir::TempDir()
{
    std::random_device rd;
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
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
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

std::string BuildDir() { return ZVAM_BUILD_DIR; }

} // namespace zvtest
