#pragma once
// Work that runs off the GUI thread and must not outlive the application.
//
// Jobs run on the application's worker pool: a job takes an idle thread of the pool, or
// a new one when none is idle, so a long job never holds up a short one. The pool waits
// for every job and joins its threads as the application ends, after its windows and
// models are gone: no job runs on while the process exits and tears down what it reads
// (settings, the log, the locale). A job's owner holds its
// BackgroundJob; dropping it, or cancel(), asks the work to stop and never waits, so
// the GUI thread is not held by a long job at an ordinary moment and the exit waits
// only until each job notices. Work that must run to its end (a save, a clean-up)
// goes to run(): nobody cancels it, the exit waits for it.
//
// Results reach the GUI thread through GuiThread::post.
//
// Any thread.

#include <functional>
#include <stop_token>
#include <utility>

namespace brivel {

// The owner's hold on one job: cancels it when dropped or replaced.
class BackgroundJob {
public:
    BackgroundJob() = default;
    explicit BackgroundJob(std::stop_source source) : stop(std::move(source)) {}
    BackgroundJob(BackgroundJob&& other) noexcept = default;
    BackgroundJob& operator=(BackgroundJob&& other) noexcept {
        if (this != &other) {
            cancel();
            stop = std::exchange(other.stop, std::stop_source(std::nostopstate));
        }
        return *this;
    }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    ~BackgroundJob() { cancel(); }

    // Asks the work to stop; returns at once.
    void cancel() {
        if (stop.stop_possible()) stop.request_stop();
    }

private:
    std::stop_source stop{std::nostopstate};
};

struct BackgroundJobs {
    // Starts `work` on the pool; its token is stopped when the returned job is dropped.
    [[nodiscard]] static BackgroundJob start(std::function<void(std::stop_token)> work);
    // Starts `work` on the pool; nobody cancels it.
    static void run(std::function<void()> work);
    // Blocks until every job has ended (also those started meanwhile); false when
    // `timeoutMs` passed first (a negative value waits without limit). The application
    // calls it as it ends; tests call it to see their jobs through.
    static bool waitForAll(int timeoutMs = -1);
    // Jobs whose work has not ended yet.
    static int running();
};

}  // namespace brivel
