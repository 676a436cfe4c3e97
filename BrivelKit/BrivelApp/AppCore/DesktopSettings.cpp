/*
 * Chooses a desktop's settings program from XDG_CURRENT_DESKTOP using two static tables:
 * candidates() orders every known settings program with the current desktop's first, open() starts
 * the first one found on the PATH, and notificationSettings() picks the notifications page of the
 * first named desktop that has one. Matching compares the upper-cased, colon-separated desktop
 * names with the tables' names.
 */
#include "BrivelApp/AppCore/DesktopSettings.h"

#include "Foundation/FileLog.h"

#include <QProcess>
#include <QStandardPaths>

#include <array>

namespace brivel {
namespace {

struct Desktop {
    const char* name;     // as XDG_CURRENT_DESKTOP names it, upper case
    const char* program;  // its settings application
};

// In the order tried when the current desktop is none of them.
constexpr std::array<Desktop, 7> desktops{{
    {"GNOME", "gnome-control-center"},
    {"KDE", "systemsettings"},
    {"KDE", "systemsettings5"},
    {"XFCE", "xfce4-settings-manager"},
    {"X-CINNAMON", "cinnamon-settings"},
    {"MATE", "mate-control-center"},
    {"LXQT", "lxqt-config"},
}};

// The desktops with a do-not-disturb mode, and the page of their settings that holds it.
struct NotificationPage {
    const char* name;
    const char* program;
    const char* argument;  // empty: none
};
// XFCE's notification settings are a program of their own and take no argument, hence the empty
// string.
constexpr std::array<NotificationPage, 5> notificationPages{{
    {"GNOME", "gnome-control-center", "notifications"},
    {"UNITY", "gnome-control-center", "notifications"},
    {"BUDGIE", "gnome-control-center", "notifications"},
    {"KDE", "systemsettings", "kcm_notifications"},
    {"XFCE", "xfce4-notifyd-config", ""},
}};

}  // namespace

QStringList DesktopSettings::candidates(const QString& currentDesktop) {
    QStringList ordered;
    // Example: "ubuntu:GNOME" gives "UBUNTU" and "GNOME"; only GNOME matches, so
    // gnome-control-center comes first. For "KDE" both KDE programs are taken, systemsettings
    // before systemsettings5.
    for (const QString& name : currentDesktop.toUpper().split(u':', Qt::SkipEmptyParts)) {
        for (const Desktop& desktop : desktops) {
            const QString program = QString::fromLatin1(desktop.program);
            if (name == QLatin1String(desktop.name) && !ordered.contains(program)) ordered.append(program);
        }
    }
    // Then every remaining program in table order; contains() keeps each program once.
    for (const Desktop& desktop : desktops) {
        const QString program = QString::fromLatin1(desktop.program);
        if (!ordered.contains(program)) ordered.append(program);
    }
    return ordered;
}

bool DesktopSettings::open() {
    for (const QString& program : candidates(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty()) continue;
        // The program runs apart from this process; when it fails to start, the next candidate is
        // tried.
        if (QProcess::startDetached(found, {})) return true;
        FileLog::log("DesktopSettings: " + found.toStdString() + " did not start");
    }
    FileLog::log("DesktopSettings: no settings application of the desktop is installed");
    return false;
}

std::optional<DesktopSettings::Program> DesktopSettings::notificationSettings(const QString& currentDesktop) {
    for (const QString& name : currentDesktop.toUpper().split(u':', Qt::SkipEmptyParts)) {
        for (const NotificationPage& page : notificationPages) {
            if (name != QLatin1String(page.name)) continue;
            const QString found = QStandardPaths::findExecutable(QString::fromLatin1(page.program));
            // The first matching desktop decides: if its program is missing, later names in the
            // list are not tried.
            if (found.isEmpty()) return std::nullopt;
            Program program{found, {}};
            if (*page.argument) program.arguments.append(QString::fromLatin1(page.argument));
            return program;
        }
    }
    return std::nullopt;
}

}  // namespace brivel
