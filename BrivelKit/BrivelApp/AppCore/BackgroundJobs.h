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
// Results reach the GUI thread through GuiThread::post, or run(context, work, done), which
// hands the result to a context object that Qt drops once it is gone.
//
// Any thread; run(context, …) on the context's thread (the GUI thread).

#include "BrivelApp/AppCore/GuiThread.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>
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
    // Starts `work` on the pool and hands what it returns to `done` on the GUI thread, unless
    // `context` is gone by then. What `work` and `done` hold is let go of on the GUI thread (it
    // may be the last hold on an object that lives there). Called on the GUI thread, where
    // `context` lives.
    template <class Work, class Done>
    static void run(QObject* context, Work work, Done done);
    // Blocks until every job has ended (also those started meanwhile); false when
    // `timeoutMs` passed first (a negative value waits without limit). The application
    // calls it as it ends; tests call it to see their jobs through.
    static bool waitForAll(int timeoutMs = -1);
    // Jobs whose work has not ended yet.
    static int running();
};

template <class Work, class Done>
void BackgroundJobs::run(QObject* context, Work work, Done done) {
    // Shared, so that a job that holds what cannot be copied still fits the pool; the one hold
    // goes on to the GUI thread with the result.
    auto held = std::make_shared<std::pair<Work, Done>>(std::move(work), std::move(done));
    run([guard = QPointer<QObject>(context), held]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            held->first();
            GuiThread::post([guard, held = std::move(held)] {
                if (guard) held->second();
            });
        } else {
            auto result = held->first();
            GuiThread::post([guard, held = std::move(held), result = std::move(result)]() mutable {
                if (guard) held->second(std::move(result));
            });
        }
    });
}

}  // namespace brivel
