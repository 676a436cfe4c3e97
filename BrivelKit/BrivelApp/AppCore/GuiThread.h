#pragma once
// Hands the result of a worker thread to the GUI thread.
//
// The work is queued on the application object, never on the view model it is for:
// a worker that posted to the model itself could reach it while the GUI thread is
// destroying it. The work holds a QPointer to its model and checks it when it runs,
// on the GUI thread, where the model cannot go away meanwhile.
//
// Any thread. The work runs on the GUI thread's event loop, also when posted from it.

#include "SessionControl/QueuedCall.h"

#include <QCoreApplication>

#include <utility>

namespace brivel::GuiThread {

template <class Work>
void post(Work&& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;  // the application is gone: nothing is left to hand the result to
    queueOn(app, std::forward<Work>(work));
}

}  // namespace brivel::GuiThread
