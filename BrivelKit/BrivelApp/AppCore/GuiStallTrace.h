#pragma once
// A trace of how long the GUI thread goes without handling events, for measuring the
// application from outside while a user drives it. Off unless the environment variable
// BRIVEL_GUI_STALL_TRACE names a file; then, every 100 ms, one line is appended to it
// from a thread of its own (never the GUI thread):
//
//     <monotonic clock> <longest gap> <most running in a gap> <that gap> <bare thread's longest gap>
//
// every figure in whole microseconds (the monotonic clock's value at the line's end), the
// gaps those of the GUI thread (`GuiStallMeter`) and of a bare thread that only sleeps
// 1 ms at a time (`SleeperReference`) in those 100 ms.
//
// Make it on the GUI thread.

#include "StallMeter.h"

#include <filesystem>
#include <memory>
#include <thread>

namespace brivel {

class GuiStallTrace {
public:
    // The trace the environment asks for, or none.
    static std::unique_ptr<GuiStallTrace> fromEnvironment();

    explicit GuiStallTrace(std::filesystem::path file);
    GuiStallTrace(const GuiStallTrace&) = delete;
    GuiStallTrace& operator=(const GuiStallTrace&) = delete;

private:
    void write(std::stop_token stop);

    const std::filesystem::path file;
    GuiStallMeter gui;
    SleeperReference reference;
    std::jthread writer;  // last member: stopped first
};

}  // namespace brivel
