/*
 * Keeps one preferences object for the whole process. It is created, and first asks
 * MotionPreferenceLive, on the first call to instance(); QML gets the same object through
 * create(). reduceMotion follows each later answer and announces only real changes.
 */
#include "BrivelApp/InterfaceKit/InterfacePreferences.h"

#include "BrivelApp/InterfaceKit/MotionPreference.h"

#include <QPointer>

namespace brivel {

InterfacePreferences::InterfacePreferences(QObject* parent) : QObject(parent) {}

InterfacePreferences* InterfacePreferences::instance() {
    static InterfacePreferences* const shared = [] {
        auto* preferences = new InterfacePreferences();  // lives as long as the process
        preferences->refresh(MotionPreferenceLive());
        return preferences;
    }();
    return shared;
}

InterfacePreferences* InterfacePreferences::create(QQmlEngine*, QJSEngine*) {
    InterfacePreferences* shared = instance();
    // With C++ ownership, the QML engine never deletes the shared object when it collects garbage.
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

void InterfacePreferences::refresh(const MotionPreference& source) {
    // The answer arrives later. The QPointer drops it if the object has been deleted in the
    // meantime.
    QPointer<InterfacePreferences> self(this);
    source.read([self](bool on) {
        if (self) self->setReduceMotion(on);
    });
}

void InterfacePreferences::setReduceMotion(bool on) {
    if (on == reduceMotionOn) return;
    reduceMotionOn = on;
    emit reduceMotionChanged();
}

}  // namespace brivel
