#pragma once
// Hands the result of a worker thread to the GUI thread.
//
// The work is queued on the application object, never on the view model it is for:
// a worker that posted to the model itself could reach it while the GUI thread is
// destroying it. The work holds a QPointer to its model and checks it when it runs,
// on the GUI thread, where the model cannot go away meanwhile.
//
// Any thread. The work runs on the GUI thread's event loop, also when posted from it.

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// The sanitizer's runtime has these; g++ 12's header does not declare them.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace brivel::GuiThread {

#if defined(__SANITIZE_THREAD__)
// Qt is not built with the thread sanitizer, so it cannot see that the event queue
// orders what the poster wrote before the work that reads it. The queue orders every
// post before the later deliveries on its thread; this address stands for that.
inline char queueOrder;
#endif

template <class Work>
void post(Work&& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;  // the application is gone: nothing is left to hand the result to
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&queueOrder);
    // Qt's own bookkeeping of the call (made before the post, read after it) is Qt's to order.
    __tsan_ignore_thread_begin();
    QMetaObject::invokeMethod(
        app,
        [work = std::forward<Work>(work)]() mutable {
            __tsan_acquire(&queueOrder);
            work();
        },
        Qt::QueuedConnection);
    __tsan_ignore_thread_end();
#else
    QMetaObject::invokeMethod(app, std::forward<Work>(work), Qt::QueuedConnection);
#endif
}

}  // namespace brivel::GuiThread
