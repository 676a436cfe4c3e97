#pragma once
// The drawing tools' windows on the X display: one frameless overlay per display that stays on
// top, skips the taskbar and shows on every desktop, and the floating toolbar. They belong to this
// process, so the screen capture leaves them out of every recording.
//
// With a compositing manager the overlays are see-through and take the pointer themselves while
// a tool is active. Without one an overlay is cut (SHAPE) to the marks it draws, so that the
// live desktop shows, and is recorded, everywhere else; while a tool is active an
// OverlayPointerCatcher takes the pointer for it there. The toolbar is cut to its capsules there
// in the same way. However often the pointer moves, an overlay's cut changes at most once a frame
// of the display, and only by what changed where its marks changed.
//
// The other floating panels of this process (the recording pill) are raised above a new overlay,
// so they stay usable while a tool is active. Main thread.

#include "BrivelApp/InterfaceKit/PanelLink.h"
#include "RecordingToolsWindows.h"

#include <QMetaObject>
#include <QRect>
#include <QRegion>
#include <QTimer>

#include <memory>
#include <vector>

class QQmlEngine;
class QQuickView;
class QScreen;

namespace brivel {

class OverlayPointerCatcher;
class RecordingToolsOverlayView;

class RecordingToolsWindowsLive final : public RecordingToolsWindows {
public:
    explicit RecordingToolsWindowsLive(QQmlEngine& engine);
    ~RecordingToolsWindowsLive() override;

    static bool compositorRunning();

    std::vector<Screen> screens() const override;
    std::optional<Rect> mainVisibleFrame() const override;
    void setScreensChangedHandler(std::function<void()> handler) override;

    std::uint32_t openOverlay(const Screen& screen, bool takesInput, RecordingToolsController& controller) override;
    void closeOverlays() override;
    void setOverlaysTakeInput(bool takesInput) override;
    void focusOverlay(std::size_t index) override;
    void redrawOverlays(std::optional<Rect> area) override;

    Size prepareToolbar(RecordingToolsController& controller) override;
    void showToolbar(const Rect& frame) override;
    void hideToolbar() override;
    void destroyToolbar() override;
    void focusToolbar() override;
    std::optional<Rect> visibleToolbarFrame() const override;

    // For tests and screenshots.
    const std::vector<std::unique_ptr<RecordingToolsOverlayView>>& overlayWindows() const { return overlays; }
    QQuickView* toolbarWindow() const { return toolbar.get(); }

private:
    std::unique_ptr<QQuickView> makeWindow(const QString& file, RecordingToolsController& controller,
                                           PanelLink* link = nullptr);
    // Cuts the overlay at `index` to all its marks where no compositing manager runs (and no
    // longer cuts it where one runs).
    void reshapeOverlay(std::size_t index);
    // Sends the overlays' shapes where their marks changed since they were last sent.
    void reshapeChangedOverlays();
    void reshapeSoon();
    void updatePointerCatchers();
    void reshapeToolbar();
    void raiseOtherPanels();

    QQmlEngine& engine;
    std::vector<std::unique_ptr<RecordingToolsOverlayView>> overlays;
    // Beside `overlays`, by index: the region each is cut to, and what changed since it was sent
    // (item coordinates).
    struct Shape {
        QRegion sent;
        bool cut = false;
        QRegion changed;
        bool wholeChanged = false;
        QRect marked;  // holds all the overlay has painted since it was last repainted whole
    };
    std::vector<Shape> shapes;
    QTimer shapeTimer;
    // Beside `overlays`: each one's pointer catcher while it takes the pointer without a
    // compositing manager.
    std::vector<std::unique_ptr<OverlayPointerCatcher>> catchers;
    PanelLink toolbarLink;  // before the toolbar, which binds to it
    std::unique_ptr<QQuickView> toolbar;
    bool takingInput = false;
    std::function<void()> screensChanged;
    std::vector<QMetaObject::Connection> screenConnections;
};

}  // namespace brivel
