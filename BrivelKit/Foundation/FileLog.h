#pragma once
// The application-wide text log.
//
// One call appends one line: the ISO 8601 time of the call (UTC, whole
// seconds, "Z"), " | ", the message unchanged, and a line feed. Messages are
// English and begin with the type and operation ("ProjectStore.create: ...").
// The file is $XDG_STATE_HOME/Brivel/brivel.log (~/.local/state/Brivel/brivel.log
// by default); it is opened for appending, created when missing and never
// truncated. A line that would take it past its size limit (10 MiB) first turns
// it into "brivel.log.1", in place of the one before, and a new file begins: the
// log keeps at most about twice the limit. The log writes this file only: its
// lines, with their paths and titles, never go to the system journal. The
// application's own messages (Qt's, the interface's) reach it through
// `LogMessageHandler`, so that one file holds every step once.
//
// Logging never blocks the caller on file work and never reports an error: a
// line that cannot be written is dropped.

#include "Foundation/IsoDate.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace brivel {

// Writes log lines to one file on its own thread, in the order they were logged.
class FileLogWriter {
public:
    struct Options {
        std::filesystem::path file;
        std::uint64_t maxBytes = std::uint64_t{10} << 20;  // past this the file is rotated
    };

    FileLogWriter(Options options, std::shared_ptr<const Clock> clock);
    // Writes every line still queued, then stops the writer thread.
    ~FileLogWriter();
    FileLogWriter(const FileLogWriter&) = delete;
    FileLogWriter& operator=(const FileLogWriter&) = delete;

    // Any thread; returns at once. The time stamp is taken here, before queueing.
    void log(std::string_view message);
    // Blocks until every line logged before this call has been written (or dropped).
    void flush();

    const std::filesystem::path& file() const { return options.file; }
    // The file a rotation moves the log to: "<file>.1".
    static std::filesystem::path rotatedFile(const std::filesystem::path& file);

private:
    void run(std::stop_token stop);  // writer thread

    const Options options;
    const std::shared_ptr<const Clock> clock;
    std::mutex mutex;  // guards queue, submitted, written
    std::condition_variable_any wake;
    std::condition_variable_any drained;
    std::deque<std::string> queue;  // lines
    std::uint64_t submitted = 0;
    std::uint64_t written = 0;
    std::jthread thread;  // last member: stopped first
};

// The process-wide log, on first use writing to defaultFilePath().
struct FileLog {
    // Reverse-DNS id of the application.
    static constexpr const char* applicationId = "app.brivel.Brivel";

    // Any thread; returns at once. Does nothing while the log is switched off.
    static void log(std::string_view message);

    // The explicit switch for tests: while off, log() writes nothing and creates
    // no folder. On by default.
    static void setEnabled(bool enabled);
    static bool isEnabled();

    // Blocks until every line logged so far has been written. Also run at exit.
    static void flush();

    // $XDG_STATE_HOME/Brivel/brivel.log when XDG_STATE_HOME is an absolute path,
    // else <home>/.local/state/Brivel/brivel.log; empty when there is no home folder.
    static std::filesystem::path defaultFilePath(const char* xdgStateHome, const char* home);
    static std::filesystem::path defaultFilePath();  // from the environment

    // "2026-03-07T14:05:09Z | message\n"
    static std::string line(SystemTime time, std::string_view message);
};

}  // namespace brivel
