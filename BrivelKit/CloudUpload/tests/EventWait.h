#pragma once
// Runs the event loop (where the clients post their results) until `done()` holds or `ms`
// milliseconds pass; returns done().

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace brivel {

template <class Predicate>
bool waitFor(Predicate done, int ms = 60000) {
    const QDeadlineTimer deadline(ms);
    QTimer wake;  // a worker's change that posts nothing is seen within 10 ms
    wake.start(10);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

}  // namespace brivel
