// The application's start-up as a whole: the main window it builds, what happens to QML warnings
// reported after it, and a later launch handing over to the running instance.
#include "BrivelApp/Editor/EditorPageServices.h"
#include "BrivelApp/InterfaceKit/InterfacePreferences.h"
#include "BrivelApp/Launcher/LauncherAssembly.h"
#include "BrivelApp/Shell/AppDelegate.h"
#include "BrivelApp/Shell/SingleInstance.h"
#include "BrivelApp/Upload/BrivelCloudSheetModel.h"
#include "BrivelApp/Upload/GoogleDriveController.h"
#include "../EditorTestPackage.h"
#include "../EventLoopWait.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <cstring>

namespace brivel {
namespace {

// Fills a stretch of stack below the caller with a pattern and reports whether `probe` left it
// as it was; the frames of launch() lay where this array lies now.
template <class Probe>
[[gnu::noinline]] bool stackSurvives(Probe probe) {
    volatile unsigned char pattern[16 * 1024];
    for (std::size_t i = 0; i < sizeof pattern; ++i) pattern[i] = 0xA5;
    probe();
    for (std::size_t i = 0; i < sizeof pattern; ++i) {
        if (pattern[i] != 0xA5) return false;
    }
    return true;
}

// The item named `name` among the window's items, if any.
QQuickItem* findItem(QQuickWindow* window, const QString& name) {
    QList<QQuickItem*> items{window->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem* item = items.takeLast();
        if (item->objectName() == name) return item;
        items.append(item->childItems());
    }
    return nullptr;
}

// The first frame shows none of the recording side nor of the Google Drive account: they are made
// once the window has shown its content, or at once when the record page is asked for before that
// (an early click on Record).
TEST(AppDelegate, TheRecorderIsThereForItsPageBeforeAndAfterTheFirstFrame) {
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "Record asked for before the first frame" : "after the first frame");
        AppDelegate delegate;
        bool shown = false;
        QObject::connect(&delegate, &AppDelegate::startUpFinished, [&shown] { shown = true; });
        QString error;
        ASSERT_TRUE(delegate.launch({}, error)) << error.toStdString();
        QQuickWindow* window = delegate.mainWindow();
        ASSERT_TRUE(window);
        for (const char* made : {"launcher", "driveController"}) {
            EXPECT_EQ(window->property(made).value<QObject*>(), nullptr) << made << " made before the first frame";
        }
        if (!early) {
            ASSERT_TRUE(waitFor([&] { return shown; }, 10000));
            for (const char* made : {"launcher", "driveController"}) {
                EXPECT_NE(window->property(made).value<QObject*>(), nullptr) << made << " not made after the first frame";
            }
        }
        delegate.windowModel().showRecord();
        EXPECT_NE(delegate.windowModel().recorder(), nullptr);
        EXPECT_NE(delegate.driveController(), nullptr);
        EXPECT_EQ(window->property("driveController").value<QObject*>(), static_cast<QObject*>(delegate.driveController()));
        EXPECT_TRUE(waitFor([&] { return findItem(window, QStringLiteral("recordScreen")) != nullptr; }))
            << "the record page shows something else than the launcher";
        EXPECT_EQ(findItem(window, QStringLiteral("onboardingScreen")), nullptr);
    }
}

// The graph the start-up makes gives every view model and controller each of its collaborators:
// none is left to a default or to nothing. Each one made refuses to be made without one (the
// recorder, the element picker, the camera bubble, the Drive account, the usage measurement,
// the editor pages' services, each editor window and its export, and each session handle, here
// one of a probe's); the models checked below keep what they were given, and an editor page
// the window opens makes its editor with what the start-up gave it.
TEST(AppDelegate, TheStartUpGivesEveryModelEachOfItsCollaborators) {
    AppDelegate delegate;
    bool finished = false;
    QObject::connect(&delegate, &AppDelegate::startUpFinished, [&finished] { finished = true; });
    QString error;
    ASSERT_TRUE(delegate.launch({}, error)) << error.toStdString();
    ASSERT_TRUE(waitFor([&] { return finished; }, 10000));
    LauncherAssembly* side = delegate.recordingSide();
    ASSERT_TRUE(side);
    EXPECT_NE(delegate.driveController(), nullptr);
    EXPECT_NE(side->probeDependencies().makeHandle(RecordingConfiguration{}, std::nullopt, std::nullopt), nullptr);
    // The cloud sheets' client, as each sheet of the editor and the accounts page makes it.
    EXPECT_NE(BrivelCloudSheetModel::makeLiveClient(), nullptr);
    auto* pages = qobject_cast<EditorPageServices*>(delegate.windowModel().editorPages());
    ASSERT_TRUE(pages);
    const std::pair<const char*, std::vector<const char*>> made[] = {
        {"EditorPageServices", pages->dependencies().unset()},
        {"EditorWindowModel", pages->dependencies().windowServices().unset()},
        {"LauncherPanelModel", side->launcher().dependencies().unset()},
        {"SelfPreviewController", side->selfPreview().dependencies().unset()},
        {"ActiveRecordingPreflightLive", side->probeDependencies().unset()},
    };
    for (const auto& [owner, unset] : made) {
        std::string names;
        for (const char* name : unset) names += std::string(" ") + name;
        EXPECT_TRUE(unset.empty()) << owner << " is made without" << names;
    }
    const test::EditorTestPackage package(4);
    delegate.windowModel().showEditor(QUrl::fromLocalFile(QString::fromStdString(package.path().string())));
    EXPECT_TRUE(waitFor([&] { return delegate.windowModel().openEditor() != nullptr; }, 20000))
        << "the editor page made no editor";
}

TEST(AppDelegate, WarningsReportedAfterStartUpLeaveTheStackAlone) {
    AppDelegate delegate;
    QString error;
    ASSERT_TRUE(delegate.launch({}, error)) << error.toStdString();
    ASSERT_TRUE(delegate.mainWindow());
    EXPECT_TRUE(delegate.mainWindow()->isVisible());
    EXPECT_EQ(delegate.windowModel().screenIdentity(), QStringLiteral("library"));
    QQmlEngine* engine = qmlEngine(delegate.mainWindow());
    ASSERT_TRUE(engine);

    // A page's binding that fails long after start-up is reported through the engine's warnings:
    // nothing of the start-up may still be listening with references into its finished frame.
    QQmlError warning;
    warning.setDescription(QStringLiteral("a binding failed on some page"));
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(stackSurvives([&] { emit engine->warnings({warning}); })) << "round " << round;
    }
}

TEST(AppDelegate, ALaterLaunchBringsTheRunningWindowForwardWithItsArguments) {
    AppDelegate delegate;
    QString error;
    ASSERT_TRUE(delegate.launch({}, error)) << error.toStdString();
    const QString name = QStringLiteral("brivel-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QObject::connect(&running, &SingleInstance::reopenRequested, &delegate, &AppDelegate::reopen);
    delegate.mainWindow()->hide();

    // The second process's side blocks while it waits for the answer: run it off this thread.
    QFuture<bool> second = QtConcurrent::run([name] {
        SingleInstance later(name);
        return later.forwardToRunningInstance({QStringLiteral("--screen"), QStringLiteral("settings")}, 3000);
    });
    ASSERT_TRUE(waitFor([&] { return second.isFinished(); }, 5000));
    EXPECT_TRUE(second.result());
    EXPECT_TRUE(waitFor([&] { return delegate.windowModel().screenIdentity() == QStringLiteral("settings"); }));
    EXPECT_TRUE(delegate.mainWindow()->isVisible());

    // Nobody listening under a name: the launch runs on its own.
    SingleInstance alone(name + QStringLiteral("-none"));
    EXPECT_FALSE(alone.forwardToRunningInstance({}, 300));
}

TEST(AppDelegate, TheMainWindowOpensWithItsTitleBarOnAScreen) {
    const QRect primary(0, 0, 1920, 1040);
    const QRect right(1920, 0, 1280, 1024);
    const QRect centred(300, 140, 1320, 720);
    struct Case {
        const char* name;
        std::optional<QRect> remembered;
        QRect expected;
    };
    const Case cases[] = {
        {"first launch: the default size, centred", std::nullopt, centred},
        {"a remembered place is kept", QRect(40, 60, 1000, 700), QRect(40, 60, 1000, 700)},
        {"also on the second screen", QRect(2000, 100, 1100, 800), QRect(2000, 100, 1100, 800)},
        {"half off the left edge, its title bar still reachable", QRect(-600, 200, 1000, 700), QRect(-600, 200, 1000, 700)},
        {"title bar above the screens", QRect(100, -30, 1000, 700), centred},
        {"on a screen that is gone", QRect(4000, 100, 1000, 700), centred},
        {"smaller than the window may be", QRect(40, 60, 800, 500), centred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect place = AppDelegate::openingPlace(c.remembered, {primary, right}, primary);
        EXPECT_EQ(place, c.expected);
    }
    // A small screen: the window fits, at its minimum when the screen is smaller still.
    EXPECT_EQ(AppDelegate::openingPlace(std::nullopt, {QRect(0, 0, 1024, 700)}, QRect(0, 0, 1024, 700)),
              QRect(0, 0, 1024, 660));
}

TEST(AppDelegate, TheMainWindowsFrameIsPlacedOnTheScreen) {
    QSettings().remove(QStringLiteral("mainWindow"));
    {
        AppDelegate delegate;
        QString error;
        ASSERT_TRUE(delegate.launch({}, error)) << error.toStdString();
        QQuickWindow* window = delegate.mainWindow();
        ASSERT_TRUE(waitFor([&] { return window->isExposed(); }));
        waitFor([] { return false; }, 300);  // the window manager frames it
        EXPECT_GE(window->framePosition().y(), 0) << "the title bar is on the screen";
        window->setFramePosition(QPoint(120, 90));
        waitFor([&] { return window->framePosition() == QPoint(120, 90); }, 2000);
    }
    // Remembered as it ends, and kept at the next launch.
    AppDelegate delegate;
    QString error;
    ASSERT_TRUE(delegate.launch({}, error)) << error.toStdString();
    QQuickWindow* window = delegate.mainWindow();
    ASSERT_TRUE(waitFor([&] { return window->isExposed(); }));
    EXPECT_TRUE(waitFor([&] { return window->framePosition() == QPoint(120, 90); }, 2000)) << window->framePosition().x()
                                                                                       << "," << window->framePosition().y();
    QSettings().remove(QStringLiteral("mainWindow"));
}

// A change of page fades the new page in, but for the editor's, which shows at once: no frame is
// drawn for a fade while the take's first picture is being made.
TEST(AppDelegate, PagesFadeInButTheEditorShowsAtOnce) {
    InterfacePreferences::instance()->setReduceMotion(false);
    AppDelegate delegate;
    QString error;
    ASSERT_TRUE(delegate.launch({}, error)) << error.toStdString();
    QQuickWindow* window = delegate.mainWindow();
    ASSERT_TRUE(waitFor([&] { return window->isExposed(); }));
    QQuickItem* area = findItem(window, QStringLiteral("screenArea"));
    ASSERT_TRUE(area);
    // Whether the page area was less than opaque at some moment of the next 400 ms.
    const auto fades = [&] {
        bool seen = false;
        waitFor([&] { return (seen = seen || area->opacity() < 1), false; }, 400);
        return seen;
    };
    delegate.windowModel().showSettings();
    EXPECT_TRUE(fades());
    EXPECT_EQ(area->opacity(), 1.0);
    delegate.windowModel().showEditor(QUrl::fromLocalFile(QStringLiteral("/nonexistent/take.brivelproj")));
    EXPECT_FALSE(fades());
    delegate.windowModel().showAbout();
    EXPECT_TRUE(fades());
}

}  // namespace
}  // namespace brivel
