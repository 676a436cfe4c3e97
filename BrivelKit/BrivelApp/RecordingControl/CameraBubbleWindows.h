#pragma once
// The floating panels of a running take as the camera bubble's controller sees them: the bubble
// (camera picture with the pill under it), the pill-only panel, the camera background picker and
// the drawing-tools menu, and the confirmation questions of delete and restart. The live
// implementation makes frameless windows that stay on top, skip the taskbar, show on every
// desktop and never take the focus; tests use a fake.
//
// Main thread. Windows are made on first need and then only shown and hidden.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace brivel {

class CameraPreviewWindowController;
class RecordingPillModel;
class BackgroundPickerModel;

class CameraBubbleWindows {
public:
    enum class Question { deleteTake, restartTake };

    virtual ~CameraBubbleWindows() = default;

    // The main screen's area free of panels and docks, none without a screen; its pixel ratio.
    virtual std::optional<QRectF> visibleFrame() const = 0;
    virtual double devicePixelRatio() const = 0;
    virtual QPointF pointer() const = 0;

    // The bubble panel, made on first call, showing the controller's picture and `pill` (made
    // once; null: no pill). Answers the pill's fitting width, none without a pill.
    virtual std::optional<double> prepareBubble(CameraPreviewWindowController& controller, RecordingPillModel* pill) = 0;
    virtual void showBubble(const QRectF& frame, const QRectF& picture, const QRectF& pill,
                            double pictureCornerRadius) = 0;
    virtual void hideBubble() = 0;
    // Where the bubble panel is now (the user may have dragged it).
    virtual QRectF bubbleFrame() const = 0;
    // Brings the bubble panel (true) or the pill-only panel (false) in front of other windows.
    virtual void raisePanel(bool bubble) = 0;

    virtual void prepareHUD(RecordingPillModel& pill) = 0;
    virtual void showHUD(const QRectF& frame) = 0;
    virtual void hideHUD() = 0;
    virtual QRectF hudFrame() const = 0;

    // The picker's card at its fitting size, made on first call.
    virtual QSizeF prepareBackgroundPicker(BackgroundPickerModel& picker) = 0;
    virtual void showBackgroundPicker(QPointF origin) = 0;
    virtual void hideBackgroundPicker() = 0;

    // The tools menu at its fitting size, made on first call.
    virtual QSizeF prepareToolsMenu(CameraPreviewWindowController& controller) = 0;
    virtual void showToolsMenu(QPointF origin) = 0;
    virtual void hideToolsMenu() = 0;
    virtual bool isToolsMenuVisible() const = 0;

    // While a handler is set, a press of the left button outside every panel of this
    // application (in another program, or on the desktop) calls it; none stops watching.
    virtual void setOutsideClickHandler(std::function<void()> handler) = 0;

    // Asks the question in a window that takes the focus; `answer` gets true for the first
    // (destructive) button only.
    virtual void confirm(Question question, std::function<void(bool)> answer) = 0;
};

}  // namespace brivel
