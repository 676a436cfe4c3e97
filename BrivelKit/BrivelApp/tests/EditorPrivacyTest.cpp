// Privacy regions in the editor: drawn, moved and resized on the preview's overlay,
// styled and listed in the privacy section, and kept in edit.json.

#include "EditorFixture.h"

#include "BrivelApp/Editor/EditorViewModel.h"
#include "BrivelApp/PrivacyDrawing/PrivacyOverlayModel.h"
#include "BrivelApp/PrivacyDrawing/PrivacySectionModel.h"

#include "Foundation/FileLog.h"
#include "Project/ProjectStore.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

using test::EditorTestPackage;

// The fixture wires one editor to both the overlay and the section, so a change made through
// either shows up in the editor's state and in the other model.
class EditorPrivacy : public ::testing::Test {
protected:
    void SetUp() override {
        FileLog::setEnabled(false);
        // The id source and the clock are passed in, so the ids and timestamps the editor writes
        // come out the same on every run.
        editor = EditorViewModel::load(package.path(), test::countedIds("ID"),
                                       [] { return std::string("2026-02-02T10:00:00Z"); });
        overlay.setEditor(editor.get());
        // A 1920x1080 recording filling a 16:9 overlay: one image point is 1/960 of the width.
        overlay.setWidth(960);
        // At this size a drag of 96 points across is 0.1 of the image width, the step the drag
        // tests below rely on.
        overlay.setHeight(540);
        section.setEditor(editor.get());
    }

    // Builds a 0.3 by 0.3 blur region at (0.2, 0.2) with strength 24, visible from `start` until
    // `end`; the span test below shows that `end` itself is outside the span.
    PrivacyRegion region(std::string id, double start = 0, std::optional<double> end = std::nullopt) {
        return {std::move(id), 0.2, 0.2, 0.3, 0.3, PrivacyRegion::Mode::blur, 24, start, end};
    }

    EditorTestPackage package{60};
    std::unique_ptr<EditorViewModel> editor;
    PrivacyOverlayModel overlay;
    PrivacySectionModel section;
};

// The offsets here are in image fractions, and corner -1 moves the whole region while 0, 1 and 3
// move a single handle. A move keeps the size and clamps the position, so x stops at 1 - 0.3 =
// 0.7. A resize keeps the opposite edge fixed and never goes below 0.01: the top-left handle
// dragged far right leaves the right edge at 0.5, giving x 0.49. The top-right handle dragged up
// leaves the bottom at 0.5, so height becomes 0.5.
TEST(PrivacyOverlayMath, MovesAndResizesWithinTheImage) {
    const PrivacyRegion o{"r", 0.2, 0.2, 0.3, 0.3, PrivacyRegion::Mode::blur, 24, 0, std::nullopt};
    struct Case {
        const char* name;
        int corner;
        double dx, dy;
        double x, y, width, height;
    };
    const Case cases[] = {
        {"moved right past the edge", -1, 5, 0, 0.7, 0.2, 0.3, 0.3},
        {"moved left past the edge", -1, -5, 0, 0, 0.2, 0.3, 0.3},
        {"moved back to where it was", -1, 0, 0, 0.2, 0.2, 0.3, 0.3},
        {"top-left handle far right", 0, 5, 0, 0.49, 0.2, 0.01, 0.3},
        {"bottom-right handle far up and left", 3, -5, -5, 0.2, 0.2, 0.01, 0.01},
        {"bottom-right handle far out", 3, 5, 5, 0.2, 0.2, 0.8, 0.8},
        {"top-right handle up past the edge", 1, 0, -5, 0.2, 0, 0.3, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `dragged` is static, so it is checked here without an editor or an overlay.
        const PrivacyRegion r = PrivacyOverlayModel::dragged(o, c.corner, c.dx, c.dy);
        EXPECT_NEAR(r.x, c.x, 1e-12);
        EXPECT_NEAR(r.y, c.y, 1e-12);
        EXPECT_NEAR(r.width, c.width, 1e-12);
        EXPECT_NEAR(r.height, c.height, 1e-12);
        // The id and the strength come through unchanged, whatever the geometry does.
        EXPECT_EQ(r.id, "r");
        EXPECT_EQ(r.strength, 24);
    }
}

TEST_F(EditorPrivacy, DrawnRegionsLandInEditJsonAndSmallOnesAreDropped) {
    editor->setCreatingPrivacy(true);
    const Rect video = overlay.videoRect();
    ASSERT_GT(video.width, 0);

    // The final `true` ends the band, but at 3.9 points wide the band is too small and nothing is
    // added. Creating mode stays on so the user can draw again.
    overlay.drawBand(video.x + 100, video.y + 100, video.x + 103.9, video.y + 200, true);
    EXPECT_FALSE(editor->state().privacyRegions) << "3.9 points wide adds nothing";
    EXPECT_TRUE(editor->isCreatingPrivacy());

    // From inside the image to far outside: the band is clipped to the image.
    overlay.drawBand(video.x + video.width / 2, video.y + video.height / 2, video.x + 5000, video.y + 5000, false);
    EXPECT_TRUE(overlay.hasRubberBand());
    EXPECT_TRUE(editor->state().privacyRegions == std::nullopt) << "nothing is committed while dragging";
    // A band from the image centre out to (5000, 5000) is clipped to the range 0.5 to 1 on both
    // axes. The new region gets strength 24, becomes selected, and creating mode turns off.
    overlay.drawBand(video.x + video.width / 2, video.y + video.height / 2, video.x + 5000, video.y + 5000, true);
    EXPECT_FALSE(overlay.hasRubberBand());
    ASSERT_TRUE(editor->state().privacyRegions);
    ASSERT_EQ(editor->state().privacyRegions->size(), 1u);
    const PrivacyRegion added = editor->state().privacyRegions->front();
    EXPECT_NEAR(added.x, 0.5, 1e-9);
    EXPECT_NEAR(added.x + added.width, 1, 1e-9);
    EXPECT_NEAR(added.y + added.height, 1, 1e-9);
    EXPECT_EQ(added.strength, 24);
    EXPECT_EQ(editor->selectedPrivacyRegionID(), added.id);
    EXPECT_FALSE(editor->isCreatingPrivacy());

    editor->saveIfNeeded();
    // Reading edit.json back through ProjectStore shows that the saved regions equal the ones in
    // memory.
    const EditState stored = ProjectStore().loadEditState(package.path());
    ASSERT_TRUE(stored.privacyRegions);
    EXPECT_EQ(*stored.privacyRegions, *editor->state().privacyRegions);
}

TEST_F(EditorPrivacy, ADragIsOneUndoStepAndLeavingCommitsIt) {
    editor->setPrivacyRegions({region("A")});
    const EditState before = editor->state();

    overlay.dragRegion("A", -1, 96, 0);  // a tenth of the image to the right
    // Drag offsets are measured from where the drag began: 0.2 + 192/960 gives 0.4, not 0.5 as
    // adding both steps would.
    overlay.dragRegion("A", -1, 192, 0);
    EXPECT_EQ(editor->state(), before) << "the edit waits for the end of the drag";
    ASSERT_TRUE(editor->privacyDraft());
    EXPECT_NEAR(editor->privacyDraft()->x, 0.4, 1e-9);
    EXPECT_EQ(section.selectedRegion()->x, editor->privacyDraft()->x) << "the section shows the dragged region";
    overlay.endDrag();
    EXPECT_NEAR(editor->state().privacyRegions->front().x, 0.4, 1e-9);
    editor->undo();
    EXPECT_EQ(editor->state(), before) << "one step undoes the whole drag";

    // Dragging the bottom-right handle by 96 points grows the width from 0.3 to 0.4, and
    // `commitDraft` writes that width into the state.
    overlay.dragRegion("A", 3, 96, 96);
    overlay.commitDraft();  // the overlay goes away mid-drag
    EXPECT_FALSE(editor->privacyDraft());
    EXPECT_NEAR(editor->state().privacyRegions->front().width, 0.4, 1e-9);
}

TEST_F(EditorPrivacy, ADraftLeftBehindGivesWayToALaterChangeOfTheRegions) {
    editor->setPrivacyRegions({region("A")});
    overlay.dragRegion("A", -1, 96, 0);  // the pointer is lost: no end of the drag comes
    ASSERT_TRUE(editor->privacyDraft());

    PrivacyRegion black = editor->state().privacyRegions->front();
    black.mode = PrivacyRegion::Mode::solid;
    // Setting the regions while a draft is pending throws the draft away, so the solid mode wins.
    editor->setPrivacyRegions({black});
    EXPECT_FALSE(editor->privacyDraft());
    ASSERT_EQ(editor->previewPrivacyRegions().size(), 1u);
    EXPECT_EQ(editor->previewPrivacyRegions().front().mode, PrivacyRegion::Mode::solid) << "the preview shows the change";
    // With no draft left, this commit has nothing to write, and the stored x stays at 0.2.
    overlay.commitDraft();  // the overlay goes away
    editor->saveIfNeeded();
    const EditState stored = ProjectStore().loadEditState(package.path());
    ASSERT_TRUE(stored.privacyRegions);
    EXPECT_EQ(stored.privacyRegions->front().mode, PrivacyRegion::Mode::solid);
    EXPECT_NEAR(stored.privacyRegions->front().x, 0.2, 1e-9) << "the lost drag is not saved over it";
}

TEST_F(EditorPrivacy, OneItemPerRegionAndFourHandlesStayWhileADragMovesAndResizes) {
    editor->setPrivacyRegions({region("A"), region("B")});
    editor->setPlayheadEdited(1);
    EXPECT_EQ(overlay.regionCount(), 2);
    EXPECT_TRUE(overlay.handles().isEmpty()) << "nothing selected";
    const auto corners = [&] {
        std::vector<std::pair<int, bool>> list;
        for (const QVariant& h : overlay.handles())
            list.emplace_back(h.toMap()["corner"].toInt(), h.toMap()["shown"].toBool());
        return list;
    };
    overlay.dragRegion("A", 3, 96, 96);
    EXPECT_EQ(overlay.regionCount(), 2);
    EXPECT_EQ(corners(), (std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {2, true}, {3, true}}));
    // The width clamps to 1 - 0.2 = 0.8, and the bottom-right handle falls outside the picture. It
    // is reported as not shown, but it stays in the list.
    overlay.dragRegion("A", 3, 5000, 5000);  // the corner leaves the picture: hidden, not gone
    EXPECT_EQ(corners().size(), 4u);
    overlay.endDrag();
    EXPECT_NEAR(editor->state().privacyRegions->front().width, 0.8, 1e-9);
}

// A and B span 0 to 1 and C spans 2 to 5, so C appears at 2 and at 4.99 but not at 5. When shown
// alone, it keeps number 3 from its place in the full list.
TEST_F(EditorPrivacy, RegionsShowOnlyInTheirSpanAndKeepTheirNumbers) {
    editor->setPrivacyRegions({region("A", 0, 1), region("B", 0, 1), region("C", 2, 5)});
    struct Case {
        double playhead;
        bool cShown;
    };
    for (const Case& c : {Case{1.5, false}, Case{2, true}, Case{4.99, true}, Case{5, false}}) {
        SCOPED_TRACE(c.playhead);
        editor->setPlayheadEdited(c.playhead);
        const QVariantList shown = overlay.regions();
        ASSERT_EQ(shown.size(), c.cShown ? 1 : 0);
        if (c.cShown) EXPECT_EQ(shown.front().toMap()["number"].toInt(), 3);
    }
}

// At the end, 10 of 10, and 30 frames a second, the seek lands on 10 - 1/30. With a rate of 0 it
// falls back a whole second, to 9. A time before the end is kept as it is, and 0 never goes
// negative.
TEST(PrivacySectionMath, DrawingButtonSeeksOneFrameBeforeTheEndAtMost) {
    EXPECT_DOUBLE_EQ(PrivacySectionModel::drawingSeekTime(10, 10, 30), 10 - 1.0 / 30);
    EXPECT_DOUBLE_EQ(PrivacySectionModel::drawingSeekTime(10, 10, 0), 9);
    EXPECT_DOUBLE_EQ(PrivacySectionModel::drawingSeekTime(4, 10, 30), 4);
    EXPECT_DOUBLE_EQ(PrivacySectionModel::drawingSeekTime(0, 0, 30), 0);
}

// 24.9 is cut to 24, not rounded, and both 1e300 and NaN show a dash instead of a number.
TEST(PrivacySectionMath, StrengthTextDropsTheFractionAndNeverOverflows) {
    EXPECT_EQ(PrivacySectionModel::strengthText(24.9), "24");
    EXPECT_EQ(PrivacySectionModel::strengthText(80), "80");
    EXPECT_EQ(PrivacySectionModel::strengthText(1e300), "–");
    EXPECT_EQ(PrivacySectionModel::strengthText(std::numeric_limits<double>::quiet_NaN()), "–");
}

TEST_F(EditorPrivacy, SectionStylesRemovesAndLists) {
    editor->setPrivacyRegions({region("A"), region("B"), region("C")});
    editor->selectPrivacyRegion("B");
    // B is already blur, so this commits nothing and the undo that follows takes back the
    // `setPrivacyRegions` call.
    section.setMode("blur");  // already blur: nothing to commit, so one undo takes the regions away
    editor->undo();
    EXPECT_FALSE(editor->state().privacyRegions);
    editor->redo();
    section.setMode("solid");
    EXPECT_EQ(section.mode(), "solid");
    section.setStrength(33.3);
    EXPECT_EQ(editor->state().privacyRegions->at(1).strength, 34) << "strength moves in steps of 2";
    // 500 is clamped to 80.
    section.setStrength(500);
    EXPECT_EQ(editor->state().privacyRegions->at(1).strength, 80);

    // After B is removed, the list is renumbered, so C becomes number 2.
    section.removeSelected();
    EXPECT_FALSE(section.hasSelection());
    const QVariantList rows = section.regions();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap()["id"].toString(), "A");
    EXPECT_EQ(rows[1].toMap()["id"].toString(), "C");
    EXPECT_EQ(rows[1].toMap()["number"].toInt(), 2);

    // Turning drawing on and off again leaves both privacy and zoom creation off.
    section.toggleDrawing();
    section.toggleDrawing();
    EXPECT_FALSE(editor->isCreatingPrivacy());
    EXPECT_FALSE(editor->isCreatingZoom());
}

}  // namespace
}  // namespace brivel
