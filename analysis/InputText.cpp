#include "analysis/InputText.h"

#include "analysis/StabilityInputError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void CannotRead(const std::string& name, int err)
{
    throw EStabilityInput(name + ": cannot read: " + std::strerror(err));
}

// Closes the descriptor on every path out of the constructor.
struct TFd {
    int Fd;
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

} // namespace

void PrepareForWriting(void* p, size_t bytes)
{
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    if (end <= begin)
        return;
    void* const first = reinterpret_cast<void*>(begin);
    ::madvise(first, end - begin, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    ::madvise(first, end - begin, MADV_POPULATE_WRITE);
#endif
}

bool AllDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TInputText::TInputText(const std::string& path) : name_(path == "-" ? "standard input" : path)
{
    TFd fd{path == "-" ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    const int in = path == "-" ? STDIN_FILENO : fd.Fd;
    if (in < 0)
        CannotRead(name_, errno);
    struct stat st {};
    if (::fstat(in, &st) != 0)
        CannotRead(name_, errno);
    if (S_ISDIR(st.st_mode))
        CannotRead(name_, EISDIR);
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        mapSize_ = static_cast<size_t>(st.st_size);
        // No MAP_POPULATE: the pages come in as the readers get to them and
        // go again when they are done (Release), so a file of gigabytes never
        // sits in memory whole.
        void* p = ::mmap(nullptr, mapSize_, PROT_READ, MAP_PRIVATE, in, 0);
        if (p != MAP_FAILED) {
            ::madvise(p, mapSize_, MADV_SEQUENTIAL);
            map_ = p;
            text_ = std::string_view(static_cast<const char*>(p), mapSize_);
            SkipByteOrderMark();
            return;
        }
        mapSize_ = 0;
    }
    // Not mappable (a pipe, a terminal, a special file): read it whole.
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        CannotRead(name_, errno);
    }
    text_ = buffer_;
    SkipByteOrderMark();
}

void TInputText::Release(std::string_view part) const
{
    if (!map_ || part.empty())
        return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<uintptr_t>(map_);
    const auto from = reinterpret_cast<uintptr_t>(part.data());
    const uintptr_t to = from + part.size();
    if (from < base || to > base + mapSize_)
        return;
    // Whole pages inside Part only: the neighbours may still be read.
    const uintptr_t first = (from + page - 1) / page * page;
    const uintptr_t last = to / page * page;
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void TInputText::SkipByteOrderMark()
{
    // Editors on Windows start UTF-8 files with U+FEFF; it is no part of the
    // first line's number.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text_.starts_with(bom))
        text_.remove_prefix(bom.size());
}

TInputText::~TInputText()
{
    if (map_)
        ::munmap(map_, mapSize_);
}
