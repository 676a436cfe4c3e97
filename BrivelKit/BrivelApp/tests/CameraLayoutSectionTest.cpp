// The camera layout section: whole-layer edits, per-segment overrides that replace the override
// of exactly the segment's range, corner positions, the segment description; and the real QML.
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/Inspectors/CameraLayoutSectionModel.h"
#include "BrivelApp/Inspectors/CameraSectionModel.h"
#include "BrivelApp/Inspectors/InspectorText.h"
#include "EditorFixture.h"

#include <QtTest/QTest>

namespace brivel {
namespace {

class CameraLayoutSection : public ::testing::Test, protected test::EditorInEnglish {
protected:
    void SetUp() override {
        EditState state = editor->state();
        CameraLayer layer = CameraSectionModel::fallbackLayer();
        layer.enabled = true;
        layer.x = 80;
        layer.y = 70;
        state.cameraLayer = layer;
        // Segments a and b touch at 5, and c starts at 12, so source times 10 to 12 lie in no
        // segment.
        state.segments = {EditSegment("a", 0, 5, 1, false), EditSegment("b", 5, 10, 1, false),
                          EditSegment("c", 12, 20, 1, false)};
        editor->commit(state);
        section.setIdGenerator(test::countedIds("O"));
        section.setEditor(editor.get());
    }
    // Dereferences the optional camera layer without a check, so it holds only while the committed
    // state has one; the no-layer checks below read editor->state() directly instead.
    const CameraLayer& layer() const { return *editor->state().cameraLayer; }

    CameraLayoutSectionModel section;
};

TEST_F(CameraLayoutSection, WholeLayerEditsAndCorners) {
    // shown is true here because SetUp committed an enabled layer.
    EXPECT_TRUE(section.shown());
    section.setLayout("left");
    EXPECT_EQ(layer().layout, CameraLayout::left);
    // The fallback layer's column width reads as 25 %, the same value a new override copies.
    EXPECT_EQ(section.columnWidthText(), "25 %");
    // 60 lands on 45, the highest column width the section accepts.
    section.setColumnWidth(60);  // bounded
    EXPECT_DOUBLE_EQ(layer().columnWidth, 45);
    // The layout goes back to overlay before a corner is chosen; corner 1 puts the camera at x 85,
    // y 15.
    section.setLayout("overlay");
    section.choosePosition(1);
    EXPECT_DOUBLE_EQ(layer().x, 85);
    EXPECT_DOUBLE_EQ(layer().y, 15);
    // With the per-segment switch off, whole-layer edits never create an override.
    EXPECT_TRUE(layer().layoutOverrides.empty());

    // A disabled layer hides the section, and so does no layer at all.
    EditState off = editor->state();
    off.cameraLayer->enabled = false;
    editor->commit(off);
    EXPECT_FALSE(section.shown());
    off.cameraLayer.reset();
    editor->commit(off);
    EXPECT_FALSE(section.shown());
    section.setLayout("right");  // nothing to edit
    // Unlike the camera style section's first switch, a layout edit never creates the missing
    // layer.
    EXPECT_FALSE(editor->state().cameraLayer);
}

TEST_F(CameraLayoutSection, PerSegmentEditsKeepOneOverrideForTheSegmentsRange) {
    editor->setPlayheadEdited(7);  // in "b", source 5...10
    // With the switch on, edits go to an override for the segment under the playhead, not to the
    // layer.
    section.setAppliesToCurrentSegment(true);
    section.setLayout("left");
    EXPECT_EQ(layer().layout, CameraLayout::overlay);  // the layer itself stays
    ASSERT_EQ(layer().layoutOverrides.size(), 1u);
    const CameraLayoutOverride first = layer().layoutOverrides[0];
    // The override takes the segment's source range and copies the layer's current values (x 80,
    // column width 25), with only the layout changed.
    EXPECT_EQ(first.range, (TimeRange{5, 10}));
    EXPECT_EQ(first.layout, CameraLayout::left);
    EXPECT_DOUBLE_EQ(first.x, 80);
    EXPECT_DOUBLE_EQ(first.columnWidth, 25);
    // layout() reads the override while the playhead lies inside its range.
    EXPECT_EQ(section.layout(), "left");

    section.setLayout("right");
    ASSERT_EQ(layer().layoutOverrides.size(), 1u);
    // A second edit replaces the override instead of adding one: the count stays 1 but the id
    // changes, so each edit writes a new override.
    EXPECT_NE(layer().layoutOverrides[0].id, first.id);
    EXPECT_EQ(layer().layoutOverrides[0].layout, CameraLayout::right);
    // Three width edits in a row still leave one override, holding the last value, 32.
    for (double width : {30.0, 31.0, 32.0}) section.setColumnWidth(width);
    ASSERT_EQ(layer().layoutOverrides.size(), 1u);
    EXPECT_DOUBLE_EQ(layer().layoutOverrides[0].columnWidth, 32);

    // Elsewhere, or with the switch off, the layer's own layout shows.
    editor->setPlayheadEdited(2);
    // Playhead 2 lies in "a", which has no override.
    EXPECT_EQ(section.layout(), "overlay");
    editor->setPlayheadEdited(7);
    section.setAppliesToCurrentSegment(false);
    EXPECT_EQ(section.layout(), "overlay");

    // After a trim of the segment to 5...9 the old override stays and a new one wins inside.
    section.setAppliesToCurrentSegment(true);
    // Trimming b to 5...9 leaves the existing override's range 5...10 unequal to the segment's
    // range, so the next edit appends a second override.
    EditState trimmed = editor->state();
    trimmed.segments[1].end = 9;
    editor->commit(trimmed);
    section.choosePosition(3);
    ASSERT_EQ(layer().layoutOverrides.size(), 2u);
    // The new override is appended after the old one and takes the trimmed range.
    EXPECT_EQ(layer().layoutOverrides[1].range, (TimeRange{5, 9}));
    // It inherits layout right from the override that covered the playhead, while corner 3 moves
    // it to x 85.
    EXPECT_EQ(layer().layoutOverrides[1].layout, CameraLayout::right);
    EXPECT_DOUBLE_EQ(layer().layoutOverrides[1].x, 85);
    // A corner chosen in segment mode leaves the layer's own position at 80.
    EXPECT_DOUBLE_EQ(layer().x, 80);
}

TEST_F(CameraLayoutSection, TheSegmentDescriptionNamesItsSourceSpan) {
    struct Case { double seconds; const char* text; };
    // Minutes and seconds each get two digits, minutes are not folded into hours (3725 s gives
    // 62:05), seconds round to the nearest (130.5 gives 02:11, 65.4 gives 01:05), and a negative
    // time reads 00:00.
    for (const Case& c : {Case{65.4, "01:05"}, Case{130.5, "02:11"}, Case{3725, "62:05"}, Case{-3, "00:00"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(InspectorText::paddedMinutesSeconds(c.seconds), c.text);
    }
    EditState state = editor->state();
    // One segment with source span 65.4...130.5; edited playhead 1 falls inside it.
    state.segments = {EditSegment("long", 65.4, 130.5, 1, false)};
    editor->commit(state);
    editor->setPlayheadEdited(1);
    EXPECT_EQ(section.segmentDescription(), BrivelL10n::format("effects.cameraLayoutSegmentFormat", {"01:05", "02:11"}));
    state.segments.clear();
    editor->commit(state);
    // With no segments there is no current segment, and the description falls back to the
    // no-segment text.
    EXPECT_FALSE(section.hasCurrentSegment());
    EXPECT_EQ(section.segmentDescription(), BrivelL10n::tr("effects.cameraLayoutNoSegment"));
    // With the switch on but no segment, edits go to the whole layer.
    section.setAppliesToCurrentSegment(true);
    section.setLayout("right");
    EXPECT_EQ(layer().layout, CameraLayout::right);
    // No override is made because there is no segment range to attach it to.
    EXPECT_TRUE(layer().layoutOverrides.empty());
}

// Loads the real CameraLayoutSection QML at width 300 in a 320×480 window, bound to testEditor,
// with the playhead at 7 inside "b" (source 5...10).
class CameraLayoutSectionScreen : public test::EditorScreenFixture {
protected:
    void SetUp() override {
        EditState state = editor->state();
        CameraLayer layer = CameraSectionModel::fallbackLayer();
        layer.enabled = true;
        state.cameraLayer = layer;
        state.segments = {EditSegment("a", 0, 5, 1, false), EditSegment("b", 5, 10, 1, false)};
        editor->commit(state);
        editor->setPlayheadEdited(7);
        // ASSERT in SetUp stops the test if the QML does not load.
        ASSERT_TRUE(load("CameraLayoutSection { width: 300; editor: testEditor }", QSize(320, 480)));
    }
};

TEST_F(CameraLayoutSectionScreen, ControlsPlaceTheCameraForTheWholeVideoOrOneSegment) {
    // The switch is still off, so corner2 moves the whole layer to x 15, y 85.
    click(find("corner2"));
    EXPECT_DOUBLE_EQ(editor->state().cameraLayer->x, 15);
    EXPECT_DOUBLE_EQ(editor->state().cameraLayer->y, 85);

    click(find("thisSegmentSwitch"));
    // settle lets the bindings update before visibility and text are read.
    settle();
    EXPECT_TRUE(find("segmentDescription")->isVisible());
    EXPECT_EQ(read<QString>(find("segmentDescription"), "text"),
              BrivelL10n::format("effects.cameraLayoutSegmentFormat", {"00:05", "00:10"}));
    // segment1 of the layout picker is left, and it goes to the segment's override while the layer
    // keeps overlay.
    click(find("segment1", find("layoutPicker")));
    settle();
    ASSERT_EQ(editor->state().cameraLayer->layoutOverrides.size(), 1u);
    EXPECT_EQ(editor->state().cameraLayer->layoutOverrides[0].layout, CameraLayout::left);
    EXPECT_EQ(editor->state().cameraLayer->layout, CameraLayout::overlay);
    // The left layout shows the column width slider and hides the corner buttons.
    EXPECT_TRUE(find("columnWidthSlider")->isVisible());
    EXPECT_FALSE(find("cornerButtons")->isVisible());

    QQuickItem* width = find("slider", find("columnWidthSlider"));
    width->forceActiveFocus();
    // Each Right press moves the slider up by one, from 25 to 27, and both presses write to the
    // same single override.
    QTest::keyClick(window.get(), Qt::Key_Right);
    QTest::keyClick(window.get(), Qt::Key_Right);
    ASSERT_EQ(editor->state().cameraLayer->layoutOverrides.size(), 1u);
    EXPECT_DOUBLE_EQ(editor->state().cameraLayer->layoutOverrides[0].columnWidth, 27);
}

}  // namespace
}  // namespace brivel
