#include "BrivelApp/InterfaceKit/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

namespace brivel {

bool MotionPreferenceLive::reduceMotion() const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusInterface portal(QStringLiteral("org.freedesktop.portal.Desktop"),
                          QStringLiteral("/org/freedesktop/portal/desktop"),
                          QStringLiteral("org.freedesktop.portal.Settings"), bus);
    if (!portal.isValid()) return false;
    portal.setTimeout(250);
    const QDBusReply<QDBusVariant> reply =
        portal.call(QStringLiteral("Read"), QStringLiteral("org.gnome.desktop.interface"),
                    QStringLiteral("enable-animations"));
    if (!reply.isValid()) return false;
    // The portal wraps the value in one more variant.
    QVariant value = reply.value().variant();
    if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value.typeId() == QMetaType::Bool && !value.toBool();
}

}  // namespace brivel
