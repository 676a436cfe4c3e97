#pragma once
// Runs work on the thread a QObject lives on, through that thread's event loop: any thread
// may queue it, and it runs after everything queued there before it. What the work holds is
// let go of there too, once it has run: Qt may drop its own reference to a queued call on the
// posting thread after the call ran, and a capture let go of there (a caller's completion that
// keeps the poster's owner alive) could destroy that owner on its own worker thread.

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <optional>
#include <type_traits>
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
    auto held = std::make_shared<std::optional<std::decay_t<Work>>>(std::forward<Work>(work));
    auto call = [held] {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(&queuedCall::queueOrder);
#endif
        std::optional<std::decay_t<Work>> taken = std::move(*held);
        held->reset();
        (*taken)();
    };
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&queuedCall::queueOrder);
    // Qt's own bookkeeping of the call (made before the post, read after it) is Qt's to order.
    __tsan_ignore_thread_begin();
    QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
    __tsan_ignore_thread_end();
#else
    QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
#endif
}

}  // namespace brivel
