#pragma once
// The bytes of one input file, mapped into memory (or read whole from a pipe
// or standard input), so that the readers parse in place without streams. A
// UTF-8 byte-order mark at the start is left out of the text.

#include <string>
#include <string_view>

/// Asks the system to back Bytes of freshly allocated memory at P with pages
/// now, in one go, and in large pages where it can: filling a series of
/// millions of points otherwise takes a page fault every 4 KiB, which costs
/// more than reading the numbers. Only a hint; nothing changes when refused.
void PrepareForWriting(void* p, size_t bytes);

/// True for a non-empty run of the digits 0-9 and nothing else.
bool AllDigits(std::string_view text);

class TInputText {
public:
    /// Opens Path ("-" is standard input). Throws EStabilityInput with the
    /// system's reason when it cannot be read.
    explicit TInputText(const std::string& path);
    ~TInputText();
    TInputText(const TInputText&) = delete;
    TInputText& operator=(const TInputText&) = delete;

    std::string_view Text() const { return text_; }
    /// Lets the system drop the memory of Part (a stretch of Text() already
    /// read); reading it again loads it from the file again. Only a mapped
    /// file lets go; safe from several threads.
    void Release(std::string_view part) const;
    const std::string& Name() const { return name_; }

private:
    void SkipByteOrderMark();

    std::string name_;
    std::string_view text_;
    void* map_ = nullptr;
    size_t mapSize_ = 0;
    std::string buffer_; // pipes and standard input
};
