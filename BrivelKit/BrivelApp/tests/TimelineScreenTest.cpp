// The timeline's QML over its models, driven by pointer and keys in a real window: trims,
// splits, zoom and privacy drags end in exactly the expected edits.
#include "BrivelApp/Timeline/TimelineViewModel.h"
#include "BrivelApp/Timeline/TransportBarViewModel.h"
#include "EditorFixture.h"
#include "FakeTimelinePlayer.h"

#include <QAccessible>
#include <QQmlContext>
#include <QtTest/QTest>

namespace brivel {
namespace {

using test::FakeTimelinePlayer;

class TimelineScreen : public test::EditorScreenFixture {
protected:
    TimelineScreen() : EditorScreenFixture(60, std::nullopt, test::countedIds("ID")) {}
    void SetUp() override {
        player.editor = editor.get();
        timeline = std::make_unique<TimelineViewModel>(*editor, player);
        timeline->setScreenTrackBuilder({});
        bar = std::make_unique<TransportBarViewModel>(*timeline);
        EditState state = editor->state();
        state.segments = {EditSegment("a", 0, 20, 1, false), EditSegment("b", 30, 40, 1, false)};
        test::addZoomAndPrivacyRegion(state);
        editor->commit(state);
        engine.rootContext()->setContextProperty("testTimeline", timeline.get());
        engine.rootContext()->setContextProperty("testBar", bar.get());
        ASSERT_TRUE(load("ColumnLayout { width: 1100; spacing: 0\n"
                         "  TransportBar { Layout.fillWidth: true; model: testBar }\n"
                         "  TimelineView { Layout.fillWidth: true; timeline: testTimeline } }",
                         QSize(1100, 400)));
        content = find("trackContent");
        ASSERT_TRUE(content);
        // 30 s of edit over the content's width.
        ASSERT_GT(timeline->contentWidth(), 500);
        perSecond = timeline->contentWidth() / 30;
    }

    QPoint at(double contentX, double contentY) const {
        return content->mapToScene(QPointF(contentX, contentY)).toPoint();
    }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(window.get(), Qt::LeftButton, {}, from);
        const int steps = 6;
        for (int i = 1; i <= steps; ++i) QTest::mouseMove(window.get(), from + (to - from) * i / steps);
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, to);
        settle();
    }
    // The y of a lane's middle in the track content.
    double laneY(const char* name) const {
        QQuickItem* lane = const_cast<TimelineScreen*>(this)->find(name);
        return lane->mapToItem(content, QPointF(0, lane->height() / 2)).y();
    }

    FakeTimelinePlayer player;
    std::unique_ptr<TimelineViewModel> timeline;
    std::unique_ptr<TransportBarViewModel> bar;
    QQuickItem* content = nullptr;
    double perSecond = 0;
};

TEST_F(TimelineScreen, TheEndHandleTakesThePointerOverItsWholeWidthAndTrimsOnceAsOneStep) {
    const EditState before = editor->state();
    QQuickItem* handle = find("trailingTrim");
    const QRectF box(handle->mapToItem(content, QPointF(0, 0)), handle->size());
    const double y = box.center().y();
    // At the end of the timeline the handle lies wholly inside the track, which clips what is
    // past its end; wherever it is taken, the end moves as far as the pointer does.
    EXPECT_LE(box.right(), timeline->contentWidth());
    EXPECT_EQ(box.width(), 8);
    for (const double grab : {box.left() + 1.5, box.center().x(), box.right() - 1.5}) {
        SCOPED_TRACE(grab);
        drag(at(grab, y), at(grab - 5 * perSecond, y));
        ASSERT_EQ(editor->state().segments.size(), 2u);
        EXPECT_NEAR(editor->state().segments[1].end, 35, 0.04);
        editor->undo();
        EXPECT_EQ(editor->state(), before) << "the drag is one step";
    }
}

// (The keys S and Ctrl+Z belong to the editor window and its menu bar: WindowKeysTest.)
TEST_F(TimelineScreen, AClickOnTheRulerPutsThePlayheadWhereTheSplitButtonSplits) {
    const EditState before = editor->state();
    const QPoint click = at(5 * perSecond, 8);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, click);
    settle();
    EXPECT_NEAR(editor->playheadEdited(), 5, 0.1);
    this->click(find("split"));
    ASSERT_EQ(editor->state().segments.size(), 3u);
    EXPECT_NEAR(editor->state().segments[0].end, editor->playheadEdited(), 1e-9);
    editor->undo();
    EXPECT_EQ(editor->state(), before);
}

// A screen reader reads the ruler as a slider of the playhead's second, and sets it.
TEST_F(TimelineScreen, TheRulerIsASliderTheBusReadsAndSets) {
    QAccessibleInterface* ruler = QAccessible::queryAccessibleInterface(find("ruler"));
    ASSERT_TRUE(ruler && ruler->valueInterface());
    QAccessibleValueInterface* value = ruler->valueInterface();
    EXPECT_NEAR(value->currentValue().toDouble(), editor->playheadEdited(), 0.05);
    value->setCurrentValue(7.5);
    settle();
    EXPECT_NEAR(editor->playheadEdited(), 7.5, 0.05);
    EXPECT_NEAR(value->currentValue().toDouble(), 7.5, 0.05);
    value->setCurrentValue(1e9);  // held to the end
    settle();
    EXPECT_NEAR(editor->playheadEdited(), value->maximumValue().toDouble(), 0.05);
    // The arrows still step it, and it reads the step.
    ruler->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    settle();
    EXPECT_LT(editor->playheadEdited(), value->maximumValue().toDouble() - 0.01);
    EXPECT_NEAR(value->currentValue().toDouble(), editor->playheadEdited(), 0.05);
}

TEST_F(TimelineScreen, ZoomAndPrivacyDragsMoveTheirRegions) {
    const double zoomY = laneY("zoom-z");
    drag(at(3 * perSecond, zoomY), at(8 * perSecond, zoomY));
    ASSERT_EQ(editor->state().zoomRegions.size(), 1u);
    EXPECT_NEAR(editor->state().zoomRegions[0].startTime, 7, 0.05);
    EXPECT_NEAR(editor->state().zoomRegions[0].endTime, 9, 0.05);
    EXPECT_EQ(editor->selectedZoomRegionID(), "z");

    const double privacyY = laneY("privacy-p");
    const EditState beforePrivacy = editor->state();
    drag(at(8 * perSecond, privacyY), at(12 * perSecond, privacyY));
    const auto& regions = *editor->state().privacyRegions;
    EXPECT_NEAR(regions[0].start, 10, 0.05);
    EXPECT_NEAR(*regions[0].end, 14, 0.05);
    EXPECT_FALSE(editor->privacyDraft());
    editor->undo();
    EXPECT_EQ(editor->state(), beforePrivacy);  // one step for the drag
}

TEST_F(TimelineScreen, ShiftDragOnTheRulerSelectsARangeThatDeleteCuts) {
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::ShiftModifier, at(2 * perSecond, 8));
    QTest::mouseMove(window.get(), at(4 * perSecond, 8));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::ShiftModifier, at(4 * perSecond, 8));
    settle();
    ASSERT_TRUE(timeline->selectedReplaceRange());
    EXPECT_NEAR(timeline->selectedReplaceRange()->start, 2, 0.05);
    EXPECT_NEAR(timeline->selectedReplaceRange()->end, 4, 0.05);
    click(find("delete"));
    ASSERT_EQ(editor->state().segments.size(), 3u);
    EXPECT_NEAR(editor->state().segments[0].end, 2, 0.05);
    EXPECT_NEAR(editor->state().segments[1].start, 4, 0.05);
    EXPECT_FALSE(timeline->selectedReplaceRange());
}

// The word lane paints its chips for the part in view, a click on one seeks to its middle, the
// keyboard steps through them naming each on the accessibility bus, and a trim moves what is painted.
TEST_F(TimelineScreen, WordChipsArePaintedAndSoughtByPointerAndKeys) {
    timeline->setDoneTranscript(Transcript{"en", {{2, 4, "one two three four five", std::nullopt}}, "", std::nullopt});
    settle();
    QQuickItem* chips = find("wordChips");
    ASSERT_TRUE(chips);
    // Whether the lane's row between two edited times holds anything but the background.
    const auto drawn = [&](double from, double to) {
        const QImage shot = grab();
        const QRectF lane = sceneRect(chips);
        const QRect area(QPoint(static_cast<int>(content->mapToScene(QPointF(timeline->xForEdited(from), 0)).x()),
                                static_cast<int>(lane.top()) + 3),
                         QPoint(static_cast<int>(content->mapToScene(QPointF(timeline->xForEdited(to), 0)).x()),
                                static_cast<int>(lane.bottom()) - 3));
        const QImage part = shot.copy(area);
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                if (part.pixel(x, y) != part.pixel(0, 0)) return true;
        return false;
    };
    EXPECT_TRUE(drawn(3.6, 3.95)) << "the fifth word";
    EXPECT_FALSE(drawn(5, 6)) << "no words there";

    const double chipY = chips->mapToItem(content, QPointF(0, chips->height() / 2)).y();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, at(3 * perSecond, chipY));
    settle();
    EXPECT_EQ(player.seeks.back(), (FakeTimelinePlayer::Seek{3, true}));
    EXPECT_EQ(accessible(chips, "name"), "Word: three");

    chips->forceActiveFocus();
    QTest::keyClick(window.get(), Qt::Key_Right);
    QTest::keyClick(window.get(), Qt::Key_Return);
    settle();
    EXPECT_NEAR(player.seeks.back().edited, 3.4, 1e-9);
    EXPECT_EQ(accessible(chips, "name"), "Word: four");

    EditState trimmed = editor->state();
    trimmed.segments[0].start = 1;
    editor->commit(trimmed);
    settle();
    EXPECT_TRUE(drawn(2.6, 2.95)) << "the fifth word, a second earlier";
    EXPECT_FALSE(drawn(3.6, 3.95)) << "where the fifth word was";
}

}  // namespace
}  // namespace brivel
