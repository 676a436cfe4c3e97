// The camera bubble's controller over fake panels, a manual clock and a counting segmenter: which
// panel shows, how the pill's actions reach the recorder, which frames are admitted, when masks
// are made, the stall watchdog, and the frame renderer's scaling of real frames.

#include "BrivelApp/RecordingControl/BubbleFrameRenderer.h"
#include "BrivelApp/RecordingControl/CameraPreviewWindowController.h"
#include "BrivelApp/RecordingControl/RecorderViewModel.h"

#include "EventLoopWait.h"
#include "MediaEffects/FrameAdapter.h"
#include "RecordingControlFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brivel {
namespace {

// The controller owns this fake through a unique_ptr, so everything it is told goes into a State
// shared with the fixture, which lets tests inspect panels and answer questions afterwards; the
// screen is fixed at 1440 by 875 points at 2x.
class FakeWindows final : public CameraBubbleWindows {
public:
    struct State {
        bool bubbleShown = false;
        bool hudShown = false;
        bool pickerShown = false;
        bool toolsShown = false;
        bool pillGiven = false;
        QRectF bubble;
        QRectF hud;
        QPointF picker;
        // Each confirm is queued with its answer callback and is not answered; a test answers by
        // calling the stored function with true or false.
        std::vector<std::pair<Question, std::function<void(bool)>>> questions;
        // An empty handler means no outside-click watching is in place; tests check this to see
        // that the watching has stopped.
        std::function<void()> outsideClick;
    };
    explicit FakeWindows(std::shared_ptr<State> state) : s(std::move(state)) {}

    std::optional<QRectF> visibleFrame() const override { return QRectF(0, 0, 1440, 875); }
    double devicePixelRatio() const override { return 2; }
    QPointF pointer() const override { return {1200, 860}; }
    // It records whether a pill was given, and reports a 300-point bubble width only when there is
    // a pill; otherwise it returns nullopt.
    std::optional<double> prepareBubble(CameraPreviewWindowController&, RecordingPillModel* pill) override {
        s->pillGiven = pill != nullptr;
        return pill ? std::optional(300.0) : std::nullopt;
    }
    // Only the bubble frame is kept; the other rectangles and the number are ignored.
    void showBubble(const QRectF& frame, const QRectF&, const QRectF&, double) override {
        s->bubble = frame;
        s->bubbleShown = true;
    }
    void hideBubble() override { s->bubbleShown = false; }
    QRectF bubbleFrame() const override { return s->bubble; }
    void raisePanel(bool) override {}
    void prepareHUD(RecordingPillModel&) override {}
    void showHUD(const QRectF& frame) override {
        s->hud = frame;
        s->hudShown = true;
    }
    void hideHUD() override { s->hudShown = false; }
    QRectF hudFrame() const override { return s->hud; }
    // The picker's 250 height is what places it at 623 − 8 − 250 in the tools test.
    QSizeF prepareBackgroundPicker(BackgroundPickerModel&) override { return {224, 250}; }
    void showBackgroundPicker(QPointF origin) override {
        s->picker = origin;
        s->pickerShown = true;
    }
    void hideBackgroundPicker() override { s->pickerShown = false; }
    QSizeF prepareToolsMenu(CameraPreviewWindowController&) override { return {200, 300}; }
    void showToolsMenu(QPointF) override { s->toolsShown = true; }
    void hideToolsMenu() override { s->toolsShown = false; }
    bool isToolsMenuVisible() const override { return s->toolsShown; }
    void setOutsideClickHandler(std::function<void()> handler) override { s->outsideClick = std::move(handler); }
    void confirm(Question q, std::function<void(bool)> answer) override { s->questions.emplace_back(q, std::move(answer)); }

private:
    std::shared_ptr<State> s;
};

// A mask that lets the person (the whole picture) through; counts its calls from the mask worker.
class CountingSegmentation final : public PersonSegmentation {
public:
    explicit CountingSegmentation(std::shared_ptr<std::atomic<int>> calls) : calls(std::move(calls)) {}
    // The mask may be called from the mask worker, so the shared counter is atomic; a fully white
    // mask of the frame's size keeps the whole picture as the person.
    std::optional<QImage> mask(const QImage& frame) override {
        ++*calls;
        QImage m(frame.size(), QImage::Format_Grayscale8);
        m.fill(255);
        return m;
    }
    std::shared_ptr<std::atomic<int>> calls;
};

// Wraps a single-colour premultiplied ARGB image as a shared video frame, so tests can check pixel
// colours after compositing.
SharedVideoFrame solidFrame(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return shareVideoFrame(FrameAdapter::frame(image));
}

// The recorder fixture supplies the model, the current fake session handle and the prepareHandle
// hook used below.
class CameraBubble : public ::testing::Test, protected testing::RecorderWithFakeSessions {
protected:
    void SetUp() override {
        // The editorRequested connection is made before the controller exists, so every editor
        // request during a test lands in opened.
        QObject::connect(model.get(), &RecorderViewModel::editorRequested,
                         [this](const QString& p) { opened.push_back(p.toStdString()); });
        make();
    }

    void make(bool withViewModel = true) {
        CameraPreviewWindowController::Collaborators c;
        c.windows = std::make_unique<FakeWindows>(panels);
        // The lambda reads the member through this, so a test moves the controller's time simply
        // by adding to clock.
        c.now = [this] { return clock; };
        // Every segmenter made by the controller shares one counter, so the count keeps going
        // across effect changes that create a new segmenter.
        c.makeSegmentation = [calls = segmentations] {
            return std::unique_ptr<PersonSegmentation>(std::make_unique<CountingSegmentation>(calls));
        };
        // With the watchdog timer off, stall and stuck-frame checks run only when a test calls
        // watchdogTick.
        c.runWatchdogTimer = false;
        controller = std::make_unique<CameraPreviewWindowController>(std::move(c));
        // Passing false leaves the controller without a recorder, which the no-recorder test
        // relies on.
        if (withViewModel) controller->setViewModel(model.get());
    }

    // Hands one frame in at the clock's time and lets its compositing (and any mask) finish.
    void feed(QColor color = Qt::red) {
        controller->updateFrame(solidFrame(QSize(640, 480), color));
        // The wait ends only when compositing and any mask have both finished, so the next frame
        // is not dropped for being busy.
        ASSERT_TRUE(waitFor([&] {
            const auto c = controller->counters();
            return !c.isProcessingFrame && !c.isMaskRecomputing;
        }));
    }

    std::vector<std::filesystem::path> opened;
    std::shared_ptr<FakeWindows::State> panels = std::make_shared<FakeWindows::State>();
    std::shared_ptr<std::atomic<int>> segmentations = std::make_shared<std::atomic<int>>(0);
    // The clock starts at 100 seconds and only moves when a test adds to it.
    double clock = 100;
    std::unique_ptr<CameraPreviewWindowController> controller;
};

TEST_F(CameraBubble, TakeWithCameraShowsTheBubbleAndNoPillPanel) {
    controller->show(nullptr);
    controller->presentHUD(true);
    EXPECT_TRUE(panels->bubbleShown);
    EXPECT_TRUE(panels->pillGiven);
    // The bubble is 300 by 228 and sits 24 points in from the bottom-right of the visible frame,
    // at (1116, 623).
    EXPECT_EQ(panels->bubble, QRectF(1440 - 300 - 24, 875 - 228 - 24, 300, 228));
    EXPECT_FALSE(panels->hudShown);
    // 360 pixels is the short side that frames are scaled to; a 640 by 480 frame becomes 480 by
    // 360 in the scaling test.
    EXPECT_EQ(controller->bubblePixelSize(), 360);

    controller->hide();
    EXPECT_FALSE(panels->bubbleShown);
    // With the bubble hidden, presentHUD(true) shows the 360 by 60 HUD at (1056, 791), 24 points
    // in from the same corner.
    controller->presentHUD(true);  // a take without camera
    EXPECT_TRUE(panels->hudShown);
    EXPECT_EQ(panels->hud, QRectF(1440 - 360 - 24, 875 - 60 - 24, 360, 60));
    EXPECT_FALSE(controller->hudPill()->showsBackgroundButton());
    controller->presentHUD(false);
    EXPECT_FALSE(panels->hudShown);
}

TEST_F(CameraBubble, WithoutRecorderTheBubbleHasNoPillAndActionsDoNothing) {
    // Rebuilding without a view model means prepareBubble receives no pill and presentHUD never
    // shows the HUD.
    make(false);
    controller->show(nullptr);
    EXPECT_TRUE(panels->bubbleShown);
    EXPECT_FALSE(panels->pillGiven);
    controller->presentHUD(false);
    controller->presentHUD(true);
    EXPECT_FALSE(panels->hudShown);
    controller->performStop();
    controller->performCancelWithConfirm();
    // With no recorder, stop does nothing, but cancel still asks for confirmation; answering yes
    // then has no recorder to act on.
    ASSERT_EQ(panels->questions.size(), 1u);  // it still asks
    panels->questions[0].second(true);
}

TEST_F(CameraBubble, PillActionsReachTheRecorder) {
    model->startRecording();
    controller->show(nullptr);
    RecordingPillModel& pill = *controller->bubblePill();

    pill.cancel();
    ASSERT_EQ(panels->questions.size(), 1u);
    EXPECT_EQ(panels->questions[0].first, CameraBubbleWindows::Question::deleteTake);
    // Answering no to deleteTake leaves the take recording.
    panels->questions[0].second(false);
    EXPECT_TRUE(model->isRecording());  // kept

    pill.restart();
    ASSERT_EQ(panels->questions.size(), 2u);
    EXPECT_EQ(panels->questions[1].first, CameraBubbleWindows::Question::restartTake);
    panels->questions[1].second(true);
    EXPECT_TRUE(model->isRecording());
    // A confirmed restart makes a new handle, so handle's calls hold only that take's "start".
    EXPECT_EQ(handle->calls, (std::vector<std::string>{"start"}));  // a new handle for the new take

    pill.stop();
    EXPECT_TRUE(model->isIdle());
    // Stop needs no confirmation: it goes idle at once and asks the editor to open the take.
    ASSERT_EQ(opened.size(), 1u);  // stop opens the editor on the take

    model->startRecording();
    pill.cancel();
    panels->questions.back().second(true);
    EXPECT_TRUE(model->isIdle());
    // The confirmed cancel reaches the second take's handle as "cancel" and opens no editor.
    EXPECT_EQ(handle->calls, (std::vector<std::string>{"start", "cancel"}));
    EXPECT_EQ(opened.size(), 1u);  // a deleted take opens nothing
}

TEST_F(CameraBubble, ToolsMenuClosesThePickerAndTogglesWithItsButton) {
    model->startRecording();
    controller->show(nullptr);
    controller->bubblePill()->openBackgroundPicker();
    EXPECT_TRUE(panels->pickerShown);
    // The picker's origin lines up with the bubble's left edge at 1116 and sits 8 points above its
    // top: 623 − 8 − 250 = 365.
    EXPECT_EQ(panels->picker, QPointF(1116, 623 - 8 - 250));
    controller->bubblePill()->openTools();
    EXPECT_TRUE(panels->toolsShown);
    EXPECT_FALSE(panels->pickerShown);
    // A second openTools closes the menu instead of opening it again.
    controller->bubblePill()->openTools();
    EXPECT_FALSE(panels->toolsShown);

    // A click elsewhere closes whichever is open, and the watching stops.
    controller->bubblePill()->openBackgroundPicker();
    ASSERT_TRUE(panels->outsideClick);
    // The handler clears panels->outsideClick while it runs, so it is copied into a temporary
    // first; calling the stored function directly would destroy it in the middle of the call.
    std::function<void()>(panels->outsideClick)();
    EXPECT_FALSE(panels->pickerShown);
    EXPECT_FALSE(panels->outsideClick);
    controller->bubblePill()->openTools();
    ASSERT_TRUE(panels->outsideClick);
    std::function<void()>(panels->outsideClick)();
    EXPECT_FALSE(panels->toolsShown);
    EXPECT_FALSE(panels->outsideClick);

    // Selecting the active tool a second time clears it back to no tool.
    controller->selectTool(static_cast<int>(RecordingTool::arrow));
    EXPECT_EQ(model->recordingTools().activeTool(), RecordingTool::arrow);
    controller->selectTool(static_cast<int>(RecordingTool::arrow));
    EXPECT_EQ(model->recordingTools().activeTool(), std::nullopt);
}

TEST_F(CameraBubble, AdmitsAtMostThirtyFramesASecondAndNoneWhileHidden) {
    controller->updateFrame(solidFrame(QSize(64, 48), Qt::red));
    // A hidden bubble ignores frames entirely, so even the delivered counter stays at 0.
    EXPECT_EQ(controller->counters().perfFramesDelivered, 0);  // hidden: not even counted

    controller->show(nullptr);
    struct Case { double interval; int frames; int admitted; };
    // 20 ms apart: every second frame is dropped. 60 a second: never more than 30 shown.
    for (const Case c : {Case{0.020, 50, 25}, Case{1.0 / 60, 60, 30}}) {
        SCOPED_TRACE(c.interval);
        const auto before = controller->counters();
        const int shownBefore = controller->totalFramesDisplayed();
        for (int i = 0; i < c.frames; ++i) {
            feed();
            clock += c.interval;
        }
        // The extra second keeps the second case from starting inside the first case's rate
        // window.
        clock += 1;
        EXPECT_EQ(controller->counters().perfFramesDelivered - before.perfFramesDelivered, c.frames);
        EXPECT_LE(controller->counters().frameIndex - before.frameIndex, c.admitted);
        EXPECT_GE(controller->counters().frameIndex - before.frameIndex, c.admitted * 2 / 3);
        // Every admitted frame must reach the display, with none lost after admission.
        EXPECT_EQ(controller->totalFramesDisplayed() - shownBefore, controller->counters().frameIndex - before.frameIndex);
    }
    // A frame arriving while the last one is still compositing is dropped, not queued.
    controller->updateFrame(solidFrame(QSize(640, 480), Qt::red));
    const auto admitted = controller->counters().frameIndex;
    clock += 1;
    controller->updateFrame(solidFrame(QSize(640, 480), Qt::red));
    EXPECT_EQ(controller->counters().frameIndex, admitted);
    // Waiting for compositing to finish keeps the test from ending while a frame is still in
    // flight.
    ASSERT_TRUE(waitFor([&] { return !controller->counters().isProcessingFrame; }));
}

TEST_F(CameraBubble, TheTakesCameraShowsTheBubbleAndItsFramesComeFromTheCaptureThread) {
    controller->connectRecorder(*model);
    // Holding the start keeps the take preparing, so the camera preview arrives before recording
    // begins and must already show the bubble.
    prepareHandle = [](testing::FakeSessionHandle& h) { h.holdStart = true; };
    model->startRecording();
    const std::shared_ptr<testing::FakeSessionHandle> take = handle;
    take->camera.previewPresenter(std::make_shared<CameraCaptureSession>());  // up before the start settles
    EXPECT_TRUE(controller->isBubbleVisible());
    take->releaseStart();
    ASSERT_TRUE(model->isRecording());
    EXPECT_FALSE(panels->hudShown) << "the bubble carries the pill";
    // The frame sink is called from another thread, as the capture thread would call it, and
    // hasFrame is polled until the frame arrives.
    std::thread capture([&] { take->camera.frameSink(solidFrame(QSize(64, 48), Qt::blue)); });
    capture.join();
    ASSERT_TRUE(waitFor([&] { return controller->hasFrame(); }));

    model->stopRecording();
    EXPECT_FALSE(controller->isBubbleVisible());
    take->camera.previewPresenter(std::make_shared<CameraCaptureSession>());
    EXPECT_FALSE(controller->isBubbleVisible()) << "no take prepares or records: a late camera shows no bubble";
}

TEST_F(CameraBubble, FramesAreScaledToTheBubblesPixelSize) {
    controller->show(nullptr);
    feed(Qt::green);
    ASSERT_TRUE(controller->hasFrame());
    // 640 by 480 keeps its 4:3 shape with its short side at 360: 480 by 360.
    EXPECT_EQ(controller->frame().size(), QSize(480, 360));  // short side 180 points at 2x
    EXPECT_EQ(controller->frame().pixelColor(10, 10), QColor(Qt::green));
    EXPECT_EQ(*segmentations, 0);  // no effect: no segmentation
}

TEST_F(CameraBubble, MasksAreMadeOnTheFirstFrameThenEveryFourth) {
    model->setCameraBackground(CameraBackgroundEffect::color("#0000FF"));
    controller->show(nullptr);
    // Nine frames at 50 ms is 20 a second, under the 30 cap, so every frame is admitted and
    // counted by frameIndex.
    for (int i = 0; i < 9; ++i) {
        feed();
        clock += 0.05;
    }
    // Frames 1 (no mask yet), 4 and 8.
    EXPECT_EQ(*segmentations, 3);
    EXPECT_TRUE(controller->counters().hasMask);
    // The mask lets the whole person through: the camera stays red over the blue background.
    EXPECT_EQ(controller->frame().pixelColor(5, 5), QColor(Qt::red));

    // Choosing the colour in force leaves the pipeline alone but still reaches the recorder.
    controller->applyBackgroundSelection(CameraBackgroundEffect::color("#0000FF"));
    EXPECT_EQ(controller->counters().frameIndex, 9);
    EXPECT_TRUE(controller->counters().hasMask);

    // A new effect starts over without a mask; the recorder's take hears of it.
    controller->applyBackgroundSelection(CameraBackgroundEffect::blur(0.7));
    EXPECT_EQ(model->cameraBackground(), CameraBackgroundEffect::blur(0.7));
    // A different effect resets frameIndex to 0 and drops the mask, so the next frame counts as a
    // first frame and makes a mask at once, bringing the count to 4.
    EXPECT_EQ(controller->counters().frameIndex, 0);
    EXPECT_FALSE(controller->counters().hasMask);
    feed();
    EXPECT_EQ(*segmentations, 4);
}

TEST_F(CameraBubble, StalledCameraDimsThePictureUntilFramesReturn) {
    controller->show(nullptr);
    // Before any frame has arrived, even 10 quiet seconds do not raise the stall indicator.
    clock += 10;
    controller->watchdogTick();
    EXPECT_FALSE(controller->isStallIndicatorShowing());  // quiet until the first frame

    feed();
    clock += 1.9;
    controller->watchdogTick();
    EXPECT_FALSE(controller->isStallIndicatorShowing());
    // A stall shows somewhere between 1.9 and 2.5 seconds without a frame, and the picture dims to
    // 0.6.
    clock += 0.6;
    controller->watchdogTick();
    EXPECT_TRUE(controller->isStallIndicatorShowing());
    EXPECT_DOUBLE_EQ(controller->pictureOpacity(), 0.6);

    feed();
    // A single new frame clears the indicator and restores full opacity on the next tick.
    controller->watchdogTick();
    EXPECT_FALSE(controller->isStallIndicatorShowing());
    EXPECT_DOUBLE_EQ(controller->pictureOpacity(), 1.0);
}

TEST_F(CameraBubble, StuckCompositingIsFreedAfterOneAndAHalfSeconds) {
    controller->show(nullptr);
    // This frame is not waited for, so its compositing is still in progress when the checks below
    // run.
    controller->updateFrame(solidFrame(QSize(640, 480), Qt::red));
    ASSERT_TRUE(controller->counters().isProcessingFrame);  // its completion has not been delivered
    clock += 1.4;
    controller->watchdogTick();
    EXPECT_TRUE(controller->counters().isProcessingFrame);
    clock += 0.2;
    // The busy flag is freed after 1.6 seconds but not after 1.4, so the limit lies between them.
    controller->watchdogTick();
    EXPECT_FALSE(controller->counters().isProcessingFrame);
    controller->updateFrame(solidFrame(QSize(640, 480), Qt::red));
    EXPECT_EQ(controller->counters().frameIndex, 2);  // admitted again
    // Both frames are eventually displayed: the freed first frame still completes.
    ASSERT_TRUE(waitFor([&] { return controller->totalFramesDisplayed() == 2; }));
}

TEST_F(CameraBubble, PerformanceWindowClosesEverySixtyFrames) {
    controller->show(nullptr);
    // At 50 ms apart, all 61 frames are admitted; the window closes at 60, so only the 61st frame
    // is counted in the new window.
    for (int i = 0; i < 61; ++i) {
        feed();
        clock += 0.05;
    }
    EXPECT_EQ(controller->counters().perfFrameCount, 1);
}

TEST(CameraBubbleLog, DescribesTheEffect) {
    // describe prints "nil" for no effect, blur with its amount, and color with the hex string as
    // given.
    EXPECT_EQ(CameraPreviewWindowController::describe(std::nullopt), "nil");
    EXPECT_EQ(CameraPreviewWindowController::describe(CameraBackgroundEffect::blur(0.7)), "blur(0.7)");
    EXPECT_EQ(CameraPreviewWindowController::describe(CameraBackgroundEffect::color("#F43F5E")), "color(#F43F5E)");
}

TEST(BubbleFrameRendererTest, ScalesTheShortSideAndKeepsSmallFramesAsTheyAre) {
    BubbleFrameRenderer renderer;
    QImage picture(1280, 720, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(200, 40, 10));
    const auto big = renderer.downscale(*FrameAdapter::frame(picture), 360);
    ASSERT_TRUE(big);
    // 1280 by 720 has a short side of 720, so scaling it to 360 halves both sides to 640 by 360.
    EXPECT_EQ(big->size(), QSize(640, 360));
    EXPECT_EQ(big->pixelColor(320, 180), QColor(200, 40, 10));

    QImage small(300, 200, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::blue);
    // A frame whose short side (200) is already below 360 is returned at its own size, not
    // enlarged.
    const auto same = renderer.downscale(*FrameAdapter::frame(small), 360);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->size(), QSize(300, 200));

    // A target of 0 gives no image.
    EXPECT_FALSE(renderer.downscale(*FrameAdapter::frame(small), 0));
    // Height 3 scaled to 1 scales width 1001 by one third, 333.67, which comes out as 334.
    EXPECT_EQ(BubbleFrameRenderer::scaledSize(1001, 3, 1), QSize(334, 1));
}

}  // namespace
}  // namespace brivel
