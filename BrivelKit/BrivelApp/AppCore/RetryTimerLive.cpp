/*
 * Implements the retry timer over one single-shot QTimer that keeps the callback until the timeout
 * fires it or cancel() drops it.
 */
#include "BrivelApp/AppCore/RetryTimerLive.h"

namespace brivel {

RetryTimerLive::RetryTimerLive() {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        // The callback is moved out and cleared before it runs, so a callback that calls start()
        // again arms a new shot that is not erased afterwards.
        auto fire = std::move(pending);
        pending = nullptr;
        if (fire) fire();
    });
}

void RetryTimerLive::start(std::chrono::seconds delay, std::function<void()> fire) {
    pending = std::move(fire);
    timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
}

void RetryTimerLive::cancel() {
    timer.stop();
    pending = nullptr;
}

}  // namespace brivel
