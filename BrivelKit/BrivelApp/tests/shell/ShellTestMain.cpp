// The main of BrivelShellTests: the whole application start-up needs a QApplication (the tray
// menu is a widget); it runs on the offscreen platform with the recordings folder, too, in a
// private temporary folder, and stays up when its last window closes.
#include "../OffscreenTestMain.h"

#include "BrivelApp/AppCore/SettingsKeys.h"

#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(BrivelPlugin)

int main(int argc, char** argv) {
    QTemporaryDir recordings;
    return brivel::test::runOffscreenTests(argc, argv, "BrivelShellTests", [&recordings] {
        QApplication::setQuitOnLastWindowClosed(false);
        QSettings().setValue(QLatin1String(brivel::SettingsKeys::recordingsDirectory), recordings.path());
    });
}
