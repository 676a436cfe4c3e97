/*
 * Writes the process-wide log through a queue drained by one background thread. log() stamps and
 * formats each line on the caller's thread and queues it under the mutex, counting it in
 * submitted. run() takes lines one at a time, appends each outside the lock and counts it in
 * written. flush() waits until written reaches the submitted count it saw. The shared writer is
 * made on first use and never freed, and an exit handler flushes it.
 */
#include "FileLog.h"

#include "PosixFile.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brivel {

namespace {

int openForAppending(const std::filesystem::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// Appends all of `bytes` to `file`, creating it (and its folder) when missing; a
// file that `bytes` would take past `maxBytes` is rotated first. Every failure is
// silent: the line is dropped (a rotation that fails leaves the file growing).
void appendToFile(const std::filesystem::path& file, std::string_view bytes, std::uint64_t maxBytes) {
    // Errors are ignored: a folder that cannot be made shows up as the open failing, and the line
    // is dropped.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    int fd = openForAppending(file);
    if (fd < 0) return;
    struct stat status {};
    // Only a non-empty regular file is rotated, so an empty file takes even a line larger than
    // maxBytes.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::uint64_t>(status.st_size) + bytes.size() > maxBytes) {
        ::close(fd);
        // The rename replaces any earlier ".1" file, so one old file at most is kept.
        std::filesystem::rename(file, FileLogWriter::rotatedFile(file), ignored);
        fd = openForAppending(file);
        if (fd < 0) return;
    }
    (void)PosixFile::writeAll(fd, bytes);
    ::close(fd);
}

}  // namespace

FileLogWriter::FileLogWriter(Options options, std::shared_ptr<const Clock> clock)
    : options(std::move(options)), clock(std::move(clock)), thread([this](std::stop_token s) { run(s); }) {}

FileLogWriter::~FileLogWriter() {
    // Flushing before request_stop lets the thread write every queued line; the jthread member
    // joins when it is destroyed.
    flush();
    thread.request_stop();
}

void FileLogWriter::log(std::string_view message) {
    std::string line = FileLog::line(clock->now(), message);
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(line));
        ++submitted;
    }
    wake.notify_one();
}

void FileLogWriter::flush() {
    std::unique_lock lock(mutex);
    // The target is the count at entry, so lines logged later do not extend the wait.
    const std::uint64_t target = submitted;
    drained.wait(lock, [&] { return written >= target; });
}

std::filesystem::path FileLogWriter::rotatedFile(const std::filesystem::path& file) {
    std::filesystem::path rotated = file;
    rotated += ".1";
    return rotated;
}

void FileLogWriter::run(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "brivel.filelog");
    std::unique_lock lock(mutex);
    while (true) {
        // The wait returns false only when a stop is requested while the queue is empty, so queued
        // lines are written before the thread ends.
        if (!wake.wait(lock, stop, [&] { return !queue.empty(); })) return;
        const std::string line = std::move(queue.front());
        queue.pop_front();
        // Unlocked during the file work, so log() on other threads never waits on the disk.
        lock.unlock();
        appendToFile(options.file, line, options.maxBytes);
        lock.lock();
        ++written;
        // Every flush() waiter is woken and rechecks its own target.
        drained.notify_all();
    }
}

namespace {

std::atomic<bool> fileLogEnabled{true};
std::atomic<FileLogWriter*> createdWriter{nullptr};

// Created on first use (thread-safe) and never destroyed, so that code running
// during exit can still log; what is queued then is written by the exit handler.
FileLogWriter& sharedWriter() {
    // A function-local static runs this once even under concurrent first calls. createdWriter lets
    // flush() reach the writer without creating one.
    static FileLogWriter* writer = [] {
        auto* w = new FileLogWriter({.file = FileLog::defaultFilePath()},
                                    std::make_shared<ClockLive>());
        createdWriter.store(w);
        std::atexit([] { FileLog::flush(); });
        return w;
    }();
    return *writer;
}

}  // namespace

void FileLog::log(std::string_view message) {
    // Checked before sharedWriter(), so while the log is off no writer, thread or folder is
    // created.
    if (!fileLogEnabled.load(std::memory_order_relaxed)) return;
    sharedWriter().log(message);
}

void FileLog::setEnabled(bool enabled) { fileLogEnabled.store(enabled, std::memory_order_relaxed); }

bool FileLog::isEnabled() { return fileLogEnabled.load(std::memory_order_relaxed); }

void FileLog::flush() {
    if (FileLogWriter* writer = createdWriter.load()) writer->flush();
}

std::filesystem::path FileLog::defaultFilePath(const char* xdgStateHome, const char* home) {
    std::filesystem::path base;
    // Only absolute paths count. A relative XDG_STATE_HOME or HOME falls back to the password
    // database's home folder.
    if (xdgStateHome && xdgStateHome[0] == '/') {
        base = xdgStateHome;
    } else {
        std::filesystem::path homePath;
        if (home && home[0] == '/') {
            homePath = home;
        } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
            homePath = pw->pw_dir;
        } else {
            return {};  // nowhere to write: every line is dropped
        }
        base = homePath / ".local" / "state";
    }
    return base / "Brivel" / "brivel.log";
}

std::filesystem::path FileLog::defaultFilePath() {
    return defaultFilePath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::string FileLog::line(SystemTime time, std::string_view message) {
    std::string out = IsoDate::format(time);
    out += " | ";
    out += message;
    out += '\n';
    return out;
}

}  // namespace brivel
