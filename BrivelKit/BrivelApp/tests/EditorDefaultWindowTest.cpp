// The editor in the main window's first size, 1320 by 720 with its menu bar, in English and
// Russian: every lane of a full timeline (microphone, words, zoom and four privacy rows) lies
// inside the window, and so does the whole segment actions popover, its last action included,
// although the transport bar leaves less room above it than the popover is tall.
// Opened, it makes the transport bar and the timeline once the preview's first picture is on
// screen, in the place kept for them: nothing shown moves when they come. What is hidden (the tool
// panel, the export sheet, the cloud upload) comes after that picture too, unless asked for sooner.
#include "TranscribedEditorScreen.h"

#include "RenderEngine/Exporter.h"

#include <QSettings>
#include <QUrl>
#include <QtTest/QTest>

#include <stdexcept>

namespace brivel {
namespace {

class EditorDefaultWindow : public test::TranscribedEditorScreen {
protected:
    EditorDefaultWindow() : TranscribedEditorScreen(std::nullopt) {}
    void SetUp() override {
        TranscribedEditorScreen::SetUp();
        if (HasFatalFailure()) return;
        EditState state = editor->state();
        test::addZoomAndPrivacyRegion(state);
        std::vector<PrivacyRegion> rows;
        for (int i = 0; i < 4; ++i) {  // overlapping: one row each
            PrivacyRegion region = state.privacyRegions->front();
            region.id = "p" + std::to_string(i);
            region.start = 1 + i;
            rows.push_back(region);
        }
        state.privacyRegions = rows;
        editor->commit(state);
        mainWindow.showEditor(QUrl::fromLocalFile(QString::fromStdString(package.string())));
        ASSERT_TRUE(load("Item {\n"
                         "  MainMenuBar { id: bar; width: parent.width; model: testMainWindow; window: Window.window }\n"
                         "  EditorWindow { y: bar.height; width: parent.width; height: parent.height - bar.height\n"
                         "                 windowModel: testMainWindow; model: testWindow }\n"
                         "  anchors.fill: parent }",
                         QSize(1320, 720)));
        settle(100);
    }
    void TearDown() override {
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
        BrivelL10n::languageSettingChanged();
        TranscribedEditorScreen::TearDown();
    }
};

TEST_F(EditorDefaultWindow, EveryLaneAndTheWholeSegmentPopoverShow) {
    const QRectF shown(0, 0, 1320, 720);
    for (const char* language : {"english", "russian"}) {
        SCOPED_TRACE(language);
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QString::fromLatin1(language));
        BrivelL10n::languageSettingChanged();
        windowModel->setSelectedSegmentID(std::nullopt);
        settle(100);
        for (const char* lane : {"microphoneLane", "wordChips", "zoom-z", "privacy-p0", "privacy-p3", "microphoneLabel",
                                 "speechLabel", "zoomLabel", "privacyLabel"}) {
            QQuickItem* item = find(lane);
            ASSERT_TRUE(item) << lane;
            EXPECT_TRUE(shown.contains(sceneRect(item))) << lane << " lies at " << sceneRect(item).y() << " ... "
                                                          << sceneRect(item).bottom();
        }

        windowModel->setSelectedSegmentID(editor->state().segments.front().id);
        settle();
        click(find("segmentActions"));
        settle(200);
        auto* popover = root->findChild<QObject*>(QStringLiteral("segmentPopover"));
        ASSERT_TRUE(popover && read<bool>(popover, "visible"));
        auto* card = popover->property("background").value<QQuickItem*>();
        ASSERT_TRUE(card);
        const QRectF cardRect = sceneRect(card);
        EXPECT_TRUE(shown.contains(cardRect)) << "the popover lies at " << cardRect.y() << " ... " << cardRect.bottom();
        QQuickItem* last = find("replaceTake");
        ASSERT_TRUE(last);
        EXPECT_TRUE(cardRect.contains(sceneRect(last)))
            << "its last action lies at " << sceneRect(last).y() << " ... " << sceneRect(last).bottom()
            << ", the popover ends at " << cardRect.bottom();
        QMetaObject::invokeMethod(popover, "close");
        settle(100);
    }
}

class EditorOpening : public test::TranscribedEditorScreen {
protected:
    EditorOpening() : TranscribedEditorScreen(std::nullopt) { previewShown = false; }
};

TEST_F(EditorOpening, TheBarAndTheTimelineComeAfterTheFirstPictureWhereTheirPlaceWasKept) {
    // The dock under a preview that has not shown its first picture yet.
    ASSERT_TRUE(load("ColumnLayout { anchors.fill: parent; spacing: 0\n"
                     "  Rectangle { objectName: 'above'; Layout.fillWidth: true; Layout.fillHeight: true }\n"
                     "  TimelineDockView { objectName: 'dock'; Layout.fillWidth: true;\n"
                     "                     Layout.preferredHeight: implicitHeight; editorWindow: testWindow } }",
                     QSize(1320, 720)));
    if (player->firstPictureShown()) GTEST_SKIP() << "the player stopped waiting before the window was made";
    QQuickItem* above = find("above");
    QQuickItem* dock = find("dock");
    ASSERT_TRUE(above && dock);
    const QRectF aboveBefore = sceneRect(above), dockBefore = sceneRect(dock);
    EXPECT_GT(dockBefore.height(), 200);
    for (const char* later : {"playPause", "microphoneLabel"})
        EXPECT_TRUE(findAll(later).isEmpty()) << later << " was made before the first picture showed";

    player->markFirstPictureShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !findAll("playPause").isEmpty() && !findAll("zoomLabel").isEmpty(); },
                                10000));
    ASSERT_TRUE(loadersDone());
    settle(50);
    EXPECT_EQ(sceneRect(above), aboveBefore);
    EXPECT_EQ(sceneRect(dock), dockBefore);
    // The whole bar and timeline lie in the place kept: the last lane's label ends inside it.
    EXPECT_TRUE(dockBefore.contains(sceneRect(find("playPause"))));
    EXPECT_TRUE(dockBefore.contains(sceneRect(find("zoomLabel"))));
}

// An export that fails at once, as a full disk would make it.
class FailingExporter final : public Exporting {
public:
    void exportVideo(const ExportRequest&, const Progress&, const IsCancelled&) override {
        throw std::runtime_error("no room left");
    }
};

class EditorOpeningWithExport : public EditorOpening {
protected:
    EditorOpeningWithExport() {
        exporter = std::make_shared<FailingExporter>();
        exportTo = std::filesystem::path(folder.path().toStdString()) / "out.mp4";
    }
};

// The parts of the window hidden at first (the tool panel, the export sheet, the cloud upload) are
// made once the first picture is on screen; asked for sooner, they come at once.
TEST_F(EditorOpeningWithExport, WhatIsHiddenComesAfterTheFirstPictureUnlessAskedForSooner) {
    // Kept from the screen (as the editor's page keeps it until it is whole): no first picture shows.
    ASSERT_TRUE(load("EditorWindow { anchors.fill: parent; visible: false; windowModel: testMainWindow; model: testWindow }",
                     QSize(1320, 720)));
    if (player->firstPictureShown()) GTEST_SKIP() << "the player stopped waiting before the window was made";
    settle(100);
    const auto made = [&](const char* name) { return root->findChild<QObject*>(QString::fromLatin1(name)) != nullptr; };
    for (const char* later : {"effectsPanel", "exportSheet", "cloudUploadDialog"})
        EXPECT_FALSE(made(later)) << later << " was made before the first picture showed";

    // A tool chosen now opens its panel at once.
    windowModel->setSelectedTool(EditorTool::zoom);
    ASSERT_TRUE(made("effectsPanel"));

    // So does an export begun now: its sheet shows, and then why it failed.
    windowModel->exportModel()->start();
    ASSERT_TRUE(made("exportSheet"));
    QObject* sheet = root->findChild<QObject*>(QStringLiteral("exportSheet"));
    EXPECT_TRUE(read<bool>(sheet, "visible"));
    ASSERT_TRUE(waitFor([&] { return windowModel->exportModel()->phase() == ExportViewModel::Phase::failed; }));
    settle(50);
    EXPECT_TRUE(read<bool>(sheet, "visible"));
    EXPECT_TRUE(find("exportFailure")->isVisible());

    player->markFirstPictureShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return made("cloudUploadDialog"); }, 10000));
}

}  // namespace
}  // namespace brivel
