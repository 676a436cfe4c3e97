// The cut section and the transcript panel as QML over the editor window's real models: the
// buttons, ticks, word clicks and keys a user works with end in exactly the expected edits.
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/Editor/EditorWindowModel.h"
#include "BrivelApp/Shell/MainWindowModel.h"
#include "CounterProject.h"
#include "TranscribedEditorScreen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QtTest/QTest>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using test::spoken;

using InspectorScreen = test::TranscribedEditorScreen;

TEST_F(InspectorScreen, TheCutToolsButtonsAndTicksCutTheShownRanges) {
    ASSERT_TRUE(load("EffectsPanel { width: 320; height: 700; editorWindow: testWindow; tool: \"cut\" }",
                     QSize(320, 700)));
    QQuickItem* silences = find("silenceCard");
    ASSERT_TRUE(waitFor([&] { return silences->isVisible(); }));
    settle(100);  // the cards are laid out before the pointer goes to them
    EXPECT_FALSE(find("loadingCard")->isVisible());
    // Gaps between words: 2.3-3 is too short; 3.5-7 and 9.2-12 are pauses.
    EXPECT_EQ(text(find("silenceSummary")), "Pauses: 2, 5,8 s in total");
    click(find("removeSilences"));
    const std::vector<TimeRange> afterSilences{{0, 3.62}, {6.88, 9.32}};
    ASSERT_EQ(keptSpans().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(keptSpans()[i].start, afterSilences[i].start, 1e-9);
        EXPECT_NEAR(keptSpans()[i].end, afterSilences[i].end, 1e-9);
    }
    settle();
    EXPECT_EQ(text(find("silenceSummary")), "No long pauses found");
    EXPECT_FALSE(find("removeSilences")->isEnabled());

    // "uh" alone is certain; "so" waits for its tick.
    EXPECT_EQ(text(find("fillerSummary")), "Filler words: 1, 0,7 s in total");
    QQuickItem* tick = find("review-0-0.46-so");
    click(tick);
    settle();
    EXPECT_EQ(find("review-0-0.46-so"), tick) << "a tick keeps its toggle";
    EXPECT_TRUE(read<bool>(tick, "checked"));
    EXPECT_EQ(text(find("fillerSummary")), "Filler words: 2, 1,3 s in total");
    click(find("removeFillers"));
    settle();
    const auto kept = keptSpans();
    ASSERT_EQ(kept.size(), 2u) << "the sliver after the filler is too short to keep";
    EXPECT_NEAR(kept[0].start, 1.04, 1e-9);
    EXPECT_NEAR(kept[0].end, 2.9, 1e-9);
    EXPECT_EQ(text(find("fillerSummary")), "No filler words found");
    EXPECT_FALSE(find("reviewList")->isVisible());
}

TEST_F(InspectorScreen, WordsAreSelectedWithThePointerAndCutWithDelete) {
    ASSERT_TRUE(load("ScriptPanelView { width: 320; height: 700; editorWindow: testWindow }", QSize(320, 700)));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    settle();
    QQuickItem* two = find("word-2-1");
    QQuickItem* four = find("word-2-3");
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(two).center().toPoint());
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::ShiftModifier, sceneRect(four).center().toPoint());
    settle();
    EXPECT_TRUE(find("cutSelection")->isVisible());
    EXPECT_NEAR(editor->playheadEdited(), 8.7, 0.05) << "each click moves the preview to its word";
    QTest::keyClick(window.get(), Qt::Key_Delete);
    settle();
    const auto kept = keptSpans();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NEAR(kept[0].end, 7.56, 1e-9);
    EXPECT_NEAR(kept[1].start, 9.24, 1e-9);
    EXPECT_FALSE(find("cutSelection")->isVisible());

    click(find("captionsToggle"));
    EXPECT_EQ(editor->state().captionsEnabled, true);
    click(find("copyText"));
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "so we begin uh one");
    EXPECT_EQ(text(find("cleanupMessage")), "Text copied");
    click(find("removeFillers"));
    settle();
    EXPECT_EQ(text(find("cleanupMessage")), "Removed: 1. Left for review in the Cut panel: 1");
    EXPECT_EQ(keptSpans().size(), 3u);
}

// A panel too short for its transcript and actions: Tab scrolls it to each control it reaches,
// the last action too, and never rests on one out of sight.
TEST_F(InspectorScreen, TabScrollsTheTranscriptPanelToTheControlItReaches) {
    ASSERT_TRUE(load("ScriptPanelView { width: 320; height: 240; editorWindow: testWindow }", QSize(320, 240)));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    settle();
    QQuickItem* scroller = find("scriptScroll");
    ASSERT_GT(read<double>(scroller, "contentHeight"), scroller->height());
    bool reachedLast = false;
    for (int i = 0; i < 16 && !reachedLast; ++i) {
        QTest::keyClick(window.get(), Qt::Key_Tab);
        settle(30);
        QQuickItem* focused = window->activeFocusItem();
        if (!focused || !scroller->isAncestorOf(focused)) continue;
        const QRectF control = sceneRect(focused);
        EXPECT_TRUE(sceneRect(scroller).adjusted(-0.5, -0.5, 0.5, 0.5).contains(control))
            << focused->objectName().toStdString() << " at y " << control.top() << ".." << control.bottom();
        reachedLast = focused == find("removeFillers");
    }
    EXPECT_TRUE(reachedLast) << "Tab reaches the panel's last action";
}

// The privacy section with a selected region: the style choice, the strength, the remove button
// and the list of regions each take their own height, one under another.
TEST_F(InspectorScreen, ThePrivacySectionStacksItsControlsWithoutOverlap) {
    const auto region = [](std::string id) {
        return PrivacyRegion{std::move(id), 0.2, 0.2, 0.3, 0.3, PrivacyRegion::Mode::blur, 24, 0, std::nullopt};
    };
    editor->setPrivacyRegions({region("A"), region("B")});
    editor->selectPrivacyRegion("A");
    engine.rootContext()->setContextProperty("testEditor", editor.get());
    engine.rootContext()->setContextProperty("testPlayer", player.get());
    ASSERT_TRUE(load(QStringLiteral("EditorPrivacySection { editor: testEditor; player: testPlayer; width: 300 }"),
                     QSize(320, 700)));
    settle(100);
    const QRectF blur = sceneRect(find("privacyMode_blur"));
    const QRectF strength = sceneRect(find("privacyStrength"));
    const QRectF remove = sceneRect(find("privacyRemove"));
    const QRectF first = sceneRect(find("privacyRow0"));
    const QRectF second = sceneRect(find("privacyRow1"));
    EXPECT_GE(blur.height(), 28);
    EXPECT_LE(blur.bottom(), strength.top());
    EXPECT_LE(strength.bottom(), remove.top());
    // The trash symbol with its word, on one line.
    EXPECT_TRUE(find("symbol", find("privacyRemove"))->isVisible());
    EXPECT_GT(remove.width(), remove.height() * 2) << "the word shows beside the symbol";
    EXPECT_EQ(accessible(find("privacyRemove"), "name"), BrivelL10n::tr("privacy.remove"));
    EXPECT_GE(first.height(), 30);
    EXPECT_LE(remove.bottom(), first.top());
    EXPECT_LE(first.bottom(), second.top());
}

}  // namespace
}  // namespace brivel
