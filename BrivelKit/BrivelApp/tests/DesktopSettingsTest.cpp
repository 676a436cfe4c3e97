// The desktop's settings application: which one is tried first, and that the one installed is
// started (a stand-in program on a PATH of the test's own).
#include "BrivelApp/AppCore/DesktopSettings.h"

#include "EventLoopWait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brivel {
namespace {

TEST(DesktopSettings, TheCurrentDesktopsApplicationComesFirst) {
    struct Case {
        const char* desktop;
        QStringList first;
    };
    const Case cases[] = {
        {"", {"gnome-control-center"}},
        {"ubuntu:GNOME", {"gnome-control-center"}},
        {"KDE", {"systemsettings", "systemsettings5"}},
        {"XFCE", {"xfce4-settings-manager"}},
        {"Unknown", {"gnome-control-center"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        QStringList tried = DesktopSettings::candidates(QString::fromLatin1(c.desktop));
        EXPECT_EQ(tried.mid(0, c.first.size()), c.first);
        EXPECT_EQ(tried.size(), 7);
        EXPECT_EQ(tried.removeDuplicates(), 0);
    }
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value) : name(name), old(qgetenv(name)), had(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedVariable() {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    QByteArray old;
    bool had;
};

TEST(DesktopSettings, StartsTheInstalledApplicationOrSaysThereIsNone) {
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString marker = bin.filePath("started");
    ScopedVariable path("PATH", bin.path().toLocal8Bit());
    ScopedVariable desktop("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_FALSE(DesktopSettings::open()) << "nothing is installed";

    QFile program(bin.filePath("xfce4-settings-manager"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(QStringLiteral("#!/bin/sh\n: > '%1'\n").arg(marker).toLocal8Bit());
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(DesktopSettings::open());
    EXPECT_TRUE(waitFor([&] { return QFile::exists(marker); }));
}

// The do-not-disturb settings: only a desktop that has such a mode, and only where its program is
// installed; a bare window manager has none.
TEST(DesktopSettings, NotificationSettingsExistWhereTheDesktopHasAModeAndItsProgram) {
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    ScopedVariable path("PATH", bin.path().toLocal8Bit());
    for (const char* program : {"gnome-control-center", "xfce4-notifyd-config"}) {
        QFile file(bin.filePath(QString::fromLatin1(program)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    struct Case {
        const char* desktop;
        const char* program;  // null: none
        QStringList arguments;
    };
    const Case cases[] = {
        {"ubuntu:GNOME", "gnome-control-center", {"notifications"}},
        {"XFCE", "xfce4-notifyd-config", {}},
        {"KDE", nullptr, {}},  // its program is not installed here
        {"", nullptr, {}},
        {"Openbox", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        const auto found = DesktopSettings::notificationSettings(QString::fromLatin1(c.desktop));
        ASSERT_EQ(found.has_value(), c.program != nullptr);
        if (!found) continue;
        EXPECT_EQ(found->path, bin.filePath(QString::fromLatin1(c.program)));
        EXPECT_EQ(found->arguments, c.arguments);
    }
}

}  // namespace
}  // namespace brivel
