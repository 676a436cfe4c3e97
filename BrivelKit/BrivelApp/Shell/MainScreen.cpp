/*
 * Turns a screen into the text that QML reads as screenIdentity, chosen by the screen's kind.
 */
#include "MainScreen.h"

namespace brivel {

QString MainScreen::identity() const {
    switch (screenKind) {
    // Only the URL's path is used, so two project URLs that differ only in scheme or host give the
    // same identity.
    case Kind::editor: return QStringLiteral("editor:") + projectUrl.path();
    case Kind::library: return QStringLiteral("library");
    case Kind::record: return QStringLiteral("record");
    case Kind::settings: return QStringLiteral("settings");
    case Kind::accounts: return QStringLiteral("accounts");
    case Kind::about: return QStringLiteral("about");
    }
    return {};
}

}  // namespace brivel
