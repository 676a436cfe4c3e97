#pragma once
// One run of the small accessible test application (privacy-target/main.cpp)
// under the test environment's X server and accessibility bus, stopped when
// this goes away. Users define BRIVEL_PRIVACY_TARGET_APP as the program's path.

#include "EditModel/Geometry.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <thread>

namespace brivel::testing {

struct PrivacyTargetApp {
    // Where the form's fields lie in the window's client area.
    static constexpr Rect nameField{40, 40, 300, 48};
    static constexpr Rect secretField{40, 112, 300, 48};

    QProcess process;
    qint64 pid = 0;
    QString window;

    explicit PrivacyTargetApp(QStringList arguments) {
        using namespace std::chrono_literals;
        process.setProgram(QStringLiteral(BRIVEL_PRIVACY_TARGET_APP));
        process.setArguments(arguments);
        process.start();
        for (int i = 0; i < 100 && !pid; ++i) {
            process.waitForReadyRead(100);
            const QByteArray line = process.readLine();
            if (line.startsWith("ready ")) pid = line.mid(6).trimmed().toLongLong();
        }
        std::this_thread::sleep_for(300ms);  // the window manager places it
    }
    ~PrivacyTargetApp() {
        process.terminate();
        if (!process.waitForFinished(3000)) process.kill();
    }
    PrivacyTargetApp(const PrivacyTargetApp&) = delete;
    PrivacyTargetApp& operator=(const PrivacyTargetApp&) = delete;

    void moveTo(int x, int y) {
        if (window.isEmpty()) {
            QProcess search;
            search.start(QStringLiteral("xdotool"), {"search", "--pid", QString::number(pid)});
            search.waitForFinished(3000);
            window = QString::fromUtf8(search.readAllStandardOutput()).split('\n').value(0).trimmed();
        }
        QProcess::execute(QStringLiteral("xdotool"), {"windowmove", window, QString::number(x), QString::number(y)});
    }
};

}  // namespace brivel::testing
