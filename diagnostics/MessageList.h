#pragma once
// The message list's entries without the window: the newest entries with
// their time stamps, the limit, saving to a file and the append-only
// auto-save file. Failures to open or write a file throw
// std::runtime_error with the path; the window reports them to the user.
//
// A message that repeats the one before is counted, not listed again: the
// first repeat adds the entry "last message repeated 1 time", and further
// repeats change that entry's count and time. The auto-save file receives
// the count once the run of repeats ends (another message, or the file is
// closed), so a flood of one message costs neither the list nor the file.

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
    /// A text equal to the previous one is counted in the repeat entry
    /// instead (see ReplacedLast). While auto-save is open the entry and
    /// CR LF go to the file; a write failure throws after the entry is in
    /// the list.
    std::string AddLine(const std::string& text, bool withTime);
    /// The last AddLine changed the last entry (a further repeat) rather
    /// than appending one.
    bool ReplacedLast() const { return replacedLast_; }
    /// A negative limit is ignored; otherwise drops the oldest entries above it.
    void SetMaxLines(int limit);
    int MaxLines() const { return maxLines_; }
    /// Empties the list; a run of repeats goes on being counted.
    void Clear()
    {
        entries_.clear();
        repeatShown_ = false;
    }
    const std::deque<std::string>& Entries() const { return entries_; }

    /// Writes every entry, oldest first, each followed by LF, replacing the file.
    void SaveToFile(const std::string& path) const;

    /// Opens the auto-save file for appending (created when missing, other
    /// writers denied) and switches auto-save on.
    void OpenAutoSave(const std::string& path);
    /// Releases the auto-save file, after writing the count of a run of
    /// repeats (best effort); auto-save is off.
    void CloseAutoSave();
    bool AutoSaveOpen() const { return autoSaveFd_ >= 0; }

    /// The local date and time text of entries.
    static std::string NowText();

private:
    void WriteAll(const std::string& bytes);
    /// Appends an entry to the list, dropping the oldest at the limit.
    void Append(const std::string& entry);
    /// The entry that counts the current run of repeats ("" when none).
    std::string PendingRepeat() const { return repeats_ > 0 ? repeatEntry_ : std::string(); }

    TClock clock_;
    std::deque<std::string> entries_;
    int maxLines_ = 100;
    int autoSaveFd_ = -1;
    std::string autoSavePath_;

    bool haveLast_ = false;
    std::string lastText_;     ///< the previous message, without time
    uint64_t repeats_ = 0;     ///< its repeats since it was listed
    std::string repeatEntry_;  ///< the entry that counts them
    bool repeatShown_ = false; ///< the list's last entry is repeatEntry_
    bool replacedLast_ = false;
};
