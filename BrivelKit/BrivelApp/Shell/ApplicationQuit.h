#pragma once
// Quitting the application (the tray's Quit, the menu's Quit) without losing a take: a take being
// recorded is stopped and kept first, as its Stop button would (an appended clip is merged); a
// take still starting is let settle; then the application ends. A quit asked for again while the
// take stops changes nothing. Should the stop not end within `patienceMs`, the application ends
// anyway (the session handle then stops and keeps the take as it goes).
//
// GUI thread only.

#include <QObject>
#include <QTimer>

#include <functional>

namespace brivel {

class RecorderViewModel;

class ApplicationQuit : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultPatienceMs = 30000;

    // `quit` ends the application (QCoreApplication::quit in production).
    ApplicationQuit(RecorderViewModel& recorder, std::function<void()> quit, int patienceMs = defaultPatienceMs,
                    QObject* parent = nullptr);

    void request();
    // A quit waits for the take to stop.
    bool isWaiting() const { return waiting; }

private:
    void proceed();
    void finish();

    RecorderViewModel& recorder;
    std::function<void()> quit;
    bool waiting = false;
    bool stopping = false;
    QTimer patience;
    QMetaObject::Connection watch;
};

}  // namespace brivel
