#pragma once
// Waiting in tests for results that workers post to the GUI thread.

#include <QCoreApplication>
#include <QElapsedTimer>

namespace brivel {

// Runs the event loop until `done()` holds or `ms` milliseconds pass; returns done().
template <class Predicate>
bool waitFor(Predicate done, int ms = 5000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace brivel
