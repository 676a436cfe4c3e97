#pragma once
// How long a thread goes between two beats, and what it did meanwhile, from the kernel's
// account of it at both ends of the gap: work on the thread, waiting for a CPU (the
// machine's load), or asleep or blocked.
//
// `GuiStallMeter` beats on the GUI thread from a timer every `beatMs`: its gaps are the
// time the GUI thread went without handling events, measured by the thread itself (a
// watchdog looking from outside is itself delayed on a loaded machine). `SleeperReference`
// is a bare thread that only sleeps `beatMs` at a time, measured the same way: what it
// suffers is what the machine does to any thread at that moment. Each beat reads the
// kernel's account: beating every millisecond took a few per cent of a core on two
// threads, on a busy machine a fifth of what the whole application got, and so slowed
// what it measured; every 4 ms still tells a 50 ms stall from a frame's work.

#include <QTimer>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace brivel {

// How often the meters beat.
inline constexpr int beatMs = 4;

// Nanoseconds of the monotonic clock.
std::int64_t steadyNs();

// The kernel's account of the thread that makes it: nanoseconds run on a CPU (exact when
// read) and nanoseconds spent runnable but waiting for one. Read on that thread only.
class ThreadAccount {
public:
    ThreadAccount();
    ~ThreadAccount();
    ThreadAccount(const ThreadAccount&) = delete;
    ThreadAccount& operator=(const ThreadAccount&) = delete;
    std::pair<std::int64_t, std::int64_t> now() const;

private:
    const int fd;
};

// The gaps between the beats of one thread. beat() runs on the measured thread (made
// there); the figures may be read from any thread.
class StallMeter {
public:
    struct Stall {
        double milliseconds = 0;
        double ranMs = 0;     // on a CPU
        double waitedMs = 0;  // runnable, waiting for a CPU
        double blockedMs() const { return milliseconds - ranMs - waitedMs > 0 ? milliseconds - ranMs - waitedMs : 0; }
    };
    struct Worst {
        Stall longest;      // the longest gap
        Stall mostRunning;  // the gap with the most work on the thread
    };

    StallMeter();
    void beat();
    // The worst since the last call, and starts over.
    Worst take();

private:
    ThreadAccount account;
    std::int64_t last;
    std::pair<std::int64_t, std::int64_t> lastAccount;
    std::mutex mutex;  // guards worst
    Worst worst;
};

// The GUI thread's meter: make it on the GUI thread.
class GuiStallMeter {
public:
    GuiStallMeter();
    StallMeter::Worst take() { return meter.take(); }

private:
    StallMeter meter;
    QTimer timer;
};

// The reference of the same run: a bare thread that only sleeps 1 ms at a time.
class SleeperReference {
public:
    SleeperReference();
    StallMeter::Worst take();

private:
    std::mutex mutex;  // guards meter
    std::condition_variable ready;
    StallMeter* meter = nullptr;
    std::jthread thread;  // last member: stopped first
};

}  // namespace brivel
