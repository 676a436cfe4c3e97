// The main of BrivelAppTests: one QApplication, as the application has (Qt's test input casts the
// application object to it), on the offscreen platform with the software scene graph (so windows
// can be grabbed without a display or GPU), the interface fonts, and settings in a private
// temporary folder.
#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"

#include <QApplication>
#include <QQmlExtensionPlugin>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(BrivelPlugin)

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("BrivelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("BrivelAppTests"));
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    if (const auto prepared = brivel::QmlEngineSetup::prepareApplication(); !prepared) {
        std::fprintf(stderr, "%s\n", qPrintable(prepared.error().message));
        return 1;
    }
    return RUN_ALL_TESTS();
}
