#pragma once
// The start of a test program whose windows need no display: one QApplication, as the application
// has (Qt's test input casts the application object to it), on the offscreen platform with the
// software scene graph (so windows can be grabbed without a display or GPU), the interface fonts,
// and settings in a private temporary folder.

#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace brivel::test {

// Runs the program's tests and returns main's exit status. `prepare` runs once the application
// and its settings folder exist, before the interface is set up.
inline int runOffscreenTests(int argc, char** argv, const char* programName,
                             const std::function<void()>& prepare = {}) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("BrivelTests"));
    QCoreApplication::setApplicationName(QString::fromLatin1(programName));
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    if (prepare) prepare();
    if (const auto prepared = QmlEngineSetup::prepareApplication(); !prepared) {
        std::fprintf(stderr, "%s\n", qPrintable(prepared.error().message));
        return 1;
    }
    return RUN_ALL_TESTS();
}

}  // namespace brivel::test
