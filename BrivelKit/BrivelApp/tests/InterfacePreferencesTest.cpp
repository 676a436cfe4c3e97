// The desktop's reduce-motion setting, read from the desktop portal on the session bus without
// waiting for it: a portal that answers late, or never, holds up no start-up.
#include "BrivelApp/InterfaceKit/InterfacePreferences.h"
#include "BrivelApp/InterfaceKit/MotionPreference.h"
#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

namespace brivel {
namespace {

// The portal's settings interface: answers "enable-animations" after a delay, or never.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::optional<bool> enableAnimations;  // none: never answers
    int delayMs = 0;
    int calls = 0;
public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        ++calls;
        setDelayedReply(true);
        if (!enableAnimations || group != QLatin1String("org.gnome.desktop.interface") ||
            key != QLatin1String("enable-animations"))
            return {};
        // The portal wraps the value in one more variant.
        const QDBusMessage reply =
            message().createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(*enableAnimations)))));
        QTimer::singleShot(delayMs, this, [bus = connection(), reply] { bus.send(reply); });
        return {};
    }
};

TEST(InterfacePreferences, FollowsThePortalWithoutWaitingForIt) {
    // A bus of the test's own: a portal another test fakes on the desktop's bus would answer here.
    PrivateSessionBus privateBus;
    ASSERT_TRUE(privateBus.started()) << "dbus-daemon did not start";
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    // The portal on a connection of its own, as another process would be: its answers come through
    // the bus daemon, and only while this thread's event loop runs.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    ASSERT_TRUE(bus.isConnected());
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    FakePortal portal;
    ASSERT_TRUE(bus.registerObject(path, &portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(service));
    struct Case {
        const char* what;
        std::optional<bool> enableAnimations;
        int delayMs;
        bool reduceMotion;
    };
    const Case cases[] = {
        {"animations off, answered late", false, 150, true},
        {"animations on", true, 0, false},
        {"no answer at all", std::nullopt, 0, false},
    };
    InterfacePreferences& preferences = *InterfacePreferences::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        preferences.setReduceMotion(false);
        portal.enableAnimations = c.enableAnimations;
        portal.delayMs = c.delayMs;
        const int callsBefore = portal.calls;
        QElapsedTimer clock;
        clock.start();
        preferences.refresh(MotionPreferenceLive());
        EXPECT_LT(clock.elapsed(), 100) << "the read waited for the portal";
        EXPECT_FALSE(preferences.reduceMotion()) << "answered inside the call";
        EXPECT_TRUE(QTest::qWaitFor([&] { return portal.calls > callsBefore; }, 2000)) << "the portal was not asked";
        if (c.reduceMotion)
            EXPECT_TRUE(QTest::qWaitFor([&] { return preferences.reduceMotion(); }, 2000));
        else
            QTest::qWait(400);  // past the read's time-out
        EXPECT_EQ(preferences.reduceMotion(), c.reduceMotion);
    }
    preferences.setReduceMotion(false);
    bus.unregisterService(service);
    bus.unregisterObject(path);
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
}

}  // namespace
}  // namespace brivel

#include "InterfacePreferencesTest.moc"
