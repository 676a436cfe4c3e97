/*
 * Holds off the screen saver and system sleep through two D-Bus services, each on a best-effort
 * basis. acquire() first marks the assertion held. It then asks the session bus's screen saver for
 * an inhibit cookie and logind on the system bus for an inhibit descriptor, logging and skipping
 * whatever is unavailable. release() hands the cookie back and closes the descriptor. The
 * destructor calls release(), so a dropped object lets go of both.
 */
#include "PowerAssertionLive.h"

#include "Foundation/FileLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

namespace brivel {

namespace {

// Each blocking call waits at most two seconds, so a service that does not answer delays acquire()
// or release() by up to that much per call.
constexpr int callTimeoutMs = 2000;

QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, callTimeoutMs);
}

}  // namespace

PowerAssertionLive::~PowerAssertionLive() { release(); }

void PowerAssertionLive::acquire(const std::string& reason) {
    if (held) return;
    // Set before either call, so a repeated acquire() does nothing even when both services failed,
    // and release() still clears whatever was obtained.
    held = true;
    const QString why = QString::fromStdString(reason);

    const QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        FileLog::log("PowerAssertionLive.acquire: no session bus; the screen saver is not held off");
    } else {
        const QDBusMessage reply = call(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                        "org.freedesktop.ScreenSaver", "Inhibit", {QStringLiteral("Brivel"), why});
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            screenSaverCookie = reply.arguments().front().toUInt();
        else
            FileLog::log("PowerAssertionLive.acquire: screen saver inhibit unavailable: " + reply.errorMessage().toStdString());
    }

    const QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected()) {
        FileLog::log("PowerAssertionLive.acquire: no system bus; sleep is not held off");
    } else {
        const QDBusMessage reply =
            call(system, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
                 {QStringLiteral("sleep:idle"), QStringLiteral("Brivel"), why, QStringLiteral("block")});
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().front());
            // Duplicated because the reply's descriptor object closes its own copy when it is
            // destroyed; this copy keeps the inhibitor until release() closes it.
            if (descriptor.isValid()) logindDescriptor = ::dup(descriptor.fileDescriptor());
        } else {
            FileLog::log("PowerAssertionLive.acquire: logind inhibit unavailable: " + reply.errorMessage().toStdString());
        }
    }
}

void PowerAssertionLive::release() {
    if (!held) return;
    held = false;
    // A cookie exists only when Inhibit answered; if the session bus is gone by release time, the
    // cookie is forgotten without UnInhibit.
    if (screenSaverCookie) {
        const QDBusConnection session = QDBusConnection::sessionBus();
        if (session.isConnected())
            call(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                 "UnInhibit", {*screenSaverCookie});
        screenSaverCookie.reset();
    }
    if (logindDescriptor >= 0) {
        ::close(logindDescriptor);  // logind drops the inhibitor with its last descriptor
        logindDescriptor = -1;
    }
}

}  // namespace brivel
