#pragma once
// The desktop's own settings application, started apart from Brivel. Which one depends on the
// desktop: the one that XDG_CURRENT_DESKTOP names comes first, then the others that may be
// installed. GUI thread; returns at once (the application is not waited for).

#include <QString>
#include <QStringList>

namespace brivel {

struct DesktopSettings {
    // The programs tried, in order, for the desktops named in `currentDesktop` (colon-separated,
    // as XDG_CURRENT_DESKTOP has them).
    static QStringList candidates(const QString& currentDesktop);
    // Starts the first candidate found on the PATH; false when none is installed or it did not
    // start.
    static bool open();
};

}  // namespace brivel
