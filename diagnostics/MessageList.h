#pragma once
// The message list's entries without the window: the newest entries with
// their time stamps, the limit, saving to a file and the append-only
// auto-save file. Failures to open or write a file throw
// std::runtime_error with the path; the window reports them to the user.

#include <deque>
#include <functional>
#include <string>

class TMessageList {
public:
    /// Current local date and time as "short date, blank, long time".
    using TClock = std::function<std::string()>;

    TMessageList();
    explicit TMessageList(TClock clock);
    ~TMessageList();
    TMessageList(const TMessageList&) = delete;
    TMessageList& operator=(const TMessageList&) = delete;

    /// Appends one entry, dropping the oldest at the limit; with time the
    /// entry starts with the date and time and a blank. Returns the entry.
    /// While auto-save is open the entry and CR LF go to the file; a write
    /// failure throws after the entry is in the list.
    std::string AddLine(const std::string& text, bool withTime);
    /// A negative limit is ignored; otherwise drops the oldest entries above it.
    void SetMaxLines(int limit);
    int MaxLines() const { return maxLines_; }
    void Clear() { entries_.clear(); }
    const std::deque<std::string>& Entries() const { return entries_; }

    /// Writes every entry, oldest first, each followed by LF, replacing the file.
    void SaveToFile(const std::string& path) const;

    /// Opens the auto-save file for appending (created when missing, other
    /// writers denied) and switches auto-save on.
    void OpenAutoSave(const std::string& path);
    /// Releases the auto-save file; auto-save is off.
    void CloseAutoSave();
    bool AutoSaveOpen() const { return autoSaveFd_ >= 0; }

    /// The local date and time text of entries.
    static std::string NowText();

private:
    void WriteAll(const std::string& bytes);

    TClock clock_;
    std::deque<std::string> entries_;
    int maxLines_ = 100;
    int autoSaveFd_ = -1;
    std::string autoSavePath_;
};
