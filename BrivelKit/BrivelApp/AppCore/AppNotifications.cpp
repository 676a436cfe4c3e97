/*
 * Keeps one process-wide notifier and turns each post call into a signal emitted later by the
 * event loop of the object's thread. instance() builds the object once and moves it to the
 * application's thread when one exists. The post functions queue a lambda on that object, so the
 * signal is emitted on its thread whichever thread posted. create() hands QML this same object.
 */
#include "BrivelApp/AppCore/AppNotifications.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace brivel {

AppNotifications::AppNotifications(QObject* parent) : QObject(parent) {}

AppNotifications* AppNotifications::instance() {
    static AppNotifications* const shared = [] {
        auto* made = new AppNotifications();  // lives as long as the process
        // With no application object yet, the instance stays on the thread that first asked for
        // it.
        if (QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread()) {
            made->moveToThread(app->thread());
        }
        return made;
    }();
    return shared;
}

AppNotifications* AppNotifications::create(QQmlEngine*, QJSEngine*) {
    AppNotifications* shared = instance();
    // C++ ownership keeps the QML engine from deleting the shared instance when the engine goes.
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

void AppNotifications::postRecoveryDidFinish() {
    AppNotifications* target = instance();
    QMetaObject::invokeMethod(target, [target] { emit target->recoveryDidFinish(); }, Qt::QueuedConnection);
}

void AppNotifications::postLanguageDidChange() {
    AppNotifications* target = instance();
    QMetaObject::invokeMethod(target, [target] { emit target->languageDidChange(); }, Qt::QueuedConnection);
}

void AppNotifications::postTranscriptDidChange(const QString& projectPath) {
    AppNotifications* target = instance();
    QMetaObject::invokeMethod(
        target, [target, projectPath] { emit target->transcriptDidChange(projectPath); }, Qt::QueuedConnection);
}

}  // namespace brivel
