#pragma once
// Animation time that moves only when the test moves it: the QML animations of a window (its
// Behaviors and transitions) stand still between steps and move exactly as far as each step says,
// however slow the machine. It drives them from its construction to its end; make it before the
// window whose animations it drives.

#include <QAnimationDriver>
#include <QCoreApplication>

namespace brivel::test {

class ManualAnimationDriver final : public QAnimationDriver {
public:
    ManualAnimationDriver() { install(); }  // the base class uninstalls it as it goes

    // Moves animation time on by `ms` milliseconds, a display frame (16 ms) at a time, as a window
    // drawing at 60 Hz would: what was started before (a press, a property set) begins first, and
    // each frame's values are applied before the next one.
    void step(int ms) {
        // An animation asked for starts two turns of the event loop later (its timer, then this driver).
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        while (ms > 0) {
            QCoreApplication::processEvents();  // animations start on the event loop's next turn
            const int frame = ms < 16 ? ms : 16;
            now += frame;
            ms -= frame;
            advance();
        }
        QCoreApplication::processEvents();
    }

    qint64 elapsed() const override { return now - startedAt; }

protected:
    // The animation system reads the time since its driver started.
    void start() override {
        startedAt = now;
        QAnimationDriver::start();
    }

private:
    qint64 now = 0;
    qint64 startedAt = 0;
};

}  // namespace brivel::test
