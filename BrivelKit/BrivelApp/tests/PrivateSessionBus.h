// A session bus of one test's own: a dbus-daemon started for the test, whose address replaces
// DBUS_SESSION_BUS_ADDRESS while the object lives. Services a test registers there, or turns on,
// reach no other test of a run that shares the desktop's bus. Qt keeps the first session-bus
// connection a process makes: make this before anything in the test touches the session bus.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace brivel {

class PrivateSessionBus {
public:
    PrivateSessionBus() : hadAddress_(qEnvironmentVariableIsSet(kVariable)), oldAddress_(qgetenv(kVariable)) {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
        address_ = daemon_.readLine().trimmed();
        if (!address_.isEmpty()) qputenv(kVariable, address_);
    }
    ~PrivateSessionBus() {
        stop();
        if (hadAddress_) qputenv(kVariable, oldAddress_);
        else qunsetenv(kVariable);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool started() const { return !address_.isEmpty(); }
    QByteArray address() const { return address_; }
    // Ends the daemon (the address stays set: a test may check what a gone bus does).
    void stop() {
        if (daemon_.state() == QProcess::NotRunning) return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
        daemon_.waitForFinished(1000);
    }

private:
    static constexpr const char* kVariable = "DBUS_SESSION_BUS_ADDRESS";
    bool hadAddress_;
    QByteArray oldAddress_;
    QProcess daemon_;
    QByteArray address_;
};

}  // namespace brivel
