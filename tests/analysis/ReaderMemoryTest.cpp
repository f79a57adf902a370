// A large plain file is read in bounded memory: the text comes in as it is
// read and goes again, only the numbers stay.

#include <gtest/gtest.h>

#include "analysis/InputText.h"
#include "analysis/PhaseLogReader.h"
#include "analysis/PlainSeriesReader.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Resident memory of this process in bytes, from /proc.
int64_t ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

// The sanitizers keep freed memory in quarantine and shadow every block:
// resident memory says nothing about the reader there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool MemoryBoundsHold = false;
#else
constexpr bool MemoryBoundsHold = true;
#endif

TEST(ReaderMemory, ATextOfManyMegabytesIsNotKeptWhole)
{
    if (!MemoryBoundsHold)
        GTEST_SKIP() << "resident memory under a sanitizer";
    zvtest::TempDir dir;
    const std::string path = dir.File("big.txt");
    {
        // 2.4 million lines of 25 bytes: 60 MB of text for 19 MB of numbers.
        std::ofstream out(path);
        const std::string line = "# x\n1.234567890123456789e-09\n";
        for (int i = 0; i < 2'400'000; ++i)
            out << line.substr(4);
    }
    const int64_t before = ResidentBytes();
    ASSERT_GT(before, 0);
    TInputText text(path);
    TPlainSeriesReader reader({});
    reader.Add(text.Text(), text.Name(), {}, [&text](std::string_view part) { text.Release(part); });
    const int64_t grown = ResidentBytes() - before;
    const auto size = static_cast<int64_t>(text.Text().size());
    EXPECT_EQ(reader.Finish().Values.size(), 2'400'000u);
    // The numbers (19 MB, with room for a tenth more) and a few pieces of
    // text in flight, not the whole text.
    EXPECT_LT(grown, size / 2) << "grew by " << grown << " bytes for " << size << " bytes of text";
}

// The same for the program's own logs: a phase log of eight channels, of
// which one is read, keeps its values and lets its text go.
TEST(ReaderMemory, ALogOfManyMegabytesIsNotKeptWhole)
{
    if (!MemoryBoundsHold)
        GTEST_SKIP() << "resident memory under a sanitizer";
    zvtest::TempDir dir;
    const std::string path = dir.File("200101_1_Phase.txt");
    {
        std::ofstream out(path, std::ios::binary);
        char stamp[32];
        for (int i = 0; i < 300'000; ++i) {
            const int ms = i * 10;
            std::snprintf(stamp, sizeof stamp, "\r\n200101 %02d%02d%02d.%03d 0", ms / 3'600'000,
                          ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
            out << stamp;
            char value[32];
            std::snprintf(value, sizeof value, "+%012lld.000000000000", 1000LL + 100'000LL * i);
            for (int k = 0; k < 8; ++k)
                out << value;
        }
    }
    const int64_t before = ResidentBytes();
    ASSERT_GT(before, 0);
    TInputText text(path);
    TPhaseLogReader reader({1, 0.0, 0.0});
    reader.Add(text.Text(), text.Name(), {}, [&text](std::string_view part) { text.Release(part); });
    const int64_t grown = ResidentBytes() - before;
    const auto size = static_cast<int64_t>(text.Text().size());
    EXPECT_EQ(reader.Finish().Values.size(), 300'000u);
    EXPECT_LT(grown, size / 2) << "grew by " << grown << " bytes for " << size << " bytes of text";
}

} // namespace
