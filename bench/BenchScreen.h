#pragma once
// What the screen benchmarks run beside a take: a window whose picture changes
// faster than any grabber looks, and child processes (players, reference runs).

#include <sys/mman.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace brivel::bench {

// When the mover sent each of its drawings to the X server (steady clock, which
// is CLOCK_MONOTONIC as the grab times are), in memory the mover shares with the
// process that started it.
struct MoverDrawLog {
    static constexpr std::size_t capacity = std::size_t{1} << 16;
    std::atomic<std::uint64_t> count{0};
    std::int64_t sentAt[capacity];

    // In shared memory, before the mover is started; never freed (a benchmark's life).
    static MoverDrawLog* createShared() {
        void* memory = mmap(nullptr, sizeof(MoverDrawLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return memory == MAP_FAILED ? nullptr : new (memory) MoverDrawLog;
    }
    // Drawings sent in (from, to].
    std::uint64_t sentBetween(std::int64_t from, std::int64_t to) const {
        const std::uint64_t n = std::min<std::uint64_t>(count.load(), capacity);
        const std::int64_t* end = sentAt + n;
        return std::uint64_t(std::upper_bound(sentAt, end, to) - std::upper_bound(sentAt, end, from));
    }
};

// A child process that moves a box across the window every 8 ms, more often
// than either side grabs, so that every grab of both sides finds a new picture
// (a window that only flips between two colours can look still to a grabber
// whose ticks fall in step with the flips). Notes each drawing in `log` when
// given. Returns its pid.
inline pid_t spawnMover(xcb_window_t window, int width, int height, MoverDrawLog* log = nullptr) {
    const pid_t child = fork();
    if (child != 0) return child;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) _exit(1);
    const xcb_gcontext_t background = xcb_generate_id(c);
    const xcb_gcontext_t box = xcb_generate_id(c);
    const std::uint32_t backgroundColor = 0x3060c0, boxColor = 0xf0d020;
    xcb_create_gc(c, background, window, XCB_GC_FOREGROUND, &backgroundColor);
    xcb_create_gc(c, box, window, XCB_GC_FOREGROUND, &boxColor);
    const int boxWidth = 300, boxHeight = 200;
    xcb_rectangle_t last{0, 0, 0, 0};
    for (long step = 0; !xcb_connection_has_error(c); ++step) {
        const xcb_rectangle_t next{static_cast<std::int16_t>((step * 13) % (width - boxWidth)),
                                   static_cast<std::int16_t>((step * 5) % (height - boxHeight)), boxWidth, boxHeight};
        xcb_poly_fill_rectangle(c, window, background, 1, &last);
        xcb_poly_fill_rectangle(c, window, box, 1, &next);
        xcb_flush(c);
        if (log) {
            const std::uint64_t n = log->count.load(std::memory_order_relaxed);
            if (n < MoverDrawLog::capacity) {
                log->sentAt[n] = std::chrono::steady_clock::now().time_since_epoch().count();
                log->count.store(n + 1, std::memory_order_release);
            }
        }
        last = next;
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    _exit(0);
}

// Runs a command as a child process; returns its pid.
inline pid_t spawn(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

}  // namespace brivel::bench
