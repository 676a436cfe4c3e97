// The main of BrivelAppTests: C++ logic and every QML component, on the offscreen platform.
#include "OffscreenTestMain.h"

#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(BrivelPlugin)

int main(int argc, char** argv) { return brivel::test::runOffscreenTests(argc, argv, "BrivelAppTests"); }
