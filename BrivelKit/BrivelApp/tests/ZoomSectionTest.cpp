// The zoom tool's section: rows select and delete, the sliders keep a region's length or end it
// at the recording's end, refusals say why, zooms at clicks report what they did; and the same
// through the real QML controls.
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/Inspectors/InspectorText.h"
#include "BrivelApp/Inspectors/ZoomSectionModel.h"
#include "EditorFixture.h"

#include <QtTest/QTest>

#include <cmath>
#include <limits>

namespace brivel {
namespace {

using test::EditorTestPackage;

// Every region built here has the same remaining fields, so the cases below differ only in id,
// start and end.
ZoomRegion zoomRegion(const char* id, double start, double end) { return ZoomRegion{id, start, end, 2, 50, 50, 0.5, 0.5}; }

// Two clicks, at 2 s and at 20 s, each released 0.1 s after its press and at its own position. A
// recording made with these has recorded clicks, which the automation tests below rely on.
const CursorTimeline twoClicks({{2.0, 0.5, 0.5, CursorEventType::down}, {2.1, 0.5, 0.5, CursorEventType::up},
                                {20.0, 0.2, 0.2, CursorEventType::down}, {20.1, 0.2, 0.2, CursorEventType::up}});

class ZoomSection : public ::testing::Test, protected test::EnglishTexts {
protected:
    // Loads the package with counted ids and replaces the zoom regions in one commit, so each test
    // starts from exactly the regions it passes.
    std::unique_ptr<EditorViewModel> open(EditorTestPackage& package, std::vector<ZoomRegion> regions) {
        auto editor = EditorViewModel::load(package.path(), test::countedIds("ID"));
        EditState state = editor->state();
        state.zoomRegions = std::move(regions);
        editor->commit(state);
        return editor;
    }
};

TEST_F(ZoomSection, RowsSelectAndDeleteSharingTheTimelinesSelection) {
    EditorTestPackage package(60);
    auto editor = open(package, {zoomRegion("a", 1, 3), zoomRegion("b", 4, 6)});
    ZoomSectionModel section;
    section.setEditor(editor.get());

    const QVariantList rows = section.regions();
    ASSERT_EQ(rows.size(), 2);
    // A row's label is its start and end in minutes and seconds, joined by an en dash: region b at
    // 4..6 reads "0:04 – 0:06".
    EXPECT_EQ(rows[1].toMap()["label"].toString(), QString::fromUtf8("0:04 \u2013 0:06"));
    EXPECT_FALSE(section.hasSelection());

    // Toggling another region moves the selection to it; toggling the selected one again clears
    // it. The editor holds this selection, so the timeline sees the same one.
    section.toggleSelection("b");
    EXPECT_EQ(editor->selectedZoomRegionID(), "b");
    EXPECT_TRUE(section.regions()[1].toMap()["selected"].toBool());
    section.toggleSelection("a");
    EXPECT_EQ(editor->selectedZoomRegionID(), "a");
    section.toggleSelection("a");
    EXPECT_FALSE(editor->selectedZoomRegionID());

    section.toggleSelection("a");
    section.deleteRegion("b");  // another region: the selection stays
    EXPECT_EQ(editor->selectedZoomRegionID(), "a");
    section.deleteRegion("a");
    EXPECT_FALSE(editor->selectedZoomRegionID());
    EXPECT_TRUE(editor->state().zoomRegions.empty());
    // Each deletion was a commit of its own, so two undos bring back both regions.
    editor->undo();
    editor->undo();
    EXPECT_EQ(editor->state().zoomRegions.size(), 2u);
}

TEST_F(ZoomSection, SlidersMoveKeepLengthEndAtTheRecordingOrAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::vector<ZoomRegion> regions;
        std::function<void(ZoomSectionModel&)> change;
        std::optional<std::pair<double, double>> span;  // of "z" afterwards; none: refused
        const char* reason;
    };
    // "start onto the next region": keeping its 2 s length, a start at 8 gives 8..10, which
    // overlaps n at 9..11. "length past the end": 57 + 10 would end at 67, so the end stops at the
    // recording's 60. In both "under half a second" cases, a region starting at 59.7 can run at
    // most 0.3 s, so every length is refused.
    const Case cases[] = {
        {"start keeps the length", {zoomRegion("z", 4, 6), zoomRegion("n", 9, 11)},
         [](ZoomSectionModel& s) { s.setStart(5); }, std::pair{5.0, 7.0}, nullptr},
        {"start onto the next region", {zoomRegion("z", 4, 6), zoomRegion("n", 9, 11)},
         [](ZoomSectionModel& s) { s.setStart(8); }, std::nullopt, "effects.zoomOverlap"},
        {"length past the end stops at the end", {zoomRegion("z", 57, 58)},
         [](ZoomSectionModel& s) { s.setDuration(10); }, std::pair{57.0, 60.0}, nullptr},
        {"under half a second before the end", {zoomRegion("z", 59.7, 59.9)},
         [](ZoomSectionModel& s) { s.setDuration(0.5); }, std::nullopt, "effects.zoomTooShort"},
        {"under half a second, longest length", {zoomRegion("z", 59.7, 59.9)},
         [](ZoomSectionModel& s) { s.setDuration(10); }, std::nullopt, "effects.zoomTooShort"},
        {"zoom factor is clamped", {zoomRegion("z", 4, 6)},
         [](ZoomSectionModel& s) { s.setZoom(9); }, std::pair{4.0, 6.0}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorTestPackage package(60);
        auto editor = open(package, c.regions);
        ZoomSectionModel section;
        section.setEditor(editor.get());
        section.toggleSelection("z");
        const EditState before = editor->state();
        // rejectionSeq increases once for each refusal. Comparing it before and after the change
        // shows whether a refusal happened, even when the reason text repeats.
        const int rejections = editor->rejectionSeq();
        c.change(section);
        if (c.span) {
            ASSERT_TRUE(section.selectedRegion());
            EXPECT_DOUBLE_EQ(section.selectedRegion()->startTime, c.span->first);
            EXPECT_DOUBLE_EQ(section.selectedRegion()->endTime, c.span->second);
            EXPECT_LE(section.zoom(), 4);
            EXPECT_EQ(editor->rejectionSeq(), rejections);
        } else {
            EXPECT_EQ(editor->state(), before);
            EXPECT_EQ(editor->rejectionSeq(), rejections + 1);
            EXPECT_EQ(editor->lastRejection(), BrivelL10n::tr(c.reason));
        }
    }
}

TEST_F(ZoomSection, TimesAreReadAndSetOnTheEditedClock) {
    // 0..10 kept, 10..20 cut, 20..40 at double speed: the edit is 20 s long. A zoom over 24..28
    // of the recording shows from 0:12 to 0:14.
    EditorTestPackage package(60);
    auto editor = open(package, {zoomRegion("z", 24, 28)});
    EditState state = editor->state();
    // Segment a keeps 0..10 at normal speed. Segment b plays 20..40 at speed 2, which takes 10 s
    // of the edit. Recording time 24 therefore shows at 10 + (24 − 20) / 2 = 12, and 28 shows at
    // 14. The edit's 20 s is startMaximum.
    state.segments = {EditSegment("a", 0, 10, 1, false), EditSegment("b", 20, 40, 2, false)};
    editor->commit(state);
    ZoomSectionModel section;
    section.setEditor(editor.get());
    section.toggleSelection("z");
    EXPECT_EQ(section.regions()[0].toMap()["label"].toString(), QString::fromUtf8("0:12 \u2013 0:14"));
    EXPECT_EQ(section.startText(), "0:12.0");
    EXPECT_EQ(section.durationText(), "0:02.0");
    EXPECT_DOUBLE_EQ(section.startMaximum(), 20);

    // An edited start of 14 maps to 20 + (14 − 10) × 2 = 28 in the recording. The region keeps its
    // 4 s of recording, so it ends at 32.
    section.setStart(14);  // keeps its 4 s of recording
    EXPECT_DOUBLE_EQ(section.selectedRegion()->startTime, 28);
    EXPECT_DOUBLE_EQ(section.selectedRegion()->endTime, 32);
    section.setDuration(1);  // one second of the edit: two of the recording
    EXPECT_DOUBLE_EQ(section.selectedRegion()->endTime, 30);
    EXPECT_EQ(section.durationText(), "0:01.0");
}

// The plain text truncates to whole seconds (75.9 gives 1:15). The tenths text rounds (1.25 gives
// 0:01.3), but a value whose rounding would carry into the next second stays at .9: 1.96 gives
// 0:01.9, not 0:02.0. Minutes do not wrap into hours, and negative or NaN input shows zero.
TEST_F(ZoomSection, TimeTextsNeverShowTenTenths) {
    struct Case { double seconds; const char* plain; const char* tenths; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {75.9, "1:15", "1:15.9"}, {3725, "62:05", "62:05.0"}, {1.25, "0:01", "0:01.3"}, {59.96, "0:59", "0:59.9"},
        {600, "10:00", "10:00.0"}, {1.96, "0:01", "0:01.9"}, {0.04, "0:00", "0:00.0"}, {-3, "0:00", "0:00.0"},
        {nan, "0:00", "0:00.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(InspectorText::minutesSeconds(c.seconds), c.plain);
        EXPECT_EQ(InspectorText::minutesSecondsTenths(c.seconds), c.tenths);
    }
}

TEST_F(ZoomSection, ZoomsAtClicksSayWhatChangedAndAShortRecordingStillHasAStartRange) {
    EditorTestPackage package(30, twoClicks);
    auto editor = open(package, {});
    ZoomSectionModel section;
    section.setEditor(editor.get());
    EXPECT_TRUE(section.hasRecordedClicks());
    EXPECT_TRUE(section.automationMessage().isEmpty());
    // addZoomsForClicks returns how many regions it added, and the message reports that count. A
    // second call adds none, because zooms are already there for the clicks, and its message says
    // so.
    const int added = section.addZoomsForClicks();
    ASSERT_GT(added, 0);
    EXPECT_EQ(editor->state().zoomRegions.size(), static_cast<std::size_t>(added));
    EXPECT_EQ(section.automationMessage(), BrivelL10n::format("effects.autoZoomEnabledAdded", {added}));
    EXPECT_EQ(section.addZoomsForClicks(), 0);
    EXPECT_EQ(section.automationMessage(), BrivelL10n::tr("effects.autoZoomAlreadyConfigured"));

    // The recording is 0.05 s long, yet the start slider still gets a maximum of 0.1, so its range
    // is never empty. With no recorded clicks, addZoom turns on the editor's creation mode.
    EditorTestPackage tiny(0.05);
    auto shortEditor = open(tiny, {});
    ZoomSectionModel shortSection;
    shortSection.setEditor(shortEditor.get());
    EXPECT_DOUBLE_EQ(shortSection.startMaximum(), 0.1);
    EXPECT_FALSE(shortSection.hasRecordedClicks());
    shortSection.addZoom();
    EXPECT_TRUE(shortEditor->isCreatingZoom());
}

class ZoomSectionScreen : public test::EditorScreenFixture {
protected:
    // The screen works on a 60 s recording that has the two clicks. SetUp commits regions a and b
    // before the QML section loads, so the section's first rows come from them.
    ZoomSectionScreen() : EditorScreenFixture(60, twoClicks, test::countedIds("ID")) {}
    void SetUp() override {
        EditState state = editor->state();
        state.zoomRegions = {zoomRegion("a", 1, 3), zoomRegion("b", 4, 6)};
        editor->commit(state);
        ASSERT_TRUE(load("ZoomSection { width: 300; editor: testEditor }", QSize(320, 640)));
    }
};

TEST_F(ZoomSectionScreen, ControlsSelectTuneDeleteAndStartTheCreationMode) {
    EXPECT_FALSE(find("selectedZoomControls")->isVisible());
    // The row controls are indexed by position: zoomTime1 is the second row, region b.
    click(find("zoomTime1"));
    EXPECT_EQ(editor->selectedZoomRegionID(), "b");
    settle();
    ASSERT_TRUE(find("selectedZoomControls")->isVisible());
    EXPECT_EQ(read<QString>(find("valueText", find("zoomDuration")), "text"), "0:02.0");

    // The duration slider by keyboard: one step longer.
    QQuickItem* slider = find("slider", find("zoomDuration"));
    slider->forceActiveFocus();
    // One Right key step lengthens region b from 6 to 6.1 s, and the value text follows it.
    QTest::keyClick(window.get(), Qt::Key_Right);
    settle();
    EXPECT_NEAR(editor->state().zoomRegions[1].endTime, 6.1, 1e-9);
    EXPECT_EQ(read<QString>(find("valueText", find("zoomDuration")), "text"), "0:02.1");

    // The start slider: a press far right runs into nothing but the recording's end.
    QQuickItem* start = find("slider", find("zoomStart"));
    // The click lands in the slider's middle, about 30 s on a 0..60 range. No region lies past b,
    // so only the recording's end could limit the move, and b keeps the 2.1 s length it had.
    click(start);  // the middle of 0...60: 30 s
    EXPECT_NEAR(editor->state().zoomRegions[1].startTime, 30, 0.5);
    EXPECT_NEAR(editor->state().zoomRegions[1].endTime - editor->state().zoomRegions[1].startTime, 2.1, 1e-9);

    // Deleting the selected region also clears the selection, which hides the controls for a
    // selected region.
    click(find("zoomDelete1"));
    settle();
    EXPECT_EQ(editor->state().zoomRegions.size(), 1u);
    EXPECT_FALSE(editor->selectedZoomRegionID());
    EXPECT_FALSE(find("selectedZoomControls")->isVisible());

    // The recording has clicks, so this shows the automation message and not the note that no
    // clicks were recorded.
    click(find("byClicksButton"));
    settle();
    EXPECT_TRUE(find("automationMessage")->isVisible());
    EXPECT_FALSE(find("noRecordedClicks")->isVisible());

    // Creation mode swaps the add button for the hint to set a focus point.
    click(find("addZoomButton"));
    settle();
    EXPECT_TRUE(editor->isCreatingZoom());
    EXPECT_TRUE(find("setFocusPointHint")->isVisible());
    EXPECT_FALSE(find("addZoomButton")->isVisible());
}

}  // namespace
}  // namespace brivel
