#include "BrivelApp/InterfaceKit/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace brivel {

void MotionPreferenceLive::read(std::function<void(bool reduceMotion)> answer) const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // One call, answered on the event loop: a portal that is slow to start or never answers keeps
    // nobody waiting (a proxy object would first ask it to describe itself, and wait for that).
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 250));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<QDBusVariant> reply = *finished;
                         if (reply.isError()) return;
                         // The portal wraps the value in one more variant.
                         QVariant value = reply.value().variant();
                         if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
                         if (answer) answer(value.typeId() == QMetaType::Bool && !value.toBool());
                     });
}

}  // namespace brivel
