#include "BackgroundJobs.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace brivel {

namespace {

// The application's worker pool: a thread is made when a job finds none idle, and an idle one
// waits for the next job. The pool joins its threads as the application ends.
struct Pool {
    std::mutex mutex;                         // guards everything below
    std::condition_variable queuedOrEnding;   // an idle thread's wake-up
    std::condition_variable ended;            // a job has ended
    std::deque<std::function<void()>> queued;  // each for a thread counted idle before it came
    std::vector<std::thread> threads;
    int idle = 0;    // threads waiting for a job that no queued job has claimed yet
    int active = 0;  // jobs handed over whose work has not ended
    bool ending = false;
    bool exitHookInstalled = false;
};

// Never destroyed: the post routine joins the threads while the application still stands.
Pool& pool() {
    static Pool* shared = new Pool;
    return *shared;
}

void work(std::function<void()> job) {
    pthread_setname_np(pthread_self(), "app.jobs");
    Pool& p = pool();
    for (;;) {
        job();
        job = nullptr;  // what the work held goes before a wait for it ends
        std::unique_lock lock(p.mutex);
        --p.active;
        p.ended.notify_all();
        ++p.idle;
        p.queuedOrEnding.wait(lock, [&p] { return !p.queued.empty() || p.ending; });
        if (p.queued.empty()) return;  // the pool ends
        job = std::move(p.queued.front());
        p.queued.pop_front();
    }
}

// Waits for every job, then joins the threads. The application calls it as it ends.
void endAtExit() {
    BackgroundJobs::waitForAll();
    Pool& p = pool();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(p.mutex);
        p.ending = true;
        threads = std::move(p.threads);
        p.threads.clear();
    }
    p.queuedOrEnding.notify_all();
    for (std::thread& t : threads) t.join();
    std::lock_guard lock(p.mutex);
    p.ending = false;
    p.idle = 0;
    p.exitHookInstalled = false;
}

void launch(std::function<void()> body) {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    if (!p.exitHookInstalled && QCoreApplication::instance()) {
        // Runs first as the application object goes, while results can still be posted.
        qAddPostRoutine(endAtExit);
        p.exitHookInstalled = true;
    }
    ++p.active;
    if (p.idle > 0) {
        --p.idle;
        p.queued.push_back(std::move(body));
        p.queuedOrEnding.notify_one();
    } else {
        p.threads.emplace_back(work, std::move(body));
    }
}

}  // namespace

BackgroundJob BackgroundJobs::start(std::function<void(std::stop_token)> work) {
    std::stop_source source;
    launch([work = std::move(work), token = source.get_token()] { work(token); });
    return BackgroundJob(std::move(source));
}

void BackgroundJobs::run(std::function<void()> work) { launch(std::move(work)); }

bool BackgroundJobs::waitForAll(int timeoutMs) {
    Pool& p = pool();
    const auto allEnded = [&p] { return p.active == 0; };
    std::unique_lock lock(p.mutex);
    if (timeoutMs < 0) {
        p.ended.wait(lock, allEnded);
        return true;
    }
    return p.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), allEnded);
}

int BackgroundJobs::running() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.active;
}

}  // namespace brivel
