// The recording pill's state, the camera background picker's marks and the geometry of the
// floating panels, over the recorder with a fake session handle.

#include "BrivelApp/RecordingControl/BackgroundPickerModel.h"
#include "BrivelApp/RecordingControl/BackgroundPickerPlacement.h"
#include "BrivelApp/RecordingControl/CameraBubbleLayout.h"
#include "BrivelApp/RecordingControl/RecorderViewModel.h"
#include "BrivelApp/RecordingControl/RecordingPillModel.h"

#include "QmlFixture.h"
#include "RecordingControlFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brivel {
namespace {

// Tests the recording pill's model and its drawn view, the camera background picker's marks, and
// the static geometry functions that place the floating panels. The pill tests come from
// RecorderWithFakeSessions: starting a take makes its factory set `handle` to a new fake session,
// so each test starts recording before it touches `handle`. They then set the fake's elapsed time,
// pause state or health report and read the pill's text, symbols and badges back. The placement
// and layout tests check tables of frames against worked origins and sizes. The view tests load
// the pill into an offscreen QML item and check its width, accessible names and pixels after each
// `settle()`.
class RecordingPill : public ::testing::Test, protected testing::RecorderWithFakeSessions {
protected:
    // Stop is always wired. Leaving out onOpenTools or onOpenBackgroundPicker is how a test asks
    // for a pill without that action, so the button tests can read a missing action back as a
    // hidden button.
    std::unique_ptr<RecordingPillModel> pill(bool withTools, bool withPicker) {
        RecordingPillModel::Actions a;
        a.onStop = [this] { ++stops; };
        if (withTools) a.onOpenTools = [this] { ++toolOpenings; };
        // The action does nothing; only whether it is present matters to the pill.
        if (withPicker) a.onOpenBackgroundPicker = [] {};
        return std::make_unique<RecordingPillModel>(*model, model->recordingTools(), std::move(a));
    }

    // Bumped by the pill's actions, so a test can count how often the pill called out.
    int stops = 0;
    int toolOpenings = 0;
};

// The time the take reports, as whole minutes and seconds: never ahead of the take, on past an
// hour, and 00:00 for a time that makes no sense.
TEST_F(RecordingPill, ShowsTheTimeTheTakeReportsAtEachRefresh) {
    // The factory sets `handle` only when a take starts, so every `handle->` use below depends on
    // this call. Nothing holds the fake's start, so it completes at once and the take is running.
    model->startRecording();
    ASSERT_TRUE(model->isRecording());
    const auto p = pill(true, true);
    struct Case { double seconds; const char* text; };
    // 59.9 truncates to 00:59 rather than rounding up. 3600 shows as 60:00, since minutes are not
    // folded into hours. 75*60+3.7 shows as 75:03. A negative time or NaN falls to 00:00.
    const Case cases[] = {
        {59.9, "00:59"}, {60, "01:00"}, {3600, "60:00"}, {75 * 60 + 3.7, "75:03"},
        {-4, "00:00"},   {std::numeric_limits<double>::quiet_NaN(), "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The fake's elapsed() returns this value only while its take is running, so the refresh
        // reads exactly this number.
        handle->elapsedSeconds = c.seconds;
        p->refreshElapsed();
        EXPECT_EQ(p->elapsedText(), QString::fromLatin1(c.text));
    }
}

TEST_F(RecordingPill, PauseAndResumeGoToTheTakeAndTheTimeFollowsIt) {
    model->startRecording();
    ASSERT_TRUE(model->isRecording());
    // This is set before the pill is made, to show that the pill reads the time as it is built,
    // with no refresh.
    handle->elapsedSeconds = 75 * 60 + 3;
    const auto p = pill(true, true);
    EXPECT_EQ(p->elapsedText(), "75:03");  // read as the pill is made
    EXPECT_EQ(p->pauseSymbol(), "pause.fill");
    EXPECT_EQ(p->pauseHelpKey(), "editor.pause");

    // The fake's pause sets `paused` and calls its completion at once, so the symbol and help key
    // have already changed when the next lines check them.
    p->togglePause();
    EXPECT_TRUE(handle->paused);
    EXPECT_EQ(p->pauseSymbol(), "play.fill");
    EXPECT_EQ(p->pauseHelpKey(), "editor.resume");
    p->togglePause();
    EXPECT_FALSE(handle->paused);
    // Each toggle reaches the session exactly once, in order, after the take's start.
    EXPECT_EQ(handle->calls, (std::vector<std::string>{"start", "pause", "resume"}));

    p->stop();
    EXPECT_EQ(stops, 1);
    // The fake's stop clears `running`, so elapsed() returns 0 and the next refresh shows 00:00.
    model->stopRecording();
    p->refreshElapsed();
    EXPECT_EQ(p->elapsedText(), "00:00");  // the take has ended
}

TEST_F(RecordingPill, ButtonsShowOnlyWhereTheyServe) {
    // Each call builds a fresh pill, so each check sees only its own set of actions.
    EXPECT_TRUE(pill(true, true)->showsToolsButton());
    EXPECT_TRUE(pill(true, true)->showsBackgroundButton());
    EXPECT_FALSE(pill(false, true)->showsToolsButton());
    EXPECT_FALSE(pill(true, false)->showsBackgroundButton());  // the pill-only panel's pill
    // In camera-only mode the tools button stays hidden even though the pill has an onOpenTools
    // action.
    model->setRecordingMode(RecordingMode::cameraOnly);
    EXPECT_FALSE(pill(true, true)->showsToolsButton());  // nothing to draw on
}

TEST_F(RecordingPill, ToolsLabelAndBadgeFollowTheDrawingTools) {
    const auto p = pill(true, true);
    RecordingToolsController& tools = model->recordingTools();
    EXPECT_EQ(p->toolSymbol(), "pencil.tip.crop.circle");
    EXPECT_FALSE(p->showsToolsBadge());

    // One marker stroke is drawn straight through the store, from (0.1, 0.1) to (0.3, 0.3). This
    // leaves one item, which the later itemCount check confirms.
    tools.activate(RecordingTool::marker);
    tools.store()->begin(RecordingTool::marker, RecordingToolColor{}, {0.1, 0.1});
    tools.store()->extend({0.3, 0.3});
    tools.store()->finish();
    EXPECT_TRUE(p->isToolActive());
    EXPECT_EQ(p->toolSymbol(), "highlighter");
    EXPECT_FALSE(p->showsToolsBadge());  // the tools are open

    // Closing the tools keeps the stroke. The badge shows only when there are marks and the tools
    // are closed.
    tools.deactivate();
    EXPECT_EQ(tools.itemCount(), 1);
    EXPECT_TRUE(p->showsToolsBadge());  // a drawn mark waits while the tools are closed
    EXPECT_FALSE(p->isToolActive());
}

TEST_F(RecordingPill, BackgroundLabelNamesTheEffect) {
    const auto p = pill(true, true);
    EXPECT_EQ(p->backgroundLabelKey(), "effects.none");
    model->setCameraBackground(CameraBackgroundEffect::blur(0.3));
    EXPECT_EQ(p->backgroundLabelKey(), "effects.blur");
    model->setCameraBackground(CameraBackgroundEffect::color("#0F172A"));
    EXPECT_EQ(p->backgroundLabelKey(), "effects.color");
}

TEST(BackgroundPicker, MarksTheEffectInForceAndChoosesItsOwnBlur) {
    std::vector<std::optional<CameraBackgroundEffect>> chosen;
    BackgroundPickerModel picker;
    QObject::connect(&picker, &BackgroundPickerModel::selected, [&](const auto& effect) { chosen.push_back(effect); });
    EXPECT_TRUE(picker.isNoneSelected());
    EXPECT_EQ(picker.selectedSwatch(), -1);

    // setCurrent only marks the effect in force. The single size check further down counts three
    // emissions, one for each choose call, so setCurrent emits nothing.
    picker.setCurrent(CameraBackgroundEffect::blur(0.4));
    EXPECT_TRUE(picker.isBlurSelected());
    // Choosing blur emits the picker's own strength, 0.7, not the 0.4 currently in force.
    picker.chooseBlur();
    picker.setCurrent(CameraBackgroundEffect::color("#f43f5e"));
    EXPECT_EQ(picker.selectedSwatch(), 2);  // letter case does not matter
    EXPECT_FALSE(picker.isNoneSelected());
    picker.chooseColor("#FFFFFF");
    picker.chooseNone();
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0], CameraBackgroundEffect::blur(0.7));
    EXPECT_EQ(chosen[1], CameraBackgroundEffect::color("#FFFFFF"));
    EXPECT_EQ(chosen[2], std::nullopt);
}

// Worked cases. "above": 623 - 250 - 8 gives y 365, and x stays at the bubble's left, 1116.
// "below": 100 + 228 + 8 gives y 336. "pushed in": x is limited to 1440 - 224 - 8 = 1208. "card
// taller": the card goes right of the bubble at 100 + 180 + 8 = 288, with y 300 - 400 - 8.
TEST(BackgroundPickerPlacementTest, TakesTheFirstSideWithRoomAndStaysInsideTheScreen) {
    const QRectF screen(0, 0, 1440, 875);
    const QSizeF card(224, 250);
    struct Case { const char* name; QRectF bubble; QSizeF card; QRectF screen; QPointF origin; };
    const Case cases[] = {
        // The default bubble with its pill at the bottom right: room above.
        {"above", QRectF(1116, 623, 300, 228), card, screen, QPointF(1116, 365)},
        {"below", QRectF(1116, 100, 300, 228), card, screen, QPointF(1116, 336)},
        {"left", QRectF(600, 100, 300, 700), card, screen, QPointF(368, 550)},
        {"right", QRectF(100, 100, 300, 700), card, screen, QPointF(408, 550)},
        {"nowhere: above, limited", QRectF(0, 100, 1440, 700), card, screen, QPointF(8, 8)},
        {"pushed in from the right edge", QRectF(1300, 623, 180, 228), card, screen, QPointF(1208, 365)},
        {"card taller than the screen", QRectF(100, 50, 180, 100), QSizeF(224, 400), QRectF(0, 0, 800, 300),
         QPointF(288, 300 - 400 - 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackgroundPickerPlacement::origin(c.bubble, c.card, c.screen), c.origin);
    }
}

// First call: x is 1200 - 200/2 = 1100, and y is 811 - 300 - 6 = 505. Second call: there is no
// room above, so y is 140 + 6 = 146. x is limited to 1440 - 200 - 8 = 1232.
TEST(BackgroundPickerPlacementTest, ToolsMenuOpensAboveThePillOrBelowWhenThereIsNoRoom) {
    const QRectF screen(0, 0, 1440, 875);
    EXPECT_EQ(BackgroundPickerPlacement::toolsMenuOrigin(1200, 811, 851, QSizeF(200, 300), screen),
              QPointF(1100, 505));
    EXPECT_EQ(BackgroundPickerPlacement::toolsMenuOrigin(1430, 100, 140, QSizeF(200, 300), screen),
              QPointF(1232, 146));  // too tall for the room above; 8 inside the right edge
}

TEST(CameraBubbleLayoutTest, BubblePanelHoldsThePictureOverThePillAtTheBottomRight) {
    const QRectF screen(0, 0, 1440, 875);
    const auto panel = CameraBubbleLayout::bubblePanel(QSizeF(180, 180), 300.0, false, CameraShape::circle, screen, QPointF());
    // The frame is 24 in from the bottom right. Its height is 228 = 180 for the picture + 8 of gap
    // + 40 for the pill. The picture is centred at (300 - 180) / 2 = 60, and the pill starts at
    // 180 + 8 = 188. A circle's radius is half the 180 side.
    EXPECT_EQ(panel.frame, QRectF(1440 - 300 - 24, 875 - 228 - 24, 300, 228));
    EXPECT_EQ(panel.picture, QRectF(60, 0, 180, 180));
    EXPECT_EQ(panel.pill, QRectF(0, 188, 300, 40));
    EXPECT_EQ(panel.pictureCornerRadius, 90);

    // With no panel width and no screen, the frame is the bare picture at the given origin, and
    // there is no pill.
    const auto bare = CameraBubbleLayout::bubblePanel(QSizeF(180, 180), std::nullopt, false, CameraShape::circle,
                                                      std::nullopt, QPointF(5, 6));
    EXPECT_EQ(bare.frame, QRectF(5, 6, 180, 180));  // no screen: stays where it is
    EXPECT_TRUE(bare.pill.isEmpty());

    // The HUD is a 360 by 60 frame, kept 24 in from the screen's bottom right.
    EXPECT_EQ(CameraBubbleLayout::hudFrame(screen, QPointF()), QRectF(1440 - 360 - 24, 875 - 60 - 24, 360, 60));
}

TEST(CameraBubbleLayoutTest, CameraOnlyPictureFitsTheScreenAndIsCentred) {
    const QRectF screen(0, 0, 1440, 875);
    // Only a camera-only take sizes the picture by format and screen. With neither known it falls
    // back to 360 by 640, and a take that is not camera-only keeps the 180 square.
    EXPECT_EQ(CameraBubbleLayout::previewSize(true, CameraCanvasFormat::landscape, screen), QSizeF(640, 360));
    EXPECT_EQ(CameraBubbleLayout::previewSize(true, CameraCanvasFormat::portrait, screen),
              QSizeF(354, 630));
    EXPECT_EQ(CameraBubbleLayout::previewSize(true, std::nullopt, std::nullopt), QSizeF(360, 640));
    EXPECT_EQ(CameraBubbleLayout::previewSize(false, CameraCanvasFormat::landscape, screen), QSizeF(180, 180));

    // A camera-only panel is centred on the screen. Its square picture gets radius 18, while a
    // bubble's square gets radius 0 in the shape table below.
    const auto panel = CameraBubbleLayout::bubblePanel(QSizeF(640, 360), 300.0, true, CameraShape::square, screen, QPointF());
    EXPECT_EQ(panel.frame.center(), screen.center());
    EXPECT_EQ(panel.pictureCornerRadius, 18);
}

// The bubble shows the camera in the shape the take records it in, as the editor will draw it.
TEST(CameraBubbleLayoutTest, ThePictureHasTheShapeTheTakeRecords) {
    const QRectF screen(0, 0, 1440, 875);
    // Radii for a 180 picture in a bubble that is not camera-only; the circle's 90 is half the
    // side.
    const std::pair<CameraShape, double> cases[] = {
        {CameraShape::circle, 90}, {CameraShape::rounded, 36}, {CameraShape::square, 0}};
    for (const auto& [shape, radius] : cases) {
        SCOPED_TRACE(static_cast<int>(shape));
        EXPECT_EQ(CameraBubbleLayout::bubblePanel(QSizeF(180, 180), 300.0, false, shape, screen, QPointF()).pictureCornerRadius,
                  radius);
    }
}

}  // namespace
}  // namespace brivel

namespace brivel {
namespace {

using test::colorNear;

// The pill as drawn (offscreen): its width with and without a health warning, the stop button's
// hover colour, and the tools badge.
class RecordingPillView : public test::QmlFixture, protected testing::RecorderWithFakeSessions {
protected:
    // The take starts before the pill is made, so the pill reads a running take and `handle`
    // exists for the tests.
    void SetUp() override {
        model->startRecording();
        RecordingPillModel::Actions a;
        a.onStop = [] {};
        a.onOpenTools = [] {};
        a.onOpenBackgroundPicker = [] {};
        pill = std::make_unique<RecordingPillModel>(*model, model->recordingTools(), std::move(a));
        // The Loader creates RecordingPill only once `model` is non-null, so the pill is never
        // built without a model.
        load(QStringLiteral("Item { property RecordingPillModel model: null\n"
                            "  Loader { active: parent.model !== null; sourceComponent: RecordingPill { "
                            "objectName: \"pill\"; pill: model } } }"));
        ASSERT_TRUE(root);
        // Setting the model activates the Loader, and settle() lets the pill lay itself out before
        // any test reads it.
        root->setProperty("model", QVariant::fromValue(pill.get()));
        settle();
    }

    std::unique_ptr<RecordingPillModel> pill;
};

TEST_F(RecordingPillView, HealthWarningKeepsTheWidthAndStopDarkensUnderThePointer) {
    QQuickItem* drawn = find("pill");
    const qreal width = drawn->width();
    EXPECT_GT(width, 250);
    EXPECT_TRUE(accessible(find("pillHealth"), "name").isEmpty());

    CaptureHealthSnapshot snapshot;
    CaptureHealthIssue issue;
    issue.id = issue.localizationKey = "capture.track.stale";
    issue.track = CaptureTrack::camera;
    snapshot.issues = {issue};
    // `health` is the handler the recorder gave the fake through setHealthSnapshotHandler. Calling
    // it acts as the session reporting a stale camera track.
    handle->health(snapshot);
    settle();
    // The warning appears without the pill growing or shrinking.
    EXPECT_EQ(drawn->width(), width);
    EXPECT_EQ(accessible(find("pillHealth"), "name"), model->activeCaptureHealthMessage().value_or(QString()));
    EXPECT_FALSE(accessible(find("pillHealth"), "name").isEmpty());

    QQuickItem* stop = find("pillStop");
    // The point (5, 14) lies inside the stop button. It shows the resting colour, then the darker
    // colour while the pointer hovers, then the resting colour again once the pointer leaves.
    EXPECT_TRUE(colorNear(pixelAt(stop, QPointF(5, 14)), QColor(0xF4, 0x3F, 0x5E)));
    moveMouse(stop, QPointF(14, 14));
    settle();
    EXPECT_TRUE(colorNear(pixelAt(stop, QPointF(5, 14)), QColor(0xBE, 0x12, 0x3C)));
    moveMouseAway();
    settle();
    EXPECT_TRUE(colorNear(pixelAt(stop, QPointF(5, 14)), QColor(0xF4, 0x3F, 0x5E)));
}

TEST_F(RecordingPillView, ToolsBadgeShowsDrawnMarksWhileTheToolsAreClosed) {
    EXPECT_FALSE(find("pillToolsBadge")->isVisible());
    RecordingToolsController& tools = model->recordingTools();
    tools.store()->begin(RecordingTool::pen, RecordingToolColor{}, {0.1, 0.1});
    tools.store()->extend({0.2, 0.2});
    tools.store()->finish();
    // The refresh and settle run before the check, so the drawn pill has caught up with the new
    // stroke.
    pill->refreshElapsed();
    settle();
    EXPECT_TRUE(find("pillToolsBadge")->isVisible());
    tools.activate(RecordingTool::pen);
    settle();
    EXPECT_FALSE(find("pillToolsBadge")->isVisible());
    // Once the pen is active, the tools button shows the same colour as the stop button's resting
    // colour at (3, 13).
    EXPECT_TRUE(colorNear(pixelAt(find("pillTools"), QPointF(3, 13)), QColor(0xF4, 0x3F, 0x5E)));
}

}  // namespace
}  // namespace brivel
