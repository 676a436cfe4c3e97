/*
 * Both flags are read by their presence anywhere in the list. The screen is read from the word
 * that follows the first --screen.
 */
#include "LaunchArguments.h"

namespace brivel {

LaunchArguments LaunchArguments::parse(const QStringList& arguments) {
    LaunchArguments parsed;
    parsed.openLatest = arguments.contains(QStringLiteral("--open-latest"));
    parsed.panelsOpen = arguments.contains(QStringLiteral("--panels-open"));
    const qsizetype at = arguments.indexOf(QStringLiteral("--screen"));
    // A --screen that is the last argument leaves both screen and unrecognizedScreen empty.
    if (at >= 0 && at + 1 < arguments.size()) {
        const QString value = arguments.at(at + 1);
        if (value == u"settings") {
            parsed.screen = MainScreen::settings();
        } else if (value == u"accounts") {
            parsed.screen = MainScreen::accounts();
        } else if (value == u"about") {
            parsed.screen = MainScreen::about();
        } else {
            // Any other word, such as "--screen library", is kept as text for the caller to log.
            parsed.unrecognizedScreen = value;
        }
    }
    return parsed;
}

}  // namespace brivel
