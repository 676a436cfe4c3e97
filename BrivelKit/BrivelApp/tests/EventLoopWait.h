#pragma once
// Waiting in tests for results that workers post to the GUI thread.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace brivel {

// What a wait allows by default: only a hang reaches it. On a busy machine a decode or a worker
// may take many times what it takes on a quiet one; a wait ends as soon as what it waits for
// happens, so a generous bound costs nothing when all is well.
constexpr int hangMs = 60000;

// Runs the event loop until `done()` holds or `ms` milliseconds pass; returns done(). The loop
// sleeps while there is nothing to do and looks again at least every 10 ms (for what a worker
// changes without posting an event): the takes and the windows under test have the processor.
template <class Predicate>
bool waitFor(Predicate done, int ms = hangMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake;
    wake.start(10);
    while (!done() && elapsed.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

}  // namespace brivel
