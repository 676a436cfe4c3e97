/*
 * Tests FileLog's line format and default path, then FileLogWriter's file handling: creating
 * folders, appending without truncating, rotating into one older file, dropping lines it cannot
 * write and keeping each thread's order. The process-wide on/off switch comes last. A fixed clock
 * makes every timestamp predictable, and syslog is replaced so the tests can show that nothing
 * reaches the journal.
 */
#include "Foundation/FileLog.h"

#include "FoundationTestSupport.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdarg>
#include <thread>
#include <vector>

// The system journal as this test binary sees it: every message sent to syslog is counted here
// in place of the C library's (the fortified call included).
namespace {
// The tests read this before and after, so messages sent earlier in the process do not matter.
std::atomic<int> syslogMessages{0};
}
// Defined in the test binary, these take the place of the C library's versions for plain,
// fortified and va_list calls alike.
extern "C" void syslog(int, const char*, ...) { ++syslogMessages; }
extern "C" void __syslog_chk(int, int, const char*, ...) { ++syslogMessages; }
extern "C" void vsyslog(int, const char*, va_list) { ++syslogMessages; }

namespace brivel {
namespace {

using testing::FixedClock;
using testing::ScratchFolder;
using testing::readWholeFile;
using testing::timeFromIso;
using testing::writeWholeFile;

TEST(FileLog, LineIsDateSeparatorMessageAndLineFeed) {
    // The 870 ms are dropped, not rounded: 14:05:09.870 prints as 14:05:09.
    const SystemTime t = timeFromIso("2025-03-07T14:05:09Z") + std::chrono::milliseconds(870);
    struct Case { const char* name; const char* message; const char* expected; };
    const Case cases[] = {
        {"plain", "ProjectStore.create: ok", "2025-03-07T14:05:09Z | ProjectStore.create: ok\n"},
        {"empty message", "", "2025-03-07T14:05:09Z | \n"},
        {"line breaks kept", "a\nb", "2025-03-07T14:05:09Z | a\nb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // line() adds only the separator and one line feed, even when the message has a line break
        // of its own.
        EXPECT_EQ(FileLog::line(t, c.message), c.expected);
    }
}

TEST(FileLog, DefaultPathFollowsXdgStateHome) {
    struct Case { const char* name; const char* state; const char* home; const char* expected; };
    const Case cases[] = {
        {"XDG_STATE_HOME set", "/x/state", "/home/u", "/x/state/Brivel/brivel.log"},
        {"unset: home's .local/state", nullptr, "/home/u", "/home/u/.local/state/Brivel/brivel.log"},
        {"empty counts as unset", "", "/home/u", "/home/u/.local/state/Brivel/brivel.log"},
        {"relative XDG_STATE_HOME is ignored", "rel/state", "/home/u", "/home/u/.local/state/Brivel/brivel.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileLog::defaultFilePath(c.state, c.home), std::filesystem::path(c.expected));
    }
}

TEST(FileLogWriter, CreatesFolderAndFileThenAppendsInOrder) {
    ScratchFolder scratch;
    // The state/Brivel folders do not exist yet; the writer has to create them.
    const auto file = scratch / "state/Brivel/brivel.log";
    auto clock = std::make_shared<FixedClock>(timeFromIso("2026-01-02T03:04:05Z"));
    {
        FileLogWriter writer({.file = file}, clock);
        writer.log("first");
        // "first" keeps 03:04:05 although it is flushed after the clock has moved on to 03:04:06.
        clock->set(timeFromIso("2026-01-02T03:04:06Z"));
        writer.log("second");
        writer.flush();
        EXPECT_EQ(readWholeFile(file), "2026-01-02T03:04:05Z | first\n2026-01-02T03:04:06Z | second\n");
        // These 200 lines are never flushed; the check after the block shows that the destructor
        // writes all of them, in order.
        for (int i = 0; i < 200; ++i) writer.log(std::to_string(i) + "n");
    }  // the destructor writes what is still queued
    const std::string text = readWholeFile(file);
    std::string expected = "2026-01-02T03:04:05Z | first\n2026-01-02T03:04:06Z | second\n";
    for (int i = 0; i < 200; ++i) expected += "2026-01-02T03:04:06Z | " + std::to_string(i) + "n\n";
    EXPECT_EQ(text, expected);
}

// Its lines name packages and titles: they go to the file alone, never to the system journal.
TEST(FileLogWriter, WritesTheFileOnly) {
    ScratchFolder scratch;
    const auto file = scratch / "brivel.log";
    const int before = syslogMessages;
    {
        FileLogWriter writer({.file = file}, std::make_shared<FixedClock>(timeFromIso("2026-01-02T03:04:05Z")));
        writer.log("ProjectStore.create: /home/u/Videos/Brivel/Quarterly plan.brivelproj");
        writer.flush();
    }
    EXPECT_EQ(readWholeFile(file), "2026-01-02T03:04:05Z | ProjectStore.create: /home/u/Videos/Brivel/Quarterly plan.brivelproj\n");
    EXPECT_EQ(syslogMessages - before, 0);
}

TEST(FileLogWriter, NeverTruncatesAnExistingLog) {
    ScratchFolder scratch;
    const auto file = scratch / "brivel.log";
    // With no trailing line feed, the new line lands right after the old text, which shows the
    // file is appended to and not truncated.
    writeWholeFile(file, "old line without end");
    FileLogWriter writer({.file = file},
                         std::make_shared<FixedClock>(timeFromIso("2026-01-02T03:04:05Z")));
    writer.log("new");
    writer.flush();
    EXPECT_EQ(readWholeFile(file), "old line without end2026-01-02T03:04:05Z | new\n");
}

// Each line is 30 bytes: three fit under the limit of 100, the fourth starts a new file.
TEST(FileLogWriter, RotatesPastItsLimitKeepingOneOlderFile) {
    ScratchFolder scratch;
    const auto file = scratch / "brivel.log";
    const auto line = [](int i) { return "2026-01-02T03:04:05Z | line " + std::to_string(i) + "\n"; };
    {
        FileLogWriter writer({.file = file, .maxBytes = 100},
                             std::make_shared<FixedClock>(timeFromIso("2026-01-02T03:04:05Z")));
        for (int i = 0; i < 10; ++i) writer.log("line " + std::to_string(i));
        writer.flush();
        EXPECT_EQ(readWholeFile(file), line(9));
        EXPECT_EQ(readWholeFile(FileLogWriter::rotatedFile(file)), line(6) + line(7) + line(8));
        // After three rotations only the log and a single rotated file are in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 2) << "one older file only";
        // A line longer than the limit still goes out whole, in a file of its own.
        const std::string longMessage(150, 'x');
        writer.log(longMessage);
        writer.log("after");
    }
    EXPECT_EQ(readWholeFile(FileLogWriter::rotatedFile(file)), "2026-01-02T03:04:05Z | " + std::string(150, 'x') + "\n");
    EXPECT_EQ(readWholeFile(file), "2026-01-02T03:04:05Z | after\n");
}

TEST(FileLogWriter, UnwritableLogDropsLinesAndReturnsAtOnce) {
    ScratchFolder scratch;
    // The log's folder is a regular file and the log path itself is a folder: nothing can be written.
    writeWholeFile(scratch / "blocker", "x");
    std::filesystem::create_directory(scratch / "dir.log");
    for (const auto& file : {scratch / "blocker/Brivel/brivel.log", scratch / "dir.log"}) {
        SCOPED_TRACE(file.string());
        FileLogWriter writer({.file = file},
                             std::make_shared<FixedClock>(timeFromIso("2026-01-02T03:04:05Z")));
        writer.log("dropped");
        // flush() has to come back even though nothing could be written.
        writer.flush();
    }
    // Neither obstacle was replaced or written into.
    EXPECT_EQ(readWholeFile(scratch / "blocker"), "x");
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "dir.log"));
}

TEST(FileLogWriter, ConcurrentLoggersNeverInterleaveLines) {
    ScratchFolder scratch;
    const auto file = scratch / "brivel.log";
    FileLogWriter writer({.file = file},
                         std::make_shared<FixedClock>(timeFromIso("2026-01-02T03:04:05Z")));
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) writer.log(std::string("thread ").append(std::to_string(t)).append(" line ").append(std::to_string(i)));
        });
    // Clearing the vector destroys each jthread, which joins it, so all 1000 log() calls have
    // finished before flush().
    threads.clear();
    writer.flush();
    std::istringstream lines(readWholeFile(file));
    std::string line;
    int count = 0;
    int next[4] = {0, 0, 0, 0};
    while (std::getline(lines, line)) {
        int t = -1, i = -1;
        // Every line must parse whole; a line mixed from two messages would fail here or break a
        // thread's count below.
        ASSERT_EQ(std::sscanf(line.c_str(), "2026-01-02T03:04:05Z | thread %d line %d", &t, &i), 2) << line;
        ASSERT_EQ(i, next[t]++) << "lines of one thread keep their order";
        ++count;
    }
    EXPECT_EQ(count, 1000);
}

TEST(FileLog, SwitchedOffWritesNothingAndCreatesNoFolder) {
    // The test uses the real default path and deletes its folder, so it runs only when the
    // environment gives the process a private XDG_STATE_HOME.
    if (!std::getenv("BRIVEL_TEST_ENV")) GTEST_SKIP() << "needs scripts/test-env (private XDG_STATE_HOME)";
    const auto file = FileLog::defaultFilePath();
    std::error_code ignored;
    std::filesystem::remove_all(file.parent_path(), ignored);

    // While switched off, log() must not even create the log's folder.
    FileLog::setEnabled(false);
    FileLog::log("FileLogTest: must not appear");
    FileLog::flush();
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));

    // Switched back on in the same process it writes again, and the earlier message was dropped,
    // not held back.
    FileLog::setEnabled(true);
    FileLog::log("FileLogTest: switched on");
    FileLog::flush();
    const std::string text = readWholeFile(file);
    EXPECT_NE(text.find(" | FileLogTest: switched on\n"), std::string::npos);
    EXPECT_EQ(text.find("must not appear"), std::string::npos);
}

}  // namespace
}  // namespace brivel
