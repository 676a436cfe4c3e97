// The cursor and video frame sections: defaults shown until the first change stores a whole
// layer, the size kept in bounds on every write, automatic zooms only with recorded clicks,
// padding and radius one step per value; and the real QML controls.
#include "BrivelApp/Inspectors/CursorSectionModel.h"
#include "BrivelApp/Inspectors/VideoSectionModel.h"
#include "EditorFixture.h"

#include "EditModel/AutoZoomPlanner.h"

#include <QtTest/QTest>

#include <limits>

namespace brivel {
namespace {

using test::EditorTestPackage;

// Two clicks, each a down then an up 0.1 s later: one at 2 s in the middle of the screen, one at
// 20 s at (0.2, 0.2). A package recorded with them has clicks that automatic zooms can follow.
const CursorTimeline clicks({{2.0, 0.5, 0.5, CursorEventType::down}, {2.1, 0.5, 0.5, CursorEventType::up},
                             {20.0, 0.2, 0.2, CursorEventType::down}, {20.1, 0.2, 0.2, CursorEventType::up}});

// Each case starts from a fresh 60-second package, stores the case's layer (or none), makes one
// change through the section, then compares the whole stored layer.
TEST(CursorSection, TheFirstChangeStoresAWholeLayerWithABoundedSize) {
    FileLog::setEnabled(false);
    struct Case {
        const char* name;
        std::optional<CursorLayer> stored;
        std::function<void(CursorSectionModel&)> change;
        CursorLayer expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Expected layers read {shown, size, highlight, fourth field}. A stored 3.0 comes back as 2.5,
    // and a NaN size comes back as 0.5, so these cases pin the size bounds at 0.5 and 2.5.
    const Case cases[] = {
        {"highlight off on a project without a layer", std::nullopt,
         [](CursorSectionModel& s) { s.setClickHighlight(false); }, {true, 1.0, false, false}},
        {"a stored size out of range is bounded by any write", CursorLayer{true, 3.0, true, false},
         [](CursorSectionModel& s) { s.setShowCursor(false); }, {false, 2.5, true, false}},
        {"a size that is not a number becomes the smallest", std::nullopt,
         [nan](CursorSectionModel& s) { s.setSize(nan); }, {true, 0.5, true, false}},
        {"hiding keeps the other settings", CursorLayer{true, 1.7, false, true},
         [](CursorSectionModel& s) { s.setShowCursor(false); }, {false, 1.7, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorTestPackage package(60);
        auto editor = EditorViewModel::load(package.path());
        EditState state = editor->state();
        // Committing std::nullopt leaves the project without a layer, so the section has to fall
        // back to its defaults.
        state.cursorLayer = c.stored;
        editor->commit(state);
        CursorSectionModel section;
        section.setEditor(editor.get());
        // Without a stored layer the section shows true, "1.0", true and false. Case one's
        // expected layer is these same values with only the changed field differing.
        if (!c.stored) {
            EXPECT_TRUE(section.showCursor());
            EXPECT_EQ(section.sizeText(), "1.0");
            EXPECT_TRUE(section.clickHighlight());
            EXPECT_FALSE(section.autoZoomOnClicks());
        }
        c.change(section);
        // A single change stores a whole layer, even when none was stored before.
        ASSERT_TRUE(editor->state().cursorLayer);
        EXPECT_EQ(*editor->state().cursorLayer, c.expected);
    }
}

TEST(CursorSection, AutomaticZoomsNeedClicksAndLeaveHandMadeZooms) {
    FileLog::setEnabled(false);
    EditorTestPackage without(60);
    auto editor = EditorViewModel::load(without.path());
    CursorSectionModel section;
    section.setEditor(editor.get());
    // With no recorded clicks, turning automatic zooms on must leave the state exactly as it was.
    EXPECT_FALSE(section.hasRecordedClicks());
    const EditState before = editor->state();
    section.setAutoZoomOnClicks(true);
    EXPECT_EQ(editor->state(), before);

    EditorTestPackage with(60, clicks);
    auto clicked = EditorViewModel::load(with.path());
    EditState state = clicked->state();
    // A single hand-made region under the id "hand". Turning automatic zooms off must keep it as
    // the only one.
    state.zoomRegions = {ZoomRegion{"hand", 40, 42, 2, 50, 50, 0.5, 0.5}};
    clicked->commit(state);
    // The same section is pointed at a second editor, this one with clicks.
    section.setEditor(clicked.get());
    section.setAutoZoomOnClicks(true);
    EXPECT_TRUE(section.autoZoomOnClicks());
    // More than one region means automatic zooms were added beside the hand-made one.
    EXPECT_GT(clicked->state().zoomRegions.size(), 1u);
    section.setAutoZoomOnClicks(false);
    // Turning them off removes only the automatic regions.
    ASSERT_EQ(clicked->state().zoomRegions.size(), 1u);
    EXPECT_EQ(clicked->state().zoomRegions[0].id, "hand");
}

TEST(VideoSection, ValuesShowAsWholeNumbersAndEachChangeIsOneStep) {
    FileLog::setEnabled(false);
    EditorTestPackage package(60);
    auto editor = EditorViewModel::load(package.path());
    VideoSectionModel section;
    section.setEditor(editor.get());
    struct Case { double value; const char* text; };
    const double inf = std::numeric_limits<double>::infinity();
    // 33.9 shows as "33", so the text truncates rather than rounds. Infinity shows as an en dash.
    for (const Case& c : {Case{33.9, "33"}, Case{0, "0"}, Case{150, "150"}, Case{inf, "\u2013"}}) {
        SCOPED_TRACE(c.value);
        section.setPadding(c.value);
        EXPECT_EQ(section.paddingText(), QString::fromUtf8(c.text));
    }
    section.setCornerRadius(12);
    EXPECT_EQ(section.cornerRadiusText(), "12");
    // The first undo removes the radius change (back to 0). The second undo lands on 150, the
    // value before the infinite write, so that write was its own step.
    editor->undo();
    EXPECT_DOUBLE_EQ(editor->state().videoBorderRadius, 0);
    editor->undo();
    EXPECT_DOUBLE_EQ(editor->state().videoPadding, 150);
}

class CursorAndVideoScreen : public test::EditorScreenFixture {
protected:
    // Both sections are bound to the fixture's editor in a 320 by 560 window. If the QML fails to
    // load, the test stops here.
    void SetUp() override {
        ASSERT_TRUE(load("ColumnLayout { width: 300\n"
                         "  CursorSection { Layout.fillWidth: true; editor: testEditor }\n"
                         "  VideoSection { Layout.fillWidth: true; editor: testEditor } }",
                         QSize(320, 560)));
    }
};

TEST_F(CursorAndVideoScreen, ControlsChangeTheCursorAndTheFrame) {
    // The fixture's package has no recorded clicks, so the toggle is disabled and the notice is
    // shown.
    EXPECT_FALSE(find("autoZoomToggle")->isEnabled());
    EXPECT_TRUE(find("cursorNoClicks")->isVisible());
    click(find("clickHighlightToggle"));
    ASSERT_TRUE(editor->state().cursorLayer);
    EXPECT_FALSE(editor->state().cursorLayer->clickHighlight);
    click(find("showCursorToggle"));
    // Settling lets the QML bindings update before visibility is read.
    settle();
    EXPECT_FALSE(editor->state().cursorLayer->enabled);
    EXPECT_FALSE(find("cursorRows")->isVisible());
    click(find("showCursorToggle"));
    settle();
    QQuickItem* size = find("slider", find("cursorSize"));
    size->forceActiveFocus();
    // One Right press moves the size by 0.1, from the default 1.0 to 1.1.
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_NEAR(editor->state().cursorLayer->size, 1.1, 1e-9);
    EXPECT_EQ(read<QString>(find("valueText", find("cursorSize")), "text"), "1.1");

    QQuickItem* padding = find("slider", find("paddingRow"));
    padding->forceActiveFocus();
    // Each press adds 4 (0, 4, 8, 12). Each is a separate undo step, so one undo returns 8.
    for (int i = 0; i < 3; ++i) QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(editor->state().videoPadding, 12);
    editor->undo();
    EXPECT_DOUBLE_EQ(editor->state().videoPadding, 8);  // each value its own step
    QQuickItem* radius = find("slider", find("cornerRadiusRow"));
    radius->forceActiveFocus();
    // Each press adds 2 to the radius (0, 2, 4, 6).
    for (int i = 0; i < 3; ++i) QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(editor->state().videoBorderRadius, 6);
    EXPECT_EQ(read<QString>(find("valueText", find("cornerRadiusRow")), "text"), "6");
}

}  // namespace
}  // namespace brivel
