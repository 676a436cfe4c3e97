#pragma once
// What stays on screen while a take runs and the main window is hidden: the floating camera
// bubble (a round picture of the camera, or a large rounded rectangle for a camera-only take)
// with the recording pill under it, or the pill alone in a small panel at the bottom right when
// the take has no camera; beside them the camera background picker and the drawing-tools menu.
// It routes the pill's buttons (stop and open the editor, delete or restart after a question,
// the tools menu, the background picker) to the recorder.
//
// The picture. Camera frames arrive through updateFrame() on the main thread. At most 30 a second
// are admitted, and none while the previous one is still being composited (extra frames are
// dropped, never queued). An admitted frame is scaled on the "camera.preview.compositor" worker
// so that its short side is `bubblePixelSize`, composited with the latest person mask when a
// background effect is chosen, and handed back for display. The mask is recomputed on the
// "camera.preview.mask" worker from the scaled frame: on the first frame without a mask and then
// on every 4th admitted frame, never twice at once. A watchdog every 0.5 s dims the picture and
// shows a badge after 2 s without frames, and frees the pipeline when a frame has been
// compositing for more than 1.5 s. Every 60 frames a performance line goes to the file log.
//
// Threads. The controller, its windows and every flag and counter live on the main thread; the
// workers get snapshots and post their results back, which a gone controller ignores.

#include "BackgroundPickerModel.h"
#include "CameraBubbleWindows.h"
#include "RecorderViewModel.h"
#include "RecordingPillModel.h"

#include "BrivelApp/PrivacyDrawing/RecordingToolsMenuModel.h"

#include "EditModel/CameraBackgroundEffect.h"
#include "Platform/MediaSample.h"
#include "Foundation/SerialQueue.h"
#include "RenderEngine/PersonSegmentation.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace brivel {

class BubbleFrameRenderer;

class CameraPreviewWindowController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one camera bubble.")
    Q_PROPERTY(bool isStallIndicatorShowing READ isStallIndicatorShowing NOTIFY stallIndicatorChanged)
    Q_PROPERTY(qreal pictureOpacity READ pictureOpacity NOTIFY stallIndicatorChanged)
    Q_PROPERTY(bool isCameraOnlyCanvas READ isCameraOnlyCanvas NOTIFY layoutChanged)
    Q_PROPERTY(brivel::RecordingPillModel* bubblePill READ bubblePill NOTIFY layoutChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)
    Q_PROPERTY(int activeToolIndex READ activeToolIndex NOTIFY toolsChanged)
    Q_PROPERTY(int privateElementCount READ privateElementCount NOTIFY toolsChanged)
    Q_PROPERTY(brivel::RecordingToolsMenuModel* toolsMenu READ toolsMenu NOTIFY layoutChanged)

public:
    using Effect = std::optional<CameraBackgroundEffect>;
    using SegmentationFactory = std::function<std::unique_ptr<PersonSegmentation>()>;

    static constexpr double minimumFrameInterval = 1.0 / 30;  // seconds between admitted frames
    static constexpr int maskCadence = 4;                     // every 4th admitted frame
    static constexpr double stallSeconds = 2.0;
    static constexpr double stuckSeconds = 1.5;
    static constexpr int perfWindow = 60;

    // Every field is required (the composition root's makeLiveCameraPreviewCollaborators).
    struct Collaborators {
        std::unique_ptr<CameraBubbleWindows> windows;
        std::function<double()> now;  // monotonic seconds
        // Made on the mask worker at the first need. A factory giving none leaves the picture
        // without effect.
        SegmentationFactory makeSegmentation;
        bool runWatchdogTimer = true;  // false: tests call watchdogTick() themselves
        // The names of the fields left empty.
        std::vector<const char*> unset() const;
    };

    explicit CameraPreviewWindowController(Collaborators collaborators, QObject* parent = nullptr);
    ~CameraPreviewWindowController() override;

    // The recorder (held weakly). Without one, the bubble shows at its default size with no pill
    // and no effect, and the HUD, the tools menu and stop do nothing.
    void setViewModel(RecorderViewModel* model) { viewModel = model; }
    RecorderViewModel* recorder() const { return viewModel; }

    // Follows the recorder, once: its take's camera shows and hides the bubble, the take shows
    // and hides the pill-only panel, and the camera's frames go to the picture.
    void connectRecorder(RecorderViewModel& model);
    // Brings the visible panel (the bubble, else the pill-only panel) in front, for the tray icon.
    void bringPanelForward();

    // What the recorder asks for: the bubble shows or goes; true shows the pill-only panel
    // unless the bubble is up.
    void show(const std::shared_ptr<CameraCaptureSession>& session);
    void hide();
    void presentHUD(bool present);
    // One camera frame, on the main thread.
    void updateFrame(const SharedVideoFrame& frame);

    // The pill's and the picker's actions.
    void performStop();
    void performCancelWithConfirm();
    void performRestartWithConfirm();
    void performToggleToolsMenu();
    void hideToolsMenu();
    void toggleBackgroundPicker();
    void applyBackgroundSelection(Effect effect);
    // The tools menu's rows: a tool (in the toolbar's order) turns on, or off when it is the one
    // on; picking elements closes the menu and starts the element picker.
    Q_INVOKABLE void selectTool(int index);
    Q_INVOKABLE void pickElements();

    bool isBubbleVisible() const { return bubbleVisible; }
    bool isHUDVisible() const { return hudVisible; }
    bool isBackgroundPickerVisible() const { return pickerVisible; }
    bool isCameraOnlyCanvas() const { return cameraOnlyCanvas; }
    QSizeF previewSize() const { return preview; }
    const Effect& effect() const { return currentEffect; }
    RecordingPillModel* bubblePill() const { return bubblePillModel; }
    RecordingPillModel* hudPill() const { return hudPillModel; }
    BackgroundPickerModel* backgroundPicker() const { return picker; }
    // The drawing-tools menu's model, made with the first pill (null before).
    RecordingToolsMenuModel* toolsMenu() const { return toolsMenuModel; }
    int activeToolIndex() const;
    int privateElementCount() const;

    // The picture on display (premultiplied ARGB), null before the first frame.
    const QImage& frame() const { return displayed; }
    bool hasFrame() const { return !displayed.isNull(); }
    bool isStallIndicatorShowing() const { return stallIndicatorShowing; }
    qreal pictureOpacity() const { return stallIndicatorShowing ? 0.6 : 1.0; }
    double bubblePixelSize() const { return pixelSize; }

    // The pipeline's counters, for the performance line and tests.
    struct Counters {
        std::int64_t frameIndex = 0;
        int perfFrameCount = 0;
        int perfFramesDelivered = 0;
        int perfFramesDisplayed = 0;
        int perfMaskRecomputeCount = 0;
        bool isProcessingFrame = false;
        bool isMaskRecomputing = false;
        bool hasMask = false;
    };
    Counters counters() const;
    // Admitted frames composited with the effect since the start; masks made since the start.
    int totalFramesDisplayed() const { return displayedTotal; }
    int totalMasksMade() const { return masksTotal; }

    // The watchdog's step (every 0.5 s while the bubble shows).
    void watchdogTick();

    // "nil", "blur(0.7)" or "color(#F43F5E)", for the log.
    static std::string describe(const Effect& effect);

signals:
    void frameChanged();
    void stallIndicatorChanged();
    void layoutChanged();
    void toolsChanged();

private:
    struct FrameResult;
    void ensurePillHostingView();
    void layoutPanel();
    void setEffect(const Effect& effect);
    void resetFrameState();
    void closeBackgroundPicker();
    // Watches for clicks elsewhere while the picker or the tools menu is open.
    void updateOutsideClickWatch();
    void finishFrame(std::uint64_t generation, std::optional<QImage> display, double compositeMillis,
                     const Effect& effect);
    void finishMask(std::uint64_t generation, std::optional<QImage> mask, double millis);
    void recordFramePerf(double compositeMillis);
    void logPerfLine();
    void startStallWatchdog();
    void stopStallWatchdog();
    void checkForStall();
    void forceResetStuckBusyFlagIfNeeded();
    void setStallIndicatorVisible(bool visible);
    RecordingPillModel::Actions pillActions(bool withBackgroundPicker);

    // Window side (main thread).
    std::unique_ptr<CameraBubbleWindows> windows;
    std::function<double()> now;
    QPointer<RecorderViewModel> viewModel;
    QSizeF preview{180, 180};
    bool cameraOnlyCanvas = false;
    bool bubbleVisible = false;
    bool bubblePrepared = false;
    bool hudVisible = false;
    bool pickerVisible = false;
    RecordingPillModel* bubblePillModel = nullptr;  // made once, child of this
    RecordingPillModel* hudPillModel = nullptr;     // made once, child of this
    BackgroundPickerModel* picker = nullptr;        // made once, child of this
    RecordingToolsMenuModel* toolsMenuModel = nullptr;  // made once, child of this
    void ensureToolsMenuModel();
    Effect currentEffect;

    // Frame pipeline (main thread).
    bool isProcessingFrame = false;
    std::optional<double> processingStartedAt;
    std::optional<QImage> lastMask;
    std::int64_t frameIndex = 0;
    bool isMaskRecomputing = false;
    std::uint64_t frameGeneration = 0;  // a reset makes the results of earlier jobs stale for the mask
    double pixelSize = 360;
    std::optional<double> lastAcceptedFrameAt;
    int perfFrameCount = 0;
    double perfMaskMillis = 0;
    int perfMaskRecomputeCount = 0;
    double perfCompositeMillis = 0;
    int perfFramesDelivered = 0;
    int perfFramesDisplayed = 0;
    bool hasLoggedFirstEffectFrame = false;
    std::optional<double> lastFrameActivityAt;
    bool stallIndicatorShowing = false;
    bool runWatchdogTimer = true;
    QTimer stallWatchdogTimer;
    QImage displayed;
    int displayedTotal = 0;
    int masksTotal = 0;

    // Worker side: the renderer is touched only on the compositing queue, the segmenter only on
    // the mask queue. The queues are declared last so that they drain first.
    std::shared_ptr<BubbleFrameRenderer> renderer;
    std::shared_ptr<std::unique_ptr<PersonSegmentation>> segmentation;
    SegmentationFactory makeSegmentation;
    SerialQueue maskQueue{"camera.preview.mask"};
    SerialQueue frameProcessingQueue{"camera.preview.compositor"};
};

}  // namespace brivel
