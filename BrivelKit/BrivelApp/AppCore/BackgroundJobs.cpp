#include "BackgroundJobs.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace brivel {

namespace {

struct Registry {
    std::mutex mutex;                         // guards everything below
    std::condition_variable ended;
    std::list<std::thread> threads;           // not joined yet
    std::vector<std::thread::id> finished;    // threads whose work has ended
    int active = 0;
    bool exitHookInstalled = false;
};

// Never destroyed: a thread still listed at static destruction would end the process.
Registry& registry() {
    static Registry* shared = new Registry;
    return *shared;
}

// Joins the threads whose work has ended; they are past their work, so this is at once.
// Called with the lock held.
std::list<std::thread> takeFinished(Registry& r) {
    std::list<std::thread> done;
    for (auto it = r.threads.begin(); it != r.threads.end();) {
        if (std::find(r.finished.begin(), r.finished.end(), it->get_id()) != r.finished.end()) {
            auto next = std::next(it);
            done.splice(done.end(), r.threads, it);
            it = next;
        } else {
            ++it;
        }
    }
    r.finished.clear();
    return done;
}

void waitAtExit() { BackgroundJobs::waitForAll(); }

void launch(std::function<void()> body) {
    Registry& r = registry();
    std::list<std::thread> done;
    {
        std::lock_guard lock(r.mutex);
        if (!r.exitHookInstalled && QCoreApplication::instance()) {
            // Runs first as the application object goes, while results can still be posted.
            qAddPostRoutine(waitAtExit);
            r.exitHookInstalled = true;
        }
        done = takeFinished(r);
        ++r.active;
        r.threads.emplace_back([body = std::move(body)]() mutable {
            body();
            body = nullptr;  // what the work held goes before the exit stops waiting
            Registry& r = registry();
            std::lock_guard lock(r.mutex);
            --r.active;
            r.finished.push_back(std::this_thread::get_id());
            r.ended.notify_all();
        });
    }
    for (std::thread& t : done) t.join();
}

}  // namespace

BackgroundJob BackgroundJobs::start(std::function<void(std::stop_token)> work) {
    std::stop_source source;
    launch([work = std::move(work), token = source.get_token()] { work(token); });
    return BackgroundJob(std::move(source));
}

void BackgroundJobs::run(std::function<void()> work) { launch(std::move(work)); }

bool BackgroundJobs::waitForAll(int timeoutMs) {
    Registry& r = registry();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        std::list<std::thread> done;
        bool idle = false;
        {
            std::unique_lock lock(r.mutex);
            const auto allEnded = [&r] { return r.active == 0; };
            if (timeoutMs < 0)
                r.ended.wait(lock, allEnded);
            else if (!r.ended.wait_until(lock, deadline, allEnded))
                return false;
            done = takeFinished(r);
            idle = r.active == 0;
        }
        for (std::thread& t : done) t.join();
        if (idle) return true;
    }
}

int BackgroundJobs::running() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.active;
}

}  // namespace brivel
