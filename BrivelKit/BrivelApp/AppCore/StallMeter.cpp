/*
 * Measures the gaps between beats of one thread from its own clocks: the monotonic clock for the
 * gap, the thread CPU clock for work, and the kernel's schedstat file for time spent waiting for a
 * CPU. StallMeter keeps the worst gaps under a mutex until take() empties them. GuiStallMeter
 * beats it from a precise QTimer. SleeperReference beats one on its own sleeping thread and
 * publishes it only while that thread is alive.
 */
#include "StallMeter.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace brivel {

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The file is opened for the thread that runs this constructor, so the meter must be made on the
// thread it measures.
ThreadAccount::ThreadAccount()
    : fd(::open(("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/schedstat").c_str(),
                O_RDONLY | O_CLOEXEC)) {}

ThreadAccount::~ThreadAccount() {
    if (fd >= 0) ::close(fd);
}

std::pair<std::int64_t, std::int64_t> ThreadAccount::now() const {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    char text[128] = {};
    long long ran = 0, waited = 0;
    // schedstat's first two fields are nanoseconds run and nanoseconds waited on the run queue;
    // when the file is missing or unreadable, waiting reads as 0.
    if (fd < 0 || ::pread(fd, text, sizeof text - 1, 0) <= 0 || std::sscanf(text, "%lld %lld", &ran, &waited) != 2)
        waited = 0;
    return {std::int64_t(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec, waited};
}

// `account` is declared before `last` and `lastAccount`, so it is already open when they take
// their first readings.
StallMeter::StallMeter() : last(steadyNs()), lastAccount(account.now()) {}

void StallMeter::beat() {
    const std::int64_t now = steadyNs();
    const std::pair<std::int64_t, std::int64_t> nowAccount = account.now();
    // Example: 54 ms between beats, 10 ms run and 4 ms waited gives a gap of 54 with blockedMs()
    // 40.
    const Stall gap{(now - last) / 1e6, (nowAccount.first - lastAccount.first) / 1e6,
                    (nowAccount.second - lastAccount.second) / 1e6};
    last = now;
    lastAccount = nowAccount;
    // Only the measured thread touches `last` and `lastAccount`; the lock guards just `worst`,
    // which take() reads from other threads.
    std::lock_guard lock(mutex);
    if (gap.milliseconds > worst.longest.milliseconds) worst.longest = gap;
    if (gap.ranMs > worst.mostRunning.ranMs) worst.mostRunning = gap;
}

StallMeter::Worst StallMeter::take() {
    std::lock_guard lock(mutex);
    return std::exchange(worst, Worst{});
}

GuiStallMeter::GuiStallMeter() {
    timer.setInterval(beatMs);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] { meter.beat(); });
    timer.start();
}

SleeperReference::SleeperReference() {
    thread = std::jthread([this](std::stop_token stop) {
        pthread_setname_np(pthread_self(), "sleeper");
        // Made on the new thread so that its account and CPU clock are that thread's.
        auto made = std::make_unique<StallMeter>();
        {
            std::lock_guard lock(mutex);
            meter = made.get();
        }
        ready.notify_all();
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(beatMs));
            made->beat();
        }
        // `meter` is cleared under the lock before `made` is destroyed, so take(), which holds the
        // same lock, never reaches a destroyed meter.
        std::lock_guard lock(mutex);
        meter = nullptr;
    });
    std::unique_lock lock(mutex);
    // The constructor returns only once the thread has published its meter.
    ready.wait(lock, [&] { return meter != nullptr; });
}

StallMeter::Worst SleeperReference::take() {
    std::lock_guard lock(mutex);
    return meter ? meter->take() : StallMeter::Worst{};
}

}  // namespace brivel
