// Where the built programs look for the counter library: only in the lib
// folder beside their own bin folder, never in the tree they were built in.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

/// The RPATH or RUNPATH entry of an ELF file as readelf prints it, "" if none.
std::string SearchPath(const std::string& file)
{
    const std::string command = "readelf -d '" + file + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return "readelf did not run";
    std::string paths;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        const std::string text = line;
        if (text.find("(RUNPATH)") == std::string::npos && text.find("(RPATH)") == std::string::npos)
            continue;
        const auto open = text.find('[');
        const auto close = text.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open)
            paths += text.substr(open + 1, close - open - 1);
    }
    return paths;
}

class LibraryPath : public testing::TestWithParam<const char*> {};

TEST_P(LibraryPath, IsOnlyTheLibFolderBesideTheProgram)
{
    const std::string file = zvtest::BuildDir() + "/" + GetParam();
    ASSERT_FALSE(zvtest::ReadFile(file).empty()) << file;
    EXPECT_EQ(SearchPath(file), "$ORIGIN/../lib") << file;
}

// The program, the recorder (both link the counter library) and the plot
// module the stability tool loads (it links the windows and the library).
INSTANTIATE_TEST_SUITE_P(Built, LibraryPath,
                         testing::Values("bin/zvam", "bin/zvam_record", "lib/libzvam_stability_plot.so"));

} // namespace
