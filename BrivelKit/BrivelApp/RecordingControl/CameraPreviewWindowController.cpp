/*
 * Drives the floating camera bubble and the pill-only HUD of a running take, and turns camera
 * frames into the bubble's picture. The recorder's signals call show(), hide(), presentHUD() and
 * updateFrame(). Sizes and positions come from CameraBubbleLayout and BackgroundPickerPlacement
 * and are handed to the CameraBubbleWindows object, which shows the windows. A frame goes from the
 * main thread to the compositor queue, sometimes on to the mask queue, and back through
 * GuiThread::post; each step is guarded by a QPointer to the controller. A generation number
 * bumped by resetFrameState() lets late masks be dropped, and a 500 ms watchdog looks for stalls
 * and a stuck busy flag.
 */
#include "CameraPreviewWindowController.h"

#include "BackgroundPickerPlacement.h"
#include "BubbleFrameRenderer.h"
#include "CameraBubbleLayout.h"
#include "RecorderViewModel.h"

#include "BrivelApp/AppCore/GuiThread.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolsController.h"
#include "Foundation/FileLog.h"
#include "Foundation/NumberFormat.h"
#include "RenderEngine/CameraEffectCompositor.h"
#include "BrivelApp/AppCore/Wired.h"

#include <QElapsedTimer>

#include <chrono>
#include <cstdio>

namespace brivel {

// runWatchdogTimer is a plain bool with a default, so only the windows, the clock and the
// segmentation factory can be reported as missing.
std::vector<const char*> CameraPreviewWindowController::Collaborators::unset() const {
    return unsetFields({{"windows", windows != nullptr}, {"now", bool(now)}, {"makeSegmentation", bool(makeSegmentation)}});
}

namespace {

// The windows are asked for before anything else is made of the controller.
std::unique_ptr<CameraBubbleWindows> wiredWindows(CameraPreviewWindowController::Collaborators& c) {
    // windows is the first data member declared, so this check runs before any other member is
    // built from the collaborators.
    requireWired("CameraPreviewWindowController", c.unset());
    return std::move(c.windows);
}

}  // namespace

// Members are built in their declaration order, not in the order listed here. segmentation starts
// as an empty shared slot that the mask worker fills on first use.
CameraPreviewWindowController::CameraPreviewWindowController(Collaborators c, QObject* parent)
    : QObject(parent),
      windows(wiredWindows(c)),
      now(std::move(c.now)),
      runWatchdogTimer(c.runWatchdogTimer),
      renderer(std::make_shared<BubbleFrameRenderer>()),
      segmentation(std::make_shared<std::unique_ptr<PersonSegmentation>>()),
      makeSegmentation(std::move(c.makeSegmentation)) {
    // The interval is set here, but the timer only starts in startStallWatchdog(), and only when
    // runWatchdogTimer is true.
    stallWatchdogTimer.setInterval(500);
    connect(&stallWatchdogTimer, &QTimer::timeout, this, &CameraPreviewWindowController::watchdogTick);
}

CameraPreviewWindowController::~CameraPreviewWindowController() = default;

// No effect gives "nil", a blur effect gives its intensity in shortest form, and any other effect
// is written as a colour hex.
std::string CameraPreviewWindowController::describe(const Effect& effect) {
    if (!effect) return "nil";
    if (const auto* blur = effect->asBlur()) return "blur(" + NumberFormat::shortest(blur->intensity) + ")";
    return "color(" + effect->asColor()->hex + ")";
}

// MARK: wiring

void CameraPreviewWindowController::connectRecorder(RecorderViewModel& model) {
    // Qt does not merge repeated connections, so calling this twice would deliver each signal
    // twice. The controller is the context object, so the lambda is disconnected when the
    // controller is destroyed.
    setViewModel(&model);
    connect(&model, &RecorderViewModel::cameraBubbleRequested, this, [this](bool shown) {
        // The session argument is ignored by show(), so a null pointer is enough here.
        if (shown)
            show(nullptr);
        else
            hide();
    });
    connect(&model, &RecorderViewModel::recordingHUDRequested, this, &CameraPreviewWindowController::presentHUD);
    connect(&model, &RecorderViewModel::cameraFrameArrived, this, &CameraPreviewWindowController::updateFrame);
}

// The bubble takes precedence over the HUD; with neither visible, nothing is raised.
void CameraPreviewWindowController::bringPanelForward() {
    if (bubbleVisible)
        windows->raisePanel(true);
    else if (hudVisible)
        windows->raisePanel(false);
}

// MARK: the panels

RecordingPillModel::Actions CameraPreviewWindowController::pillActions(bool withBackgroundPicker) {
    // The actions can outlive the controller; through the QPointer a button pressed after it is
    // gone does nothing.
    QPointer<CameraPreviewWindowController> self(this);
    RecordingPillModel::Actions a;
    a.onStop = [self] { if (self) self->performStop(); };
    a.onCancel = [self] { if (self) self->performCancelWithConfirm(); };
    a.onRestart = [self] { if (self) self->performRestartWithConfirm(); };
    a.onOpenTools = [self] { if (self) self->performToggleToolsMenu(); };
    // Only the bubble's pill gets the background-picker button; the HUD pill is built with false.
    if (withBackgroundPicker) a.onOpenBackgroundPicker = [self] { if (self) self->toggleBackgroundPicker(); };
    return a;
}

void CameraPreviewWindowController::ensureToolsMenuModel() {
    // The menu model is made once and needs a recorder. layoutChanged lets QML re-read the
    // toolsMenu property, which was null until now.
    if (toolsMenuModel || !viewModel) return;
    toolsMenuModel = new RecordingToolsMenuModel(viewModel->recordingTools(), this);
    connect(toolsMenuModel, &RecordingToolsMenuModel::toolSelected, this,
            [this](RecordingTool tool) { selectTool(static_cast<int>(tool)); });
    connect(toolsMenuModel, &RecordingToolsMenuModel::dismissRequested, this,
            &CameraPreviewWindowController::hideToolsMenu);
    emit layoutChanged();
}

void CameraPreviewWindowController::ensurePillHostingView() {
    // The bubble pill is made once and needs a recorder. Tool changes re-emit toolsChanged, so
    // activeToolIndex and privateElementCount refresh.
    if (bubblePillModel || !viewModel) return;
    bubblePillModel = new RecordingPillModel(*viewModel, viewModel->recordingTools(), pillActions(true), this);
    connect(&viewModel->recordingTools(), &RecordingToolsController::changed, this,
            &CameraPreviewWindowController::toolsChanged);
    emit layoutChanged();
}

void CameraPreviewWindowController::layoutPanel() {
    // bubblePrepared records that the bubble window now exists; hide() and the background picker
    // rely on it.
    const std::optional<double> pillWidth = windows->prepareBubble(*this, bubblePillModel);
    bubblePrepared = true;
    // Without a recorder the bubble falls back to a circle.
    const CameraShape shape = viewModel ? viewModel->currentRecordingConfiguration().cameraShape : CameraShape::circle;
    const auto panel = CameraBubbleLayout::bubblePanel(preview, pillWidth, cameraOnlyCanvas, shape,
                                                       windows->visibleFrame(), windows->bubbleFrame().topLeft());
    windows->showBubble(panel.frame, panel.picture, panel.pill, panel.pictureCornerRadius);
}

// The steps run in order: reset the pipeline, clear the old picture, make the pill, then lay out.
// Laying out needs the pill, and the stall timer must not count time from an earlier showing.
void CameraPreviewWindowController::show(const std::shared_ptr<CameraCaptureSession>&) {
    bubbleVisible = true;
    cameraOnlyCanvas = viewModel && viewModel->recordingMode() == RecordingMode::cameraOnly;
    preview = CameraBubbleLayout::previewSize(
        cameraOnlyCanvas, viewModel ? std::optional(viewModel->cameraCanvasFormat()) : std::nullopt,
        windows->visibleFrame());
    currentEffect = viewModel ? viewModel->cameraBackground() : std::nullopt;
    resetFrameState();
    displayed = QImage();
    emit frameChanged();
    // For example, a device pixel ratio of 2 and a 180×180 preview give frames scaled to a short
    // side of 360 pixels.
    pixelSize = windows->devicePixelRatio() * std::min(preview.width(), preview.height());
    FileLog::log("CameraPreviewWindowController.show: effect=" + describe(currentEffect));
    ensurePillHostingView();
    emit layoutChanged();
    layoutPanel();
    lastFrameActivityAt.reset();
    setStallIndicatorVisible(false);
    startStallWatchdog();
}

// The frame state is left as it is here; the next show() resets it.
void CameraPreviewWindowController::hide() {
    bubbleVisible = false;
    // The bubble window is hidden only if it was ever prepared.
    if (bubblePrepared) windows->hideBubble();
    stopStallWatchdog();
    // Closing the picker and the tools menu also drops the outside-click handler once both are
    // closed.
    closeBackgroundPicker();
    hideToolsMenu();
}

// Hiding also closes the tools menu but not the background picker, which only the bubble's pill
// opens.
void CameraPreviewWindowController::presentHUD(bool present) {
    if (!present) {
        if (hudVisible) windows->hideHUD();
        hudVisible = false;
        hideToolsMenu();
        return;
    }
    // The HUD is not shown while the bubble is up, nor without a recorder.
    if (bubbleVisible || !viewModel) return;
    // The HUD pill is made and handed to the windows only once; later calls only show it again.
    if (!hudPillModel) {
        hudPillModel = new RecordingPillModel(*viewModel, viewModel->recordingTools(), pillActions(false), this);
        connect(&viewModel->recordingTools(), &RecordingToolsController::changed, this,
                &CameraPreviewWindowController::toolsChanged);
        windows->prepareHUD(*hudPillModel);
    }
    windows->showHUD(CameraBubbleLayout::hudFrame(windows->visibleFrame(), windows->hudFrame().topLeft()));
    hudVisible = true;
}

// MARK: actions

void CameraPreviewWindowController::performStop() {
    // Stop needs no confirmation, unlike cancel and restart.
    if (viewModel) viewModel->stopAndOpenEditor();
}

// The answer may arrive after the controller or the recorder is gone. Both are checked when the
// answer comes, not when the question is asked.
void CameraPreviewWindowController::performCancelWithConfirm() {
    QPointer<CameraPreviewWindowController> self(this);
    windows->confirm(CameraBubbleWindows::Question::deleteTake, [self](bool confirmed) {
        if (confirmed && self && self->viewModel) self->viewModel->cancelAndShowLauncher();
    });
}

void CameraPreviewWindowController::performRestartWithConfirm() {
    QPointer<CameraPreviewWindowController> self(this);
    windows->confirm(CameraBubbleWindows::Question::restartTake, [self](bool confirmed) {
        if (confirmed && self && self->viewModel) self->viewModel->restartRecording();
    });
}

void CameraPreviewWindowController::closeBackgroundPicker() {
    // Does nothing when the picker is closed. The flag is cleared before the watch update, so the
    // handler goes away if the tools menu is closed too.
    if (!pickerVisible) return;
    windows->hideBackgroundPicker();
    pickerVisible = false;
    updateOutsideClickWatch();
}

// The handler is replaced on every call. An outside click closes both popups, whichever was open.
void CameraPreviewWindowController::updateOutsideClickWatch() {
    if (!pickerVisible && !windows->isToolsMenuVisible()) {
        windows->setOutsideClickHandler(nullptr);
        return;
    }
    QPointer<CameraPreviewWindowController> self(this);
    windows->setOutsideClickHandler([self] {
        if (!self) return;
        self->closeBackgroundPicker();
        self->hideToolsMenu();
    });
}

void CameraPreviewWindowController::toggleBackgroundPicker() {
    if (pickerVisible) {
        closeBackgroundPicker();
        return;
    }
    // The picker is placed against the bubble window, so nothing opens until the bubble has been
    // prepared.
    if (!bubblePrepared) return;
    if (!picker) {
        picker = new BackgroundPickerModel(this);
        connect(picker, &BackgroundPickerModel::selected, this, &CameraPreviewWindowController::applyBackgroundSelection);
    }
    // The model is made once, but it is given the current effect on every opening.
    picker->setCurrent(currentEffect);
    const QSizeF size = windows->prepareBackgroundPicker(*picker);
    const QRectF bubble = windows->bubbleFrame();
    const std::optional<QRectF> screen = windows->visibleFrame();
    // Without a known visible screen area, the picker opens at the bubble's top-left corner.
    windows->showBackgroundPicker(screen ? BackgroundPickerPlacement::origin(bubble, size, *screen) : bubble.topLeft());
    pickerVisible = true;
    updateOutsideClickWatch();
}

// A hidden bubble or an unchanged effect changes nothing. Otherwise the reset throws away the old
// mask and makes masks still in progress stale.
void CameraPreviewWindowController::setEffect(const Effect& effect) {
    if (!bubbleVisible || effect == currentEffect) return;
    currentEffect = effect;
    resetFrameState();
}

void CameraPreviewWindowController::applyBackgroundSelection(Effect effect) {
    FileLog::log("CameraPreviewWindowController.applyBackgroundSelection: " + describe(currentEffect) + " -> " +
                 describe(effect));
    // The choice still goes to the recorder when setEffect() ignored it. The picker then shows
    // currentEffect, which may be the earlier effect.
    setEffect(effect);
    if (viewModel) viewModel->setCameraBackground(effect);
    if (picker) picker->setCurrent(currentEffect);
}

void CameraPreviewWindowController::performToggleToolsMenu() {
    if (windows->isToolsMenuVisible()) {
        hideToolsMenu();
        return;
    }
    if (!viewModel) return;
    const bool onBubble = bubbleVisible;
    if (!onBubble && !hudVisible) return;
    // Only one popup is open at a time: the picker closes before the menu opens.
    closeBackgroundPicker();
    ensureToolsMenuModel();
    // A new menu each time: it counts the elements picked at this moment.
    toolsMenuModel->open(viewModel->privateElementCount());
    const QSizeF size = windows->prepareToolsMenu(*this);
    const QRectF anchor = onBubble ? windows->bubbleFrame() : windows->hudFrame();
    // On the bubble the pill lies at the bottom of the frame; on the HUD it is centred vertically.
    // With a bubble frame whose bottom is at 600, the pill spans from 600 minus pillHeight up to
    // 600.
    const double pillTop = onBubble ? anchor.bottom() - CameraBubbleLayout::pillHeight
                                    : anchor.center().y() - CameraBubbleLayout::pillHeight / 2;
    // When the visible screen area is unknown, the anchor panel itself serves as the bounds.
    const QRectF screen = windows->visibleFrame().value_or(anchor);
    windows->showToolsMenu(BackgroundPickerPlacement::toolsMenuOrigin(
        windows->pointer().x(), pillTop, pillTop + CameraBubbleLayout::pillHeight, size, screen));
    updateOutsideClickWatch();
    // Reopening the menu changes privateElementCount, so QML is told to re-read it.
    emit toolsChanged();
}

void CameraPreviewWindowController::hideToolsMenu() {
    // Does nothing when the menu is already hidden, so it is cheap to call from hide(),
    // presentHUD() and the tool rows.
    if (!windows->isToolsMenuVisible()) return;
    windows->hideToolsMenu();
    updateOutsideClickWatch();
}

int CameraPreviewWindowController::activeToolIndex() const {
    // Gives -1 with no recorder or no active tool; otherwise the tool's enum value.
    if (!viewModel || !viewModel->recordingTools().activeTool()) return -1;
    return static_cast<int>(*viewModel->recordingTools().activeTool());
}

int CameraPreviewWindowController::privateElementCount() const {
    return viewModel ? viewModel->privateElementCount() : 0;
}

void CameraPreviewWindowController::selectTool(int index) {
    // The menu closes even when the index is rejected.
    hideToolsMenu();
    // Indexes below 0 or past the end of allRecordingTools are ignored. Picking the tool that is
    // already on turns it off.
    if (!viewModel || index < 0 || index >= static_cast<int>(allRecordingTools.size())) return;
    RecordingToolsController& tools = viewModel->recordingTools();
    const RecordingTool tool = allRecordingTools[static_cast<std::size_t>(index)];
    if (tools.activeTool() == tool)
        tools.deactivate();
    else
        tools.activate(tool);
}

void CameraPreviewWindowController::pickElements() {
    // The menu closes before the element picker starts.
    hideToolsMenu();
    if (viewModel) viewModel->choosePrivacyElements();
}

// MARK: frames

void CameraPreviewWindowController::resetFrameState() {
    // Bumping the generation makes masks already in progress stale. finishFrame() does not check
    // the generation, so a composite still in progress is still displayed.
    lastMask.reset();
    frameIndex = 0;
    // Clearing the busy flag lets the next frame in at once; the compositor queue is serial, so
    // jobs still run one after another.
    isProcessingFrame = false;
    isMaskRecomputing = false;
    hasLoggedFirstEffectFrame = false;
    ++frameGeneration;
}

CameraPreviewWindowController::Counters CameraPreviewWindowController::counters() const {
    return {frameIndex,       perfFrameCount,     perfFramesDelivered, perfFramesDisplayed, perfMaskRecomputeCount,
            isProcessingFrame, isMaskRecomputing, lastMask.has_value()};
}

// Frames for a hidden bubble and empty frames are ignored.
void CameraPreviewWindowController::updateFrame(const SharedVideoFrame& frame) {
    if (!bubbleVisible || !frame) return;
    const double t = now();
    // Activity and the delivered count are updated before the throttle, so frames that are dropped
    // still count against a stall.
    lastFrameActivityAt = t;
    ++perfFramesDelivered;
    // Frames are spaced at least 1/30 s apart. For example, after a frame admitted at t=1.000, one
    // at 1.020 is dropped and one at 1.040 is admitted if nothing is compositing.
    if (lastAcceptedFrameAt && t - *lastAcceptedFrameAt < minimumFrameInterval) return;
    if (isProcessingFrame) return;

    const Effect effect = currentEffect;
    lastAcceptedFrameAt = t;
    isProcessingFrame = true;
    processingStartedAt = t;
    ++frameIndex;
    // A mask is computed only with an effect and only when none is in progress. That happens on
    // the first frame without a mask, then on frameIndex 4, 8, 12 and so on. A failed mask leaves
    // none, so each later admitted frame tries again.
    const bool recomputeMask = effect && !isMaskRecomputing && (!lastMask || frameIndex % maskCadence == 0);
    if (recomputeMask) isMaskRecomputing = true;

    QPointer<CameraPreviewWindowController> self(this);
    const std::uint64_t generation = frameGeneration;
    // The worker gets copies of the mask, the effect, the size and the generation, plus shared
    // handles to the renderer and the segmenter slot. It never reads the controller's fields.
    frameProcessingQueue.async([self, frame, effect, mask = lastMask, renderer = renderer, size = pixelSize,
                                segmentation = segmentation, factory = makeSegmentation, masks = &maskQueue,
                                recomputeMask, generation] {
        // When scaling fails, nothing is displayed and 0 ms is recorded, but a result is still
        // posted so the busy flag clears.
        std::optional<QImage> small = renderer->downscale(*frame, size);
        std::optional<QImage> display;
        double millis = 0;
        if (small) {
            QElapsedTimer clock;
            clock.start();
            // Until the first mask arrives, frames with an effect are shown unchanged.
            const QImage composited =
                effect && mask ? CameraEffectCompositor::apply(*effect, *small, &*mask) : *small;
            display = BubbleFrameRenderer::renderForDisplay(composited);
            millis = clock.nsecsElapsed() / 1e6;
        }
        if (recomputeMask) {
            // The controller (and with it this queue) outlives every job it submitted.
            masks->async([self, small, effect, segmentation, factory, generation] {
                QElapsedTimer clock;
                clock.start();
                // The segmenter is made on first use on the mask queue. If the factory returns
                // none, it is asked again on every later recompute.
                if (!*segmentation && factory) *segmentation = factory();
                std::optional<QImage> made;
                if (*segmentation && small) made = (*segmentation)->mask(*small);
                const double maskMillis = clock.nsecsElapsed() / 1e6;
                if (!made)
                    FileLog::log("CameraPreviewWindowController.updateFrame: segmentation returned no mask (effect=" +
                                 describe(effect) + ")");
                // finishMask() drops the result if a reset happened meanwhile.
                GuiThread::post([self, generation, made = std::move(made), maskMillis]() mutable {
                    if (self) self->finishMask(generation, std::move(made), maskMillis);
                });
            });
        }
        // This is posted on every job, with or without a picture, because it is what clears
        // isProcessingFrame.
        GuiThread::post([self, generation, display = std::move(display), millis, effect]() mutable {
            if (self) self->finishFrame(generation, std::move(display), millis, effect);
        });
    });
}

void CameraPreviewWindowController::finishMask(std::uint64_t generation, std::optional<QImage> mask, double millis) {
    // A reset since the job began dropped its mask with everything else.
    if (generation != frameGeneration) return;
    // A failed mask keeps the previous one but still counts as a recompute and frees the slot for
    // the next eligible frame.
    isMaskRecomputing = false;
    if (mask) {
        lastMask = std::move(mask);
        ++masksTotal;
    }
    perfMaskMillis += millis;
    ++perfMaskRecomputeCount;
}

void CameraPreviewWindowController::finishFrame(std::uint64_t, std::optional<QImage> display, double compositeMillis,
                                                const Effect& effect) {
    // The generation is ignored here, so a composite from before a reset still replaces the
    // picture.
    isProcessingFrame = false;
    processingStartedAt.reset();
    if (display) {
        displayed = std::move(*display);
        // A displayed frame also counts as activity for the stall watchdog.
        lastFrameActivityAt = now();
        ++perfFramesDisplayed;
        ++displayedTotal;
        emit frameChanged();
        if (!hasLoggedFirstEffectFrame) {
            // The "first composited frame" message is logged once after each reset, whether or not
            // an effect is on.
            hasLoggedFirstEffectFrame = true;
            FileLog::log("CameraPreviewWindowController.updateFrame: first composited frame displayed (effect=" +
                         describe(effect) + ")");
        }
    }
    recordFramePerf(compositeMillis);
}

// A line is logged after 60 finished frames. The mask totals are cleared in logPerfLine() because
// they accumulate on their own cadence.
void CameraPreviewWindowController::recordFramePerf(double compositeMillis) {
    ++perfFrameCount;
    perfCompositeMillis += compositeMillis;
    if (perfFrameCount < perfWindow) return;
    logPerfLine();
    perfFrameCount = 0;
    perfCompositeMillis = 0;
    perfFramesDelivered = 0;
    perfFramesDisplayed = 0;
}

void CameraPreviewWindowController::logPerfLine() {
    // Averages fall back to 0 when the count is zero. For example, 15 recomputes taking 300 ms in
    // total give "20.00ms".
    const double mask = perfMaskRecomputeCount ? perfMaskMillis / perfMaskRecomputeCount : 0;
    const double composite = perfFrameCount ? perfCompositeMillis / perfFrameCount : 0;
    FileLog::log("CameraPreviewWindowController.perf: avg mask=" + NumberFormat::fixed(mask, 2) + "ms (n=" +
                 std::to_string(perfMaskRecomputeCount) + " recomputes) composite=" + NumberFormat::fixed(composite, 2) +
                 "ms over " + std::to_string(perfFrameCount) + " frames, delivered=" +
                 std::to_string(perfFramesDelivered) + " displayed=" + std::to_string(perfFramesDisplayed));
    perfMaskMillis = 0;
    perfMaskRecomputeCount = 0;
}

// MARK: stall watchdog

void CameraPreviewWindowController::startStallWatchdog() {
    // Tests build the controller with runWatchdogTimer false and call watchdogTick() themselves.
    if (runWatchdogTimer) stallWatchdogTimer.start();
}

void CameraPreviewWindowController::stopStallWatchdog() {
    stallWatchdogTimer.stop();
    // Clearing the activity time keeps a later showing from seeing an old gap as a stall.
    lastFrameActivityAt.reset();
    setStallIndicatorVisible(false);
}

void CameraPreviewWindowController::watchdogTick() {
    // The stall check runs before the busy-flag reset on each tick.
    checkForStall();
    forceResetStuckBusyFlagIfNeeded();
}

void CameraPreviewWindowController::checkForStall() {
    // No stall is reported before the first frame of a showing, because activity is unset until
    // one arrives.
    if (!bubbleVisible || !lastFrameActivityAt) return;
    const double elapsed = now() - *lastFrameActivityAt;
    // The stall is logged only as the badge appears. For example, last activity at 10.0 and a tick
    // at 12.5 give 2.5 s, which is more than 2, so the badge shows and the picture drops to 0.6
    // opacity.
    if (elapsed > stallSeconds && !stallIndicatorShowing)
        FileLog::log("CameraPreviewWindowController: frame stall detected (" + NumberFormat::fixed(elapsed, 1) +
                     "s since last frame)");
    setStallIndicatorVisible(elapsed > stallSeconds);
}

void CameraPreviewWindowController::forceResetStuckBusyFlagIfNeeded() {
    if (!isProcessingFrame || !processingStartedAt) return;
    const double stuck = now() - *processingStartedAt;
    // At exactly 1.5 s nothing is reset. Past that, new frames are admitted again, and the late
    // composite still displays when it arrives.
    if (stuck <= stuckSeconds) return;
    FileLog::log("CameraPreviewWindowController: isProcessingFrame stuck for " + NumberFormat::fixed(stuck, 1) +
                 "s — force-resetting");
    isProcessingFrame = false;
    processingStartedAt.reset();
}

void CameraPreviewWindowController::setStallIndicatorVisible(bool visible) {
    // The signal fires only on a real change, which also drives the pictureOpacity property.
    if (visible == stallIndicatorShowing) return;
    stallIndicatorShowing = visible;
    emit stallIndicatorChanged();
}

}  // namespace brivel
