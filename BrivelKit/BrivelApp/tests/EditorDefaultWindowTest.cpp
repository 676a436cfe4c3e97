// The editor in the main window's first size, 1320 by 720 with its menu bar, in English and
// Russian: every lane of a full timeline (microphone, words, zoom and four privacy rows) lies
// inside the window, and so does the whole segment actions popover, its last action included,
// although the transport bar leaves less room above it than the popover is tall.
#include "TranscribedEditorScreen.h"

#include <QSettings>
#include <QUrl>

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

}  // namespace
}  // namespace brivel
