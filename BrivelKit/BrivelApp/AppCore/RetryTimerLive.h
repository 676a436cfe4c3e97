#pragma once
// RetryTimer over a QTimer of the calling thread's event loop.

#include "BrivelApp/AppCore/RetryTimer.h"

#include <QTimer>

namespace brivel {

class RetryTimerLive : public RetryTimer {
public:
    RetryTimerLive();
    void start(std::chrono::seconds delay, std::function<void()> fire) override;
    void cancel() override;

private:
    QTimer timer;
    std::function<void()> pending;
};

}  // namespace brivel
