// The camera style section: the fallback layer on first use, bounded fields, the background kinds
// and hex entry, hiding over the segment under the playhead; and the same through the real QML,
// with the note a chosen background shows when the picture module cannot be opened.
#include "BrivelApp/Inspectors/CameraSectionModel.h"
#include "EditorFixture.h"
#include "RenderEngine/ModuleLoader.h"

#include <QtTest/QTest>

#include <cstdlib>
#include <thread>

namespace brivel {
namespace {

// Starts with no camera layer and the same three segments as the layout tests: a 0...5, b 5...10,
// c 12...20.
class CameraSection : public ::testing::Test, protected test::EditorInEnglish {
protected:
    void SetUp() override {
        EditState state = editor->state();
        state.cameraLayer.reset();
        state.segments = {EditSegment("a", 0, 5, 1, false), EditSegment("b", 5, 10, 1, false),
                          EditSegment("c", 12, 20, 1, false)};
        editor->commit(state);
        section.setEditor(editor.get());
    }

    CameraSectionModel section;
};

TEST_F(CameraSection, TheFirstSwitchCommitsTheFallbackLayerAndFieldsAreBounded) {
    // With no layer the section reads as disabled with hidden rows, yet size() already reports 20.
    EXPECT_FALSE(section.enabled());
    EXPECT_FALSE(section.showsCameraRows());
    EXPECT_DOUBLE_EQ(section.size(), 20);
    // The first switch-on commits the fallback layer, changed only by enabled = true.
    section.setEnabled(true);
    CameraLayer expected = CameraSectionModel::fallbackLayer();
    expected.enabled = true;
    ASSERT_TRUE(editor->state().cameraLayer);
    EXPECT_EQ(*editor->state().cameraLayer, expected);
    EXPECT_TRUE(section.showsCameraRows());
    // The frame picker stays hidden for the fallback shape and appears once rounded is chosen.
    EXPECT_FALSE(section.showsFramePicker());

    section.setShape("rounded");
    EXPECT_TRUE(section.showsFramePicker());
    EXPECT_DOUBLE_EQ(section.aspectRatio(), 1.0);
    // 80 is cut down to 50, the largest size stored.
    section.setSize(80);
    EXPECT_DOUBLE_EQ(editor->state().cameraLayer->size, 50);
    // sizeText drops the fraction: 12.9 shows as "12 %", while the stored value stays 12.9.
    section.setSize(12.9);
    EXPECT_EQ(section.sizeText(), "12 %");

    // Off keeps the settings; on again brings them back.
    section.setEnabled(false);
    section.setEnabled(true);
    EXPECT_EQ(editor->state().cameraLayer->shape, CameraShape::rounded);
    // Switching off and on again keeps the rounded shape and size 12.9 instead of recommitting the
    // fallback.
    EXPECT_DOUBLE_EQ(editor->state().cameraLayer->size, 12.9);
}

TEST_F(CameraSection, BackgroundKindsAndHexEntry) {
    section.setEnabled(true);
    section.setBackgroundKind("blur");
    // Choosing blur commits intensity 0.7, which blurText shows with two decimals.
    EXPECT_EQ(editor->state().cameraLayer->background, CameraBackgroundEffect::blur(0.7));
    EXPECT_EQ(section.blurText(), "0.70");
    section.setBlurIntensity(0.45);
    section.setBackgroundKind("blur");  // chosen again: back to 0.7
    EXPECT_EQ(editor->state().cameraLayer->background, CameraBackgroundEffect::blur(0.7));

    // Refused entries put the current colour back and commit nothing; with a blur that is the first swatch.
    struct Case { const char* typed; std::optional<const char*> committed; const char* field; };
    // A three-digit form, a value with no '#' and one with non-hex digits are refused; surrounding
    // spaces and a newline are trimmed, and the accepted value is upper-cased.
    const Case cases[] = {
        {"#fff", std::nullopt, "#141418"},
        {"FF00AA", std::nullopt, "#141418"},
        {"#GG0000", std::nullopt, "#141418"},
        {" #ff00aa \n", "#FF00AA", "#FF00AA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The whole state is saved so a refusal can be shown to commit nothing at all.
        const EditState before = editor->state();
        section.setHexInput(c.typed);
        section.commitHex();
        EXPECT_EQ(section.hexInput(), c.field);
        if (c.committed) EXPECT_EQ(editor->state().cameraLayer->background, CameraBackgroundEffect::color(*c.committed));
        else EXPECT_EQ(editor->state(), before);
    }

    section.setBackgroundKind("blur");
    section.setBackgroundKind("color");
    // Blur then colour starts from the first swatch, #141418, not from the earlier typed #FF00AA.
    EXPECT_EQ(editor->state().cameraLayer->background, CameraBackgroundEffect::color("#141418"));
    section.chooseSwatch("#F43F5E");
    EXPECT_EQ(section.hexInput(), "#FF00AA");  // a swatch leaves the field alone
    EditState state = editor->state();
    state.cameraLayer->background = CameraBackgroundEffect::color("#f43f5e");
    editor->commit(state);
    // Swatch selection ignores case: the stored lower-case #f43f5e selects the upper-case swatch.
    EXPECT_TRUE(section.isSwatchSelected("#F43F5E"));
    section.showColorControls();
    // showColorControls reloads the field from the layer's colour, upper-cased.
    EXPECT_EQ(section.hexInput(), "#F43F5E");
    section.setBackgroundKind("none");
    // Choosing none clears the optional background.
    EXPECT_FALSE(editor->state().cameraLayer->background);
}

TEST_F(CameraSection, HidingWorksOnTheSegmentUnderThePlayhead) {
    section.setEnabled(true);
    struct Case { const char* name; double playhead; std::vector<TimeRange> hiddenBefore; std::vector<TimeRange> after; };
    // Toggling adds the segment's range when it is not hidden, removes an exact match, removes an
    // overlapping range such as 8...12 instead of adding, and at playhead 5, where a ends and b
    // begins, acts on a.
    const Case cases[] = {
        {"hides the segment", 7, {}, {{5, 10}}},
        {"shows it again", 7, {{5, 10}}, {}},
        {"an overlapping range goes instead", 7, {{8, 12}}, {}},
        {"where two touch, the earlier one", 5, {}, {{0, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditState state = editor->state();
        // Each case commits its own hidden ranges first, so the cases do not depend on one
        // another.
        state.cameraLayer->hiddenRanges = c.hiddenBefore;
        editor->commit(state);
        editor->setPlayheadEdited(c.playhead);
        ASSERT_TRUE(section.canHideOnSegment());
        section.toggleHiddenOnSegment();
        EXPECT_EQ(editor->state().cameraLayer->hiddenRanges, c.after);
    }
    EditState noSegments = editor->state();
    noSegments.segments.clear();
    editor->commit(noSegments);
    // With no segments there is nothing under the playhead to hide.
    EXPECT_FALSE(section.canHideOnSegment());
}

// Loads the real CameraSection QML at width 300 in a 320×640 window, starting with no camera
// layer.
class CameraSectionScreen : public test::EditorScreenFixture {
protected:
    void SetUp() override {
        EditState state = editor->state();
        state.cameraLayer.reset();
        editor->commit(state);
        ASSERT_TRUE(load("CameraSection { width: 300; editor: testEditor }", QSize(320, 640)));
    }
};

TEST_F(CameraSectionScreen, ControlsSwitchShapeSizeAndColour) {
    EXPECT_FALSE(find("cameraRows")->isVisible());
    // Clicking the switch commits an enabled layer and shows the camera rows.
    click(find("cameraEnabled"));
    settle();
    ASSERT_TRUE(editor->state().cameraLayer);
    EXPECT_TRUE(editor->state().cameraLayer->enabled);
    EXPECT_TRUE(find("cameraRows")->isVisible());
    EXPECT_FALSE(find("framePicker")->isVisible());

    // segment2 of the shape picker is square, which shows the frame picker; its segment2 sets
    // aspect ratio 1.6.
    click(find("segment2", find("shapePicker")));
    settle();
    EXPECT_EQ(editor->state().cameraLayer->shape, CameraShape::square);
    ASSERT_TRUE(find("framePicker")->isVisible());
    click(find("segment2", find("framePicker")));
    EXPECT_DOUBLE_EQ(editor->state().cameraLayer->aspectRatio, 1.6);

    QQuickItem* size = find("slider", find("cameraSize"));
    size->forceActiveFocus();
    // One Right press moves the size from 20 to 21.
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(editor->state().cameraLayer->size, 21);

    // segment2 of the background picker is a colour, which starts at the first swatch #141418.
    click(find("segment2", find("backgroundPicker")));
    settle();
    EXPECT_EQ(editor->state().cameraLayer->background, CameraBackgroundEffect::color("#141418"));
    QQuickItem* field = find("cameraHexField");
    EXPECT_EQ(read<QString>(field, "text"), "#141418");
    field->forceActiveFocus();
    // Ctrl+A selects the field's text, so the typed characters replace it.
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    for (char c : std::string("#00ff88")) QTest::keyClick(window.get(), c);
    // Return commits the typed value, and the field shows it upper-cased.
    QTest::keyClick(window.get(), Qt::Key_Return);
    settle();
    EXPECT_EQ(editor->state().cameraLayer->background, CameraBackgroundEffect::color("#00FF88"));
    EXPECT_EQ(read<QString>(field, "text"), "#00FF88");
    // A swatch click commits that swatch's colour.
    click(find("cameraSwatch2"));
    EXPECT_EQ(editor->state().cameraLayer->background, CameraBackgroundEffect::color("#F43F5E"));
}

// The module's opening ends on another thread, after the section is shown (in its own process:
// the module is opened once per process).
TEST_F(CameraSectionScreen, AChosenBackgroundSaysSoWhenThePictureModuleCannotBeOpened) {
    // The threadsafe death-test style runs the block in a fresh child process, so this test opens
    // the module there and nowhere else.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The module path points at a file that does not exist. The child exits 0 only if the note was
    // hidden after a background was chosen, showed "The background cannot be shown…" once the
    // opening on its own thread had finished, and hid again after segment0 was chosen; std::_Exit
    // ends the child without running destructors.
    EXPECT_EXIT(
        {
            setenv("BRIVEL_VISION_MODULE", "/nonexistent/libbrivel-vision.so", 1);
            click(find("cameraEnabled"));
            settle();
            click(find("segment1", find("backgroundPicker")));
            settle();
            QQuickItem* note = find("backgroundUnavailable");
            const bool hiddenBefore = editor->state().cameraLayer->background && !note->isVisible();
            std::thread([] { (void)ModuleLoader<VisionModule>::module(); }).join();
            settle();
            const bool shown = note->isVisible() && read<QString>(note, "text").startsWith("The background cannot be shown");
            click(find("segment0", find("backgroundPicker")));
            settle();
            std::_Exit(hiddenBefore && shown && !note->isVisible() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brivel
