/*
 * Drives the drawing tools' Qt Quick windows on the X display. The per-display overlays live in
 * `overlays`, and `shapes` and `catchers` are kept index-aligned with it, so index i always names
 * the same overlay in all three. Where no compositing manager runs, each overlay's bounding shape
 * is set with SHAPE. `redrawOverlays` only gathers the changed areas into each `Shape`, and
 * `reshapeSoon` arms a single-shot timer; its tick, `reshapeChangedOverlays`, sends the
 * accumulated differences, at most once per display frame. `takingInput` decides whether pointer
 * catchers exist, and stay-on-top panels of this process are raised above the overlays.
 */
#include "RecordingToolsWindowsLive.h"
#include "DesktopScreens.h"
#include "OverlayPointerCatcher.h"

#include "RecordingToolsController.h"
#include "RecordingToolsOverlayView.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegion>
#include <QScreen>
#include <QTimer>

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/FloatingWindowX11.h"

#include <QtMath>

#include <xcb/shape.h>

#include <cmath>

namespace brivel {

namespace {

// Approximates the rounded rectangle by filling the path's polygon with integer points; an empty
// rectangle gives an empty region.
QRegion roundedRegion(const QRectF& rect, double radius) {
    if (rect.isEmpty()) return {};
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// Changes the window's shape by `region` (window coordinates) with `op`; without `region`, the
// window is no longer cut at all.
void changeShape(QWindow& window, xcb_shape_op_t op, const std::optional<QRegion>& region) {
    // Without an X connection the shape is left as it is.
    xcb_connection_t* c = x11::connection();
    if (!c) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (!region) {
        // Setting the bounding mask to XCB_NONE restores the window's default, uncut shape.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
    } else {
        // In the display's pixels, each rectangle grown to whole pixels.
        const double ratio = window.devicePixelRatio();
        std::vector<xcb_rectangle_t> rectangles;
        rectangles.reserve(static_cast<std::size_t>(region->rectCount()));
        for (const QRect& r : *region) {
            // Fractional edges grow outward, so no marked pixel falls outside the cut; e.g. at
            // ratio 1.5, x=3 and width 3 give left floor(4.5)=4 and right ceil(9)=9, a width of 5.
            const int left = static_cast<int>(std::floor(r.x() * ratio)), top = static_cast<int>(std::floor(r.y() * ratio));
            const int right = static_cast<int>(std::ceil((r.x() + r.width()) * ratio));
            const int bottom = static_cast<int>(std::ceil((r.y() + r.height()) * ratio));
            rectangles.push_back({static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                                  static_cast<std::uint16_t>(right - left), static_cast<std::uint16_t>(bottom - top)});
        }
        xcb_shape_rectangles(c, op, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
    }
    // Sends the request to the server now rather than at the next event-loop flush.
    xcb_flush(c);
}

}  // namespace

RecordingToolsWindowsLive::RecordingToolsWindowsLive(QQmlEngine& engine) : engine(engine) {
    // Single-shot, so `reshapeSoon`'s isActive check lets only one reshape be pending; the precise
    // type keeps close to the frame interval.
    shapeTimer.setSingleShot(true);
    shapeTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&shapeTimer, &QTimer::timeout, [this] { reshapeChangedOverlays(); });
}

RecordingToolsWindowsLive::~RecordingToolsWindowsLive() {
    // Drops the screen connections first, so no deferred handler is queued while the windows are
    // being torn down.
    setScreensChangedHandler(nullptr);
    closeOverlays();
    destroyToolbar();
}

bool RecordingToolsWindowsLive::compositorRunning() { return x11::compositorRunning(); }

std::vector<RecordingToolsWindows::Screen> RecordingToolsWindowsLive::screens() const { return desktopScreens<Screen>(); }

std::optional<Rect> RecordingToolsWindowsLive::mainVisibleFrame() const { return mainVisibleDesktopFrame(); }

void RecordingToolsWindowsLive::setScreensChangedHandler(std::function<void()> handler) {
    for (const QMetaObject::Connection& c : screenConnections) QObject::disconnect(c);
    screenConnections.clear();
    screensChanged = std::move(handler);
    // With no handler or no QGuiApplication, the old connections are gone and nothing new listens.
    if (!screensChanged || !qGuiApp) return;
    // Later, on the main thread: the screen list settles before the overlays are rebuilt.
    const auto later = [this] {
        // The handler is read when the zero timer fires, so one cleared in the meantime is not
        // called.
        QTimer::singleShot(0, qGuiApp, [this] {
            if (screensChanged) screensChanged();
        });
    };
    screenConnections.push_back(QObject::connect(qGuiApp, &QGuiApplication::screenAdded, later));
    screenConnections.push_back(QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, later));
    screenConnections.push_back(QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, later));
    for (QScreen* s : QGuiApplication::screens())
        screenConnections.push_back(QObject::connect(s, &QScreen::geometryChanged, later));
}

std::unique_ptr<QQuickView> RecordingToolsWindowsLive::makeWindow(const QString& file,
                                                                  RecordingToolsController& controller, PanelLink* link) {
    // QML sees the controller as "controller", and the toolbar also sees its link as "link".
    QVariantMap properties{{QStringLiteral("controller"), QVariant::fromValue(&controller)}};
    if (link) properties.insert(QStringLiteral("link"), QVariant::fromValue(link));
    return makeFloatingView(engine, file, properties, "RecordingToolsWindowsLive");
}

std::uint32_t RecordingToolsWindowsLive::openOverlay(const Screen& screen, bool takesInput,
                                                     RecordingToolsController& controller) {
    // When no QScreen matches the frame, the overlay is drawn at ratio 1.
    QScreen* display = screenAt(screen.frame);
    auto view = std::make_unique<RecordingToolsOverlayView>(controller, QPointF(screen.frame.x, screen.frame.y),
                                                             display ? display->devicePixelRatio() : 1);
    makeFloating(*view);
    view->setTitle(BrivelL10n::tr(QStringLiteral("tools.overlay")));
    placeOverDisplay(*view, screen.frame);
    createFloating(*view);
    // `takingInput` is shared by all overlays; the most recent open sets it.
    takingInput = takesInput;
    view->setFlag(Qt::WindowTransparentForInput, !takesInput);
    // Read once the native window has been created by `createFloating`.
    const auto number = static_cast<std::uint32_t>(view->winId());
    overlays.push_back(std::move(view));
    // `shapes` and `catchers` grow together with `overlays` to keep their indices aligned.
    shapes.emplace_back();
    catchers.emplace_back();
    // Cut before it is shown, so that it never covers the desktop, not even for a moment; cut to
    // its marks once shown at its size.
    reshapeOverlay(overlays.size() - 1);
    overlays.back()->show();
    overlays.back()->raise();
    shapes.back().wholeChanged = true;
    // `marked` starts at the current mark bounds, so a later whole redraw also repaints wherever
    // these marks were.
    shapes.back().marked = overlays.back()->marksBounds();
    reshapeSoon();
    // Creates a catcher for the new overlay when one is needed.
    updatePointerCatchers();
    raiseOtherPanels();
    return number;
}

void RecordingToolsWindowsLive::raiseOtherPanels() {
    // Raises every visible stay-on-top window of this process that is not an overlay, so it stacks
    // above the overlays.
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible() || !w->flags().testFlag(Qt::WindowStaysOnTopHint)) continue;
        const bool isOverlay = std::any_of(overlays.begin(), overlays.end(), [w](const auto& o) { return o.get() == w; });
        if (!isOverlay) w->raise();
    }
}

void RecordingToolsWindowsLive::closeOverlays() {
    // Stopping the timer first keeps a pending tick from reaching the emptied vectors; catchers
    // are cleared before the views they were built on are retired.
    shapeTimer.stop();
    catchers.clear();
    for (auto& view : overlays) retireView(std::move(view));
    overlays.clear();
    shapes.clear();
}

void RecordingToolsWindowsLive::updatePointerCatchers() {
    // With a compositor the overlays take the pointer themselves, so catchers exist only while
    // input is taken and none runs.
    const bool catching = takingInput && !compositorRunning();
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        if (!catching) {
            catchers[i].reset();
        } else if (!catchers[i]) {
            RecordingToolsOverlayView& view = *overlays[i];
            const double ratio = view.devicePixelRatio();
            const QRect g = view.geometry();
            // The catcher covers the window in device pixels; e.g. ratio 2 and geometry
            // (0,0,1920,1080) give (0,0,3840,2160).
            const QRect area(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio), qRound(g.height() * ratio));
            catchers[i] = std::make_unique<OverlayPointerCatcher>(view, area);
        } else {
            // An existing catcher only grabs again.
            catchers[i]->grab();
        }
    }
}

void RecordingToolsWindowsLive::reshapeOverlay(std::size_t index) {
    RecordingToolsOverlayView& window = *overlays[index];
    Shape& shape = shapes[index];
    // The whole shape is about to be sent, so pending changes are dropped.
    shape.changed = QRegion();
    shape.wholeChanged = false;
    if (compositorRunning()) {
        // With a compositor, any earlier cut is removed and nothing is recorded as sent.
        if (shape.cut) changeShape(window, XCB_SHAPE_SO_SET, std::nullopt);
        shape.sent = QRegion();
        shape.cut = false;
        return;
    }
    // The whole cut, taken over the marks' full bounds.
    shape.sent = window.marksShape(window.marksBounds());
    shape.cut = true;
    changeShape(window, XCB_SHAPE_SO_SET, shape.sent);
}

void RecordingToolsWindowsLive::reshapeChangedOverlays() {
    const bool plain = !compositorRunning();
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        Shape& shape = shapes[i];
        // A full reshape is done when the overlay was marked wholly changed, or when the
        // compositor's state no longer matches how it was last cut.
        if (shape.wholeChanged || shape.cut != plain) {
            reshapeOverlay(i);
            continue;
        }
        // With a compositor there is no cut to send, so the changes are simply dropped.
        if (!plain || shape.changed.isEmpty()) {
            shape.changed = QRegion();
            continue;
        }
        // Only what changed inside the area is sent: a stroke that grows adds its new piece.
        const QRect area = shape.changed.boundingRect();
        shape.changed = QRegion();
        const QRegion now = overlays[i]->marksShape(area);
        const QRegion was = shape.sent.intersected(area);
        const QRegion removed = was.subtracted(now);
        const QRegion added = now.subtracted(was);
        if (!removed.isEmpty()) changeShape(*overlays[i], XCB_SHAPE_SO_SUBTRACT, removed);
        if (!added.isEmpty()) changeShape(*overlays[i], XCB_SHAPE_SO_UNION, added);
        // `sent` keeps mirroring what the server holds.
        shape.sent = shape.sent.subtracted(removed).united(added);
    }
}

void RecordingToolsWindowsLive::reshapeSoon() {
    // While a reshape is pending, further calls merge into it.
    if (shapeTimer.isActive() || overlays.empty()) return;
    // Once a frame of the display, however often the pointer moves.
    const QScreen* display = overlays.front()->screen();
    // A missing screen or a refresh rate of 1 or less falls back to 60; 60 Hz gives 16 ms and 144
    // Hz gives 6 ms, never below 1 ms.
    const double rate = display && display->refreshRate() > 1 ? display->refreshRate() : 60.0;
    shapeTimer.start(std::max(1, static_cast<int>(1000.0 / rate)));
}

void RecordingToolsWindowsLive::setOverlaysTakeInput(bool takesInput) {
    takingInput = takesInput;
    for (auto& view : overlays) view->setFlag(Qt::WindowTransparentForInput, !takesInput);
    updatePointerCatchers();
    // Panels are raised again only when the overlays start taking input.
    if (takesInput) raiseOtherPanels();
}

void RecordingToolsWindowsLive::focusOverlay(std::size_t index) {
    // An index out of range is ignored.
    if (index >= overlays.size()) return;
    RecordingToolsOverlayView& view = *overlays[index];
    giveKeyboard(view);
    // A window manager that raises what gets the focus anyway is answered once it has done so.
    QTimer::singleShot(150, &view, [this] { raiseOtherPanels(); });
}

void RecordingToolsWindowsLive::redrawOverlays(std::optional<Rect> area) {
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        RecordingToolsOverlayView& overlay = *overlays[i];
        Shape& shape = shapes[i];
        // Only where marks are or were is painted again and cut anew.
        if (area) {
            // The desktop area is mapped into the overlay, repainted, queued for the cut and added
            // to what has been painted.
            const QRect local = overlay.local(*area).toAlignedRect();
            overlay.update(local);
            shape.changed += local;
            shape.marked |= local;
        } else {
            // A whole redraw repaints the current marks together with everything painted before,
            // so erased marks are cleared; `marked` then shrinks to the current bounds.
            const QRect now = overlay.marksBounds();
            const QRect changed = now | shape.marked;
            if (!changed.isEmpty()) overlay.update(changed);
            shape.changed += changed;
            shape.marked = now;
        }
    }
    reshapeSoon();
}

Size RecordingToolsWindowsLive::prepareToolbar(RecordingToolsController& controller) {
    // Built once; later calls only measure it again.
    if (!toolbar) {
        toolbar = makeWindow(QStringLiteral("RecordingToolbarView.qml"), controller, &toolbarLink);
        // The bar's rows settle after the controller changed: the window follows, keeping its top centre.
        if (QQuickItem* root = toolbar->rootObject()) {
            const auto refit = [this] {
                QQuickItem* r = toolbar ? toolbar->rootObject() : nullptr;
                if (!r || !toolbar->isVisible()) return;
                const QRect now = toolbar->geometry();
                const int width = qCeil(std::max(1.0, r->implicitWidth()));
                const int height = qCeil(std::max(1.0, r->implicitHeight()));
                // Keeps the top centre fixed; e.g. a width going from 300 to 340 moves x by
                // (300-340)/2 = -20.
                toolbar->setGeometry(now.x() + (now.width() - width) / 2, now.y(), width, height);
                reshapeToolbar();
            };
            QObject::connect(root, &QQuickItem::implicitWidthChanged, toolbar.get(), refit);
            QObject::connect(root, &QQuickItem::implicitHeightChanged, toolbar.get(), refit);
        }
    }
    QQuickItem* root = toolbar->rootObject();
    // Without a root item the size is 1×1.
    if (!root) return {1, 1};
    const double ratio = toolbar->devicePixelRatio();
    // The size in desktop pixels, at least one logical pixel on each side; e.g. 200×40 at ratio 2
    // gives 400×80.
    return {std::max(1.0, root->implicitWidth()) * ratio, std::max(1.0, root->implicitHeight()) * ratio};
}

void RecordingToolsWindowsLive::showToolbar(const Rect& frame) {
    if (!toolbar) return;
    const double ratio = toolbar->devicePixelRatio();
    // `frame` is in desktop pixels and is converted to the window's logical coordinates.
    toolbar->setGeometry(logicalRect(frame, ratio));
    if (!toolbar->isVisible()) {
        toolbar->show();
        // The window manager stacks a newly mapped window once it has handled the map.
        QTimer::singleShot(150, toolbar.get(), [this] {
            if (toolbar) toolbar->raise();
        });
    }
    toolbar->raise();
    reshapeToolbar();
}

void RecordingToolsWindowsLive::reshapeToolbar() {
    if (!toolbar) return;
    QQuickItem* root = toolbar->rootObject();
    if (compositorRunning() || !root) {
        // Setting an empty mask lifts the cut.
        toolbar->setMask(QRegion());
        return;
    }
    QRegion capsules;
    // Each capsule's radius is half its height, which gives fully round ends.
    for (const QRectF& capsule : toolbarLink.drawnRects()) capsules += roundedRegion(capsule, capsule.height() / 2);
    toolbar->setMask(capsules);
}

void RecordingToolsWindowsLive::hideToolbar() {
    if (toolbar) toolbar->hide();
}

void RecordingToolsWindowsLive::destroyToolbar() { retireView(std::move(toolbar)); }

void RecordingToolsWindowsLive::focusToolbar() {
    if (!toolbar || !toolbar->isVisible()) return;
    // The window is activated before its first control takes the focus.
    toolbar->requestActivate();
    toolbarLink.focusFirstControl();
}

std::optional<Rect> RecordingToolsWindowsLive::visibleToolbarFrame() const {
    if (!toolbar || !toolbar->isVisible()) return std::nullopt;
    // The logical geometry is converted back to desktop pixels.
    return desktopRect(toolbar->geometry(), toolbar->devicePixelRatio());
}

}  // namespace brivel
