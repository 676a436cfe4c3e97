/*
 * Installs one application-wide event filter that turns unmodified Return and Enter events aimed
 * at kit buttons into Space events sent to the same control. Because the filter sees every
 * object's events, isKitButton limits it to those controls.
 */
#include "BrivelApp/InterfaceKit/ButtonKeys.h"

#include "BrivelApp/InterfaceKit/ButtonAccessible.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace brivel {
namespace {

class ReturnAsSpace final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // The keypad modifier is masked out so keypad Enter counts; any other modifier leaves the
        // key untouched.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        if (!ButtonAccessible::isKitButton(watched)) return false;
        QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat(),
                        key->count());
        // The Space passes through this filter again, but fails the key check.
        QCoreApplication::sendEvent(watched, &space);
        // Not taken: the Return goes on to the items below, as it would have.
        event->setAccepted(space.isAccepted());
        return true;
    }
};

}  // namespace

void ButtonKeys::install() {
    // A repeated call, or one before the application exists, does nothing.
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(new ReturnAsSpace(QCoreApplication::instance()));
}

}  // namespace brivel
