#pragma once
// Runs work on the thread a QObject lives on, through that thread's event loop: any thread
// may queue it, and it runs after everything queued there before it.

#include <QMetaObject>
#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// The sanitizer's runtime has these; g++ 12's header does not declare them.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace brivel {

#if defined(__SANITIZE_THREAD__)
namespace queuedCall {
// Qt is not built with the thread sanitizer, so it cannot see that the event queue
// orders what the poster wrote before the work that reads it. The queue orders every
// post before the later deliveries on its thread; this address stands for that.
inline char queueOrder;
}  // namespace queuedCall
#endif

template <class Work>
void queueOn(QObject* receiver, Work&& work) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&queuedCall::queueOrder);
    // Qt's own bookkeeping of the call (made before the post, read after it) is Qt's to order.
    __tsan_ignore_thread_begin();
    QMetaObject::invokeMethod(
        receiver,
        [work = std::forward<Work>(work)]() mutable {
            __tsan_acquire(&queuedCall::queueOrder);
            work();
        },
        Qt::QueuedConnection);
    __tsan_ignore_thread_end();
#else
    QMetaObject::invokeMethod(receiver, std::forward<Work>(work), Qt::QueuedConnection);
#endif
}

}  // namespace brivel
