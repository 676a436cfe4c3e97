// The launcher's menu of recordings: the newest eight of the recorder's folder with their labels,
// choosing one through the recorder's editor hook, and showing a folder that is not there yet.
#include "LibraryFixtures.h"
#include "QmlFixture.h"
#include "RecordingControlFakes.h"

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/Library/RecentRecordingsModel.h"
#include "BrivelApp/Library/RecordingsLibrary.h"
#include "BrivelApp/RecordingControl/RecorderViewModel.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace brivel {
namespace {

using Path = std::filesystem::path;

// Builds a recorder whose hot keys go to a fake grabber and whose sessions are fake handles, so no
// real capture or global key grab happens; `folder` becomes its projects directory.
std::unique_ptr<RecorderViewModel> makeRecorder(const QString& folder, AppSettings& settings) {
    RecorderViewModel::Collaborators c = brivel::testing::recorderCollaborators(std::make_unique<RecordingToolsHotKey>(
        std::make_unique<brivel::testing::FakeKeyGrabber>(std::make_shared<brivel::testing::FakeKeyGrabber::State>())));
    const auto factory = [](const RecordingConfiguration&, RecorderViewModel::TakeCamera) -> std::shared_ptr<SessionHandle> {
        return std::make_shared<brivel::testing::FakeSessionHandle>();
    };
    return std::make_unique<RecorderViewModel>(factory, Path(folder.toStdString()), settings, std::move(c));
}

QStringList labels(const QVariantList& items) {
    QStringList out;
    for (const QVariant& item : items) out << item.toMap().value(QStringLiteral("label")).toString();
    return out;
}

class RecentRecordingsModelTest : public ::testing::Test {
protected:
    // The application-wide language setting is forced to English so that the expected labels and
    // menu texts match; TearDown removes the key again.
    void SetUp() override {
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
        BrivelL10n::languageSettingChanged();
    }
    void TearDown() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }

    // `reload` finishes asynchronously, so the helper waits up to 5 s for `reloaded`; a failed
    // ASSERT here ends only this helper, not the test.
    void reloadAndWait(RecentRecordingsModel& model) {
        QSignalSpy done(&model, &RecentRecordingsModel::reloaded);
        model.reload();
        ASSERT_TRUE(done.wait(5000));
    }

    QTemporaryDir scratch;
    // Settings live in a file inside this test's temporary folder, so each test starts with none
    // stored.
    std::shared_ptr<QSettings> stored = std::make_shared<QSettings>(scratch.filePath("settings.ini"), QSettings::IniFormat);
    AppSettings settings{stored};
};

TEST_F(RecentRecordingsModelTest, ListsTheNewestEightWithTheirDurations) {
    const QString folder = scratch.filePath(QStringLiteral("Brivel"));
    // Twelve packages dated the 1st to the 12th of the month, with durations of 61 to 72 s, for
    // example day 12 is 72 s and shows as 1:12.
    for (int day = 1; day <= 12; ++day) {
        test::makePackage(folder, {.name = QStringLiteral("202403%1-100000-aaaaaaaa.brivelproj").arg(day, 2, 10, QLatin1Char('0')),
                                   .displayName = "Take " + std::to_string(day), .duration = 60.0 + day});
    }
    // The newest of all: renamed and 75 s long, and one whose manifest cannot be read.
    test::makePackage(folder, {.name = QStringLiteral("20240320-100000-dddddddd.brivelproj"), .displayName = "  Demo ", .duration = 75});
    // The newest package of all gets a manifest that is not JSON, so it has no display name or
    // duration and is labelled by its date alone.
    const QString damaged = test::makePackage(folder, {.name = QStringLiteral("20240321-100000-eeeeeeee.brivelproj")});
    test::writeFile(damaged + QStringLiteral("/project.json"), "{not json");

    auto recorder = makeRecorder(folder, settings);
    RecentRecordingsModel model;
    model.setViewModel(recorder.get());
    reloadAndWait(model);

    // The damaged package, dated the 21st, sorts first in the library, and its expected label is
    // taken from the library's own date text.
    const QString damagedDate = RecordingsLibrary::allEntries(folder).front().dateText;
    // The list keeps eight entries: the damaged one, Demo (75 s shown as 1:15, with its name
    // trimmed), then Take 12 down to Take 7, so Takes 1 to 6 drop out.
    EXPECT_EQ(labels(model.items()),
              (QStringList{damagedDate, QStringLiteral("Demo · 1:15"), QStringLiteral("Take 12 · 1:12"),
                           QStringLiteral("Take 11 · 1:11"), QStringLiteral("Take 10 · 1:10"), QStringLiteral("Take 9 · 1:09"),
                           QStringLiteral("Take 8 · 1:08"), QStringLiteral("Take 7 · 1:07")}));
    EXPECT_EQ(model.items().at(1).toMap().value(QStringLiteral("url")).toUrl(),
              QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("20240320-100000-dddddddd.brivelproj"))));

    // A new recordings folder is read at the next showing; a missing one lists nothing.
    recorder->setProjectDirectory(Path(scratch.filePath(QStringLiteral("missing")).toStdString()));
    // Changing the recorder's folder does not refresh the list by itself; the next reload reads
    // the new folder, which does not exist.
    reloadAndWait(model);
    EXPECT_TRUE(model.items().isEmpty());
}

TEST_F(RecentRecordingsModelTest, ChoosingOpensTheEditorOnlyThroughTheRecordersHook) {
    const QString folder = scratch.filePath(QStringLiteral("Brivel"));
    const QString package = test::makePackage(folder, {.name = QStringLiteral("20240301-100000-aaaaaaaa.brivelproj")});
    auto recorder = makeRecorder(folder, settings);
    RecentRecordingsModel model;

    // This call comes before the view model is set and before the hook is connected, so the one
    // path expected below comes from the second `choose`.
    model.choose(QUrl::fromLocalFile(package));  // no recorder: nothing happens
    model.setViewModel(recorder.get());
    std::vector<Path> opened;
    QObject::connect(recorder.get(), &RecorderViewModel::editorRequested,
                     [&](const QString& project) { opened.push_back(Path(project.toStdString())); });
    model.choose(QUrl::fromLocalFile(package));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), Path(package.toStdString()));
}

TEST_F(RecentRecordingsModelTest, ShowingAMissingFolderCreatesItFirst) {
    // A nested path whose folders do not exist yet, so showing it needs both levels created.
    const QString folder = scratch.filePath(QStringLiteral("Movies/Brivel"));
    auto recorder = makeRecorder(folder, settings);
    QList<QUrl> shown;
    bool existedWhenShown = false;
    // The file-manager opener is injected, and it records whether the folder was already a
    // directory at the moment of the call.
    RecentRecordingsModel model([&](const QUrl& url) {
        shown << url;
        existedWhenShown = QFileInfo(url.toLocalFile()).isDir();
    });
    model.setViewModel(recorder.get());
    // Showing the folder completes asynchronously, so the test waits for `folderShown` before
    // checking the opener's call.
    QSignalSpy done(&model, &RecentRecordingsModel::folderShown);
    model.showInFileManager();
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(shown, QList<QUrl>{QUrl::fromLocalFile(folder)});
    EXPECT_TRUE(existedWhenShown);
}

// The control in the launcher's footer: its menu's rows for an empty and a full folder.
class RecordingsMenuButtonTest : public test::QmlFixture {
protected:
    // Both the language change and its removal sit in the constructor and destructor, around the
    // base fixture's engine and window.
    RecordingsMenuButtonTest() {
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
        BrivelL10n::languageSettingChanged();
    }
    ~RecordingsMenuButtonTest() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }

    // The visible rows of the open menu, top to bottom, as "text" or "---" for the divider.
    QStringList openMenu(QQuickItem* button) {
        // The click opens the menu; the menu is then found by object name under the button and
        // waited for until its `opened` property is true.
        click(button);
        QObject* menu = button->findChild<QObject*>(QStringLiteral("recordingsMenu"));
        EXPECT_TRUE(menu && QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 3000));
        // Gives the opened rows time to take their size and visibility before they are read.
        settle(100);
        QStringList rows;
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* row = nullptr;
            // `itemAt` is called through the meta-object, so it returns null for an index without
            // an item; such rows, and rows that are hidden or zero high, are skipped.
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
            if (!row || !row->isVisible() || row->height() <= 0) continue;
            rows << (row->objectName() == QStringLiteral("recentDivider") ? QStringLiteral("---")
                                                                            : row->property("text").toString());
        }
        return rows;
    }

    QTemporaryDir scratch;
    std::shared_ptr<QSettings> stored = std::make_shared<QSettings>(scratch.filePath("settings.ini"), QSettings::IniFormat);
    AppSettings settings{stored};
};

TEST_F(RecordingsMenuButtonTest, MenuRowsFollowTheFolder) {
    const QString folder = scratch.filePath(QStringLiteral("Brivel"));
    auto recorder = makeRecorder(folder, settings);
    QQuickItem* button = load(QStringLiteral("RecordingsMenuButton { x: 20; y: 20 }"), QSize(600, 500));
    ASSERT_TRUE(button);
    // The view model is given after loading, so the first opening of the menu shows the empty
    // folder.
    button->setProperty("viewModel", QVariant::fromValue(recorder.get()));
    EXPECT_EQ(button->height(), 24);
    EXPECT_EQ(accessible(button, "name"), QStringLiteral("My recordings"));
    EXPECT_EQ(openMenu(button), (QStringList{QStringLiteral("No recordings yet"), QStringLiteral("Open library"),
                                             QStringLiteral("Show in file manager")}));

    // The package is written while the menu is still open; the rows are read again only after
    // Escape and a fresh opening.
    test::makePackage(folder, {.name = QStringLiteral("20240301-100000-aaaaaaaa.brivelproj"), .displayName = "Demo", .duration = 75});
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &escape);
    // Lets the menu close before `openMenu` clicks the button again.
    settle(300);
    EXPECT_EQ(openMenu(button), (QStringList{QStringLiteral("Demo · 1:15"), QStringLiteral("---"),
                                             QStringLiteral("Open library"), QStringLiteral("Show in file manager")}));
}

}  // namespace
}  // namespace brivel
