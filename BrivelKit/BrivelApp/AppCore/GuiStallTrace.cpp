/*
 * Writes one stall line every 100 ms from a jthread that starts in the constructor and is stopped
 * when the object is destroyed; each line reports what the two stall meters measured since their
 * previous take().
 */
#include "GuiStallTrace.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <string>

namespace brivel {

namespace {

// Example: 12.3456 ms gives "12345"; any fraction of a microsecond is dropped.
std::string micros(double milliseconds) { return std::to_string(static_cast<std::int64_t>(milliseconds * 1000)); }

}  // namespace

std::unique_ptr<GuiStallTrace> GuiStallTrace::fromEnvironment() {
    const char* file = std::getenv("BRIVEL_GUI_STALL_TRACE");
    if (!file || !*file) return nullptr;
    return std::make_unique<GuiStallTrace>(file);
}

GuiStallTrace::GuiStallTrace(std::filesystem::path file)
    : file(std::move(file)), writer([this](std::stop_token stop) { write(stop); }) {}

void GuiStallTrace::write(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "brivel.stalls");
    std::ofstream out(file, std::ios::app);
    // These first takes discard what was measured before writing began, so the first line covers
    // only its own 100 ms.
    gui.take();
    reference.take();
    while (!stop.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const StallMeter::Worst ours = gui.take();
        const StallMeter::Worst bare = reference.take();
        out << std::to_string(steadyNs() / 1000) << ' ' << micros(ours.longest.milliseconds) << ' '
            << micros(ours.mostRunning.ranMs) << ' ' << micros(ours.mostRunning.milliseconds) << ' '
            << micros(bare.longest.milliseconds) << '\n';
        out.flush();
    }
}

}  // namespace brivel
