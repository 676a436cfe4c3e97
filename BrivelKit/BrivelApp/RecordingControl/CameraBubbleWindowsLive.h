#pragma once
// The floating panels of a running take on the X display: Qt Quick windows that are frameless,
// stay on top, never take the focus, skip the taskbar and the pager and show on every desktop.
// Their round and translucent shapes are drawn with transparency when a compositing manager runs,
// and cut with the SHAPE extension otherwise. They belong to this process, so the screen capture
// leaves them out of every recording. The confirmation questions are ordinary windows that take
// the focus.
//
// Main thread.

#include "CameraBubblePanelState.h"
#include "CameraBubbleWindows.h"
#include "BrivelApp/InterfaceKit/PanelLink.h"

#include "Platform/PointerSource.h"

#include <QPointer>
#include <QTimer>

#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickView;
class QRegion;

namespace brivel { class RecordingQuestion; }

namespace brivel {

class CameraBubbleWindowsLive final : public CameraBubbleWindows {
public:
    explicit CameraBubbleWindowsLive(QQmlEngine& engine);
    ~CameraBubbleWindowsLive() override;

    // A compositing manager owns the display's compositing selection.
    static bool compositorRunning();

    std::optional<QRectF> visibleFrame() const override;
    double devicePixelRatio() const override;
    QPointF pointer() const override;

    std::optional<double> prepareBubble(CameraPreviewWindowController& controller, RecordingPillModel* pill) override;
    void showBubble(const QRectF& frame, const QRectF& picture, const QRectF& pill, double pictureCornerRadius) override;
    void hideBubble() override;
    QRectF bubbleFrame() const override;
    void raisePanel(bool bubble) override;

    void prepareHUD(RecordingPillModel& pill) override;
    void showHUD(const QRectF& frame) override;
    void hideHUD() override;
    QRectF hudFrame() const override;

    QSizeF prepareBackgroundPicker(BackgroundPickerModel& picker) override;
    void showBackgroundPicker(QPointF origin) override;
    void hideBackgroundPicker() override;

    QSizeF prepareToolsMenu(CameraPreviewWindowController& controller) override;
    void showToolsMenu(QPointF origin) override;
    void hideToolsMenu() override;
    bool isToolsMenuVisible() const override;

    void setOutsideClickHandler(std::function<void()> handler) override;
    void confirm(Question question, std::function<void(bool)> answer) override;

    // The windows, for tests and the status item (null until made).
    QQuickView* bubbleWindow() const { return bubble.get(); }
    QQuickView* hudWindow() const { return hud.get(); }
    QQuickView* pickerWindow() const { return picker.get(); }
    QQuickView* toolsMenuWindow() const { return toolsMenu.get(); }
    QQuickView* confirmWindow() const { return question.get(); }

private:
    std::unique_ptr<QQuickView> makePanel(const QString& file, const QVariantMap& properties, bool floating);
    // Cuts the window to `shape` when nothing composites it; shows the whole window otherwise.
    void applyShape(QQuickView& window, const QRegion& shape);
    static QRegion roundedRegion(const QRectF& rect, double radius);

    QQmlEngine& engine;
    CameraBubblePanelState bubbleState;  // before the bubble, which binds to it
    std::unique_ptr<QQuickView> bubble;
    std::unique_ptr<QQuickView> hud;
    std::unique_ptr<QQuickView> picker;
    PanelLink toolsMenuLink;  // before the menu, which binds to it
    std::unique_ptr<QQuickView> toolsMenu;
    std::unique_ptr<RecordingQuestion> asking;  // before the window that shows it
    std::unique_ptr<QQuickView> question;

    // The pointer's left button is read every 16 ms while an outside-click handler is set (a
    // press lasts far longer); no events of other programs reach this one without a grab.
    void watchPointer();
    std::function<void()> outsideClick;
    std::unique_ptr<PointerSource> pointerSource;
    QTimer pointerWatch;
    bool buttonWasDown = true;
};

}  // namespace brivel
