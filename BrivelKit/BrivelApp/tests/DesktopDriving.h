#pragma once
// Driving windows on the test display as a user does: the test program's application on the X
// display, shell commands (xdotool, import, convert) run while the event loop keeps serving the
// windows they talk to, and the pointer goes to named QML items by their place on the desktop.

#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointF>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brivel {

// Makes the program's one QGuiApplication, on the X display, with its settings in a private
// temporary folder, and readies the interface. Once per program (from SetUpTestSuite); the
// application lasts until the program ends.
inline void startDesktopApplication(const char* programName) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    new QGuiApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("BrivelTests"));
    QCoreApplication::setApplicationName(QString::fromLatin1(programName));
    static QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    ASSERT_TRUE(QmlEngineSetup::prepareApplication().ok());
}

// Keeps the event loop running for the given time, asleep while there is nothing to do (the
// takes under test share the processor with the test).
inline void spin(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(10);
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs a command through /bin/sh and returns its exit status (-1 when it could not start).
// Asynchronous, so that the event loop keeps serving the windows xdotool talks to.
inline int shell(const QString& command) {
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!process.waitForStarted()) return -1;
    while (process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        process.waitForFinished(10);
    }
    return process.exitCode();
}

// A short command's standard output, trimmed.
inline QString shellOutput(const QString& command) {
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// An item by object name among the visual children (which are not always QObject children).
inline QQuickItem* findItem(QQuickItem* within, const QString& name) {
    if (!within) return nullptr;
    if (within->objectName() == name) return within;
    for (QQuickItem* child : within->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// The desktop point at the centre of a named item of the window; the origin when there is none.
inline QPointF globalCentre(QQuickView* window, const char* objectName) {
    if (!window || !window->rootObject()) return {};
    const QString name = QString::fromLatin1(objectName);
    QQuickItem* item = window->rootObject()->findChild<QQuickItem*>(name);
    if (!item) item = findItem(window->rootObject(), name);
    if (!item) return {};
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
}

inline void click(QPointF at) {
    shell(QStringLiteral("xdotool mousemove %1 %2 sleep 0.15 click 1").arg(qRound(at.x())).arg(qRound(at.y())));
}

// A drag through the given desktop points, with pauses (in seconds) the windows see as separate
// moves.
inline void drag(const std::vector<QPoint>& points, double pause = 0.05) {
    QString command;
    bool first = true;
    for (const QPoint& p : points) {
        command += QStringLiteral("mousemove %1 %2 sleep %3 ").arg(p.x()).arg(p.y()).arg(pause, 0, 'f', 3);
        if (first) command += QStringLiteral("mousedown 1 sleep 0.05 ");
        first = false;
    }
    command += QStringLiteral("mouseup 1");
    shell(QStringLiteral("xdotool ") + command);
}

inline void key(const char* keys) { shell(QStringLiteral("xdotool key --clearmodifiers %1").arg(QLatin1String(keys))); }

}  // namespace brivel
