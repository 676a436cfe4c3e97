#pragma once
// The desktop's own settings application, started apart from Brivel. Which one depends on the
// desktop: the one that XDG_CURRENT_DESKTOP names comes first, then the others that may be
// installed. GUI thread; returns at once (the application is not waited for).

#include <QString>
#include <QStringList>

#include <optional>

namespace brivel {

struct DesktopSettings {
    // The programs tried, in order, for the desktops named in `currentDesktop` (colon-separated,
    // as XDG_CURRENT_DESKTOP has them).
    static QStringList candidates(const QString& currentDesktop);
    // Starts the first candidate found on the PATH; false when none is installed or it did not
    // start.
    static bool open();

    // The desktop's notification settings, where its do-not-disturb mode lives: the installed
    // program (and its arguments) of the first desktop in `currentDesktop` that has such a mode;
    // none where the desktop has none (a bare window manager) or its program is not installed.
    struct Program {
        QString path;
        QStringList arguments;
    };
    static std::optional<Program> notificationSettings(const QString& currentDesktop);
};

}  // namespace brivel
