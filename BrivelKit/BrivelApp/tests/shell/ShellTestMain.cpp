// The main of BrivelShellTests: the whole application start-up needs a QApplication (the tray
// menu is a widget), on the offscreen platform with the software scene graph, with settings and
// the recordings folder in private temporary folders.
#include "BrivelApp/AppCore/SettingsKeys.h"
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
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(QStringLiteral("BrivelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("BrivelShellTests"));
    QTemporaryDir settingsFolder;
    QTemporaryDir recordings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().setValue(QLatin1String(brivel::SettingsKeys::recordingsDirectory), recordings.path());
    if (const auto prepared = brivel::QmlEngineSetup::prepareApplication(); !prepared) {
        std::fprintf(stderr, "%s\n", qPrintable(prepared.error().message));
        return 1;
    }
    return RUN_ALL_TESTS();
}
