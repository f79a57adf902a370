/*
 * Tests the bounded message list: trimming to a maximum count, time stamps from an injected clock,
 * saving to a file, appending to an auto-save file, and collapsing repeats of the same line into
 * one count entry. The clock is a callable given to the constructor, so tests fix its results or
 * count its calls. Auto-save writes each entry with CRLF as it is added, whatever trimming or
 * Clear later do to the list. A run of repeats reaches the file only when it ends or the file is
 * closed. File errors surface as std::runtime_error.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

#include "diagnostics/MessageList.h"
#include "tests/support/TestSupport.h"

namespace {

TMessageList::TClock FixedClock()
{
    // Every call returns the same stamp, so expected texts can be written out literally.
    return [] { return std::string("07.12.2017 14:03:07"); };
}

TEST(MessageListTest, KeepsTheNewestHundredEntries)
{
    TMessageList list(FixedClock());
    for (int i = 1; i <= 101; ++i)
        list.AddLine("m" + std::to_string(i), false);
    // The default maximum is 100, so the 101st entry pushes out the first.
    ASSERT_EQ(list.Entries().size(), 100u);
    EXPECT_EQ(list.Entries().front(), "m2");
    EXPECT_EQ(list.Entries().back(), "m101");
}

TEST(MessageListTest, EntryWithTimeStartsWithDateTimeAndBlank)
{
    TMessageList list(FixedClock());
    // With time, the clock text and a space are prefixed, and the return value is the stored
    // entry.
    EXPECT_EQ(list.AddLine("ERROR: no device", true), "07.12.2017 14:03:07 ERROR: no device");
    EXPECT_EQ(list.AddLine("plain", false), "plain");
}

TEST(MessageListTest, SetMaxLinesDropsOldestAndIgnoresNegative)
{
    TMessageList list(FixedClock());
    for (int i = 1; i <= 5; ++i)
        list.AddLine(std::to_string(i), false);
    // A negative maximum is ignored; lowering it trims the oldest entries at once, and 0 keeps the
    // list always empty.
    list.SetMaxLines(-1);
    EXPECT_EQ(list.MaxLines(), 100);
    list.SetMaxLines(2);
    EXPECT_EQ(list.Entries(), (std::deque<std::string>{"4", "5"}));
    list.AddLine("6", false);
    EXPECT_EQ(list.Entries(), (std::deque<std::string>{"5", "6"}));
    list.SetMaxLines(0);
    list.AddLine("7", false);
    EXPECT_TRUE(list.Entries().empty());
}

TEST(MessageListTest, SaveWritesShownEntriesOldestFirstReplacingTheFile)
{
    zvtest::TempDir dir;
    const std::string path = dir.File("list.log");
    zvtest::WriteFile(path, "old contents that must go\n");
    TMessageList list(FixedClock());
    list.SetMaxLines(2);
    for (const char* m : {"a", "b", "c"})
        list.AddLine(m, false);
    list.SaveToFile(path);
    // SaveToFile uses plain "\n", replaces the earlier content and writes only the entries still
    // shown, oldest first.
    EXPECT_EQ(zvtest::ReadFile(path), "b\nc\n");
}

TEST(MessageListTest, AutoSaveAppendsEveryEntryWithCrLfAndKeepsDroppedOnes)
{
    zvtest::TempDir dir;
    const std::string path = dir.File("auto.log");
    zvtest::WriteFile(path, "earlier run\r\n");
    TMessageList list(FixedClock());
    list.SetMaxLines(1);
    list.AddLine("before", false); // not saved: auto-save is off
    list.OpenAutoSave(path);
    list.AddLine("one", true);
    list.AddLine("two", false);
    list.Clear(); // the file is not touched
    list.AddLine("three", false);
    list.CloseAutoSave();
    list.AddLine("after", false);
    // The file keeps its earlier content and gets every entry added while it was open, including
    // "one" and "two", which the one-line maximum dropped from the list.
    EXPECT_EQ(zvtest::ReadFile(path), "earlier run\r\n07.12.2017 14:03:07 one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(list.Entries(), (std::deque<std::string>{"after"}));
}

TEST(MessageListTest, RepeatsAreCountedInOneEntryAndInTheFileWhenTheRunEnds)
{
    zvtest::TempDir dir;
    const std::string path = dir.File("auto.log");
    int tick = 0;
    // The clock counts its calls, so each stamp shows which AddLine made it; the clock is called
    // on every add with time, repeats included.
    TMessageList list([&] { return "t" + std::to_string(++tick); });
    list.OpenAutoSave(path);
    list.AddLine("7001;version", true);
    EXPECT_FALSE(list.ReplacedLast());
    // The first repeat adds a new count entry rather than replacing the original line.
    EXPECT_EQ(list.AddLine("7001;version", true), "t2 last message repeated 1 time");
    EXPECT_FALSE(list.ReplacedLast()); // the repeat entry is new
    for (int i = 0; i < 20000; ++i)
        list.AddLine("7001;version", true);
    // Further repeats replace the count entry in place and raise its number: 1 plus 20000 gives
    // 20001.
    EXPECT_TRUE(list.ReplacedLast());
    EXPECT_EQ(list.Entries(),
              (std::deque<std::string>{"t1 7001;version", "t20002 last message repeated 20001 times"}));
    // Nothing of the run is in the file until it ends.
    EXPECT_EQ(zvtest::ReadFile(path), "t1 7001;version\r\n");
    list.AddLine("WARNING: other", true);
    // A different line ended the run, so the count was written before it; the same text afterwards
    // starts fresh as a plain entry.
    list.AddLine("7001;version", true); // a new run
    EXPECT_EQ(list.Entries().size(), 4u);
    EXPECT_EQ(zvtest::ReadFile(path), "t1 7001;version\r\nt20002 last message repeated 20001 times\r\n"
                                      "t20003 WARNING: other\r\nt20004 7001;version\r\n");

    // Clear empties the list but the run goes on; closing the file writes its count.
    list.AddLine("7001;version", true);
    list.Clear();
    list.AddLine("7001;version", true);
    // Clear removes the count entry but not the run, so the next repeat shows 2 times.
    EXPECT_EQ(list.Entries(), (std::deque<std::string>{"t20006 last message repeated 2 times"}));
    list.CloseAutoSave();
    EXPECT_NE(zvtest::ReadFile(path).find("\r\nt20006 last message repeated 2 times\r\n"), std::string::npos);
    list.AddLine("7001;version", true); // after the count went to the file: listed anew
    EXPECT_EQ(list.Entries().back(), "t20007 7001;version");
}

TEST(MessageListTest, AutoSaveRefusesAFileAnotherWriterHolds)
{
    zvtest::TempDir dir;
    const std::string path = dir.File("held.log");
    TMessageList first(FixedClock());
    first.OpenAutoSave(path);
    TMessageList second(FixedClock());
    EXPECT_THROW(second.OpenAutoSave(path), std::runtime_error);
    EXPECT_FALSE(second.AutoSaveOpen());
    first.CloseAutoSave();
    // Once the first list has closed the file, the second can open it.
    EXPECT_NO_THROW(second.OpenAutoSave(path));
}

TEST(MessageListTest, UnopenableFilesThrowWithThePath)
{
    zvtest::TempDir dir;
    const std::string path = dir.File("missing-folder/x.log");
    TMessageList list(FixedClock());
    try {
        list.OpenAutoSave(path);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
    EXPECT_THROW(list.SaveToFile(path), std::runtime_error);
    // A folder path cannot be written as a file and throws too.
    EXPECT_THROW(list.SaveToFile(dir.Path().string()), std::runtime_error); // a folder
}

TEST(MessageListTest, WriteFailureThrowsButKeepsTheEntryInTheList)
{
    // /dev/full opens for writing but fails every write, which gives a write error without filling
    // a disk.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    TMessageList list(FixedClock());
    list.OpenAutoSave("/dev/full");
    EXPECT_THROW(list.AddLine("lost on disk", false), std::runtime_error);
    EXPECT_EQ(list.Entries().back(), "lost on disk");
}

} // namespace
