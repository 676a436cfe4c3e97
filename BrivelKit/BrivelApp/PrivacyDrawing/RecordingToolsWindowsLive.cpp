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

#include "BrivelApp/AppCore/FloatingWindowX11.h"

#include <QtMath>

namespace brivel {

namespace {

QRegion roundedRegion(const QRectF& rect, double radius) {
    if (rect.isEmpty()) return {};
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

RecordingToolsWindowsLive::RecordingToolsWindowsLive(QQmlEngine& engine) : engine(engine) {}

RecordingToolsWindowsLive::~RecordingToolsWindowsLive() {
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
    if (!screensChanged || !qGuiApp) return;
    // Later, on the main thread: the screen list settles before the overlays are rebuilt.
    const auto later = [this] {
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
                                                                  RecordingToolsController& controller) {
    return makeFloatingView(engine, file, {{QStringLiteral("controller"), QVariant::fromValue(&controller)}},
                            "RecordingToolsWindowsLive");
}

RecordingToolsOverlayView* RecordingToolsWindowsLive::overlayView(QQuickView& window) {
    return qobject_cast<RecordingToolsOverlayView*>(window.rootObject());
}

std::uint32_t RecordingToolsWindowsLive::openOverlay(const Screen& screen, bool takesInput,
                                                     RecordingToolsController& controller) {
    std::unique_ptr<QQuickView> view = makeDisplayCover(
        engine, screen.frame, QStringLiteral("RecordingToolsOverlay.qml"),
        {{QStringLiteral("controller"), QVariant::fromValue(&controller)}}, "RecordingToolsWindowsLive", DisplayStill::never);
    takingInput = takesInput;
    view->setFlag(Qt::WindowTransparentForInput, !takesInput);
    view->show();
    view->raise();
    const auto number = static_cast<std::uint32_t>(view->winId());
    overlays.push_back(std::move(view));
    overlayShapes.emplace_back();
    catchers.emplace_back();
    reshapeOverlay(overlays.size() - 1);
    updatePointerCatchers();
    raiseOtherPanels();
    return number;
}

void RecordingToolsWindowsLive::raiseOtherPanels() {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible() || !w->flags().testFlag(Qt::WindowStaysOnTopHint)) continue;
        const bool isOverlay = std::any_of(overlays.begin(), overlays.end(), [w](const auto& o) { return o.get() == w; });
        if (!isOverlay) w->raise();
    }
}

void RecordingToolsWindowsLive::closeOverlays() {
    catchers.clear();
    for (auto& view : overlays) retireView(std::move(view));
    overlays.clear();
    overlayShapes.clear();
}

void RecordingToolsWindowsLive::updatePointerCatchers() {
    const bool catching = takingInput && !compositorRunning();
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        if (!catching) {
            catchers[i].reset();
        } else if (!catchers[i]) {
            QQuickView& view = *overlays[i];
            const double ratio = view.devicePixelRatio();
            const QRect g = view.geometry();
            const QRect area(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio), qRound(g.height() * ratio));
            catchers[i] = std::make_unique<OverlayPointerCatcher>(view, area);
        } else {
            catchers[i]->grab();
        }
    }
}

void RecordingToolsWindowsLive::reshapeOverlay(std::size_t index, std::optional<QRect> area) {
    QQuickView& window = *overlays[index];
    QRegion& shape = overlayShapes[index];
    if (compositorRunning()) {
        shape = QRegion();
        window.setMask(QRegion());
        return;
    }
    RecordingToolsOverlayView* overlay = overlayView(window);
    if (!overlay) return;
    if (area) {
        shape = shape.subtracted(*area) + overlay->marksShape(*area);
    } else {
        shape = overlay->marksShape(QRect(0, 0, qCeil(overlay->width()), qCeil(overlay->height())));
    }
    // An empty mask means "no shape" to the window system: keep one corner pixel instead.
    window.setMask(shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape);
}

void RecordingToolsWindowsLive::setOverlaysTakeInput(bool takesInput) {
    takingInput = takesInput;
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        overlays[i]->setFlag(Qt::WindowTransparentForInput, !takesInput);
        reshapeOverlay(i);
    }
    updatePointerCatchers();
    if (takesInput) raiseOtherPanels();
}

void RecordingToolsWindowsLive::focusOverlay(std::size_t index) {
    if (index >= overlays.size()) return;
    QQuickView& view = *overlays[index];
    giveKeyboard(view);
    // A window manager that raises what gets the focus anyway is answered once it has done so.
    QTimer::singleShot(150, &view, [this] { raiseOtherPanels(); });
}

void RecordingToolsWindowsLive::redrawOverlays(std::optional<Rect> area) {
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        RecordingToolsOverlayView* overlay = overlayView(*overlays[i]);
        if (!overlay) continue;
        if (area) {
            const QRect local = overlay->local(*area).toAlignedRect();
            overlay->update(local);
            reshapeOverlay(i, local);
        } else {
            overlay->update();
            reshapeOverlay(i);
        }
    }
}

Size RecordingToolsWindowsLive::prepareToolbar(RecordingToolsController& controller) {
    if (!toolbar) {
        toolbar = makeWindow(QStringLiteral("RecordingToolbarView.qml"), controller);
        // The bar's rows settle after the controller changed: the window follows, keeping its top centre.
        if (QQuickItem* root = toolbar->rootObject()) {
            const auto refit = [this] {
                QQuickItem* r = toolbar ? toolbar->rootObject() : nullptr;
                if (!r || !toolbar->isVisible()) return;
                const QRect now = toolbar->geometry();
                const int width = qCeil(std::max(1.0, r->implicitWidth()));
                const int height = qCeil(std::max(1.0, r->implicitHeight()));
                toolbar->setGeometry(now.x() + (now.width() - width) / 2, now.y(), width, height);
                reshapeToolbar();
            };
            QObject::connect(root, &QQuickItem::implicitWidthChanged, toolbar.get(), refit);
            QObject::connect(root, &QQuickItem::implicitHeightChanged, toolbar.get(), refit);
        }
    }
    QQuickItem* root = toolbar->rootObject();
    if (!root) return {1, 1};
    const double ratio = toolbar->devicePixelRatio();
    return {std::max(1.0, root->implicitWidth()) * ratio, std::max(1.0, root->implicitHeight()) * ratio};
}

void RecordingToolsWindowsLive::showToolbar(const Rect& frame) {
    if (!toolbar) return;
    const double ratio = toolbar->devicePixelRatio();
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
        toolbar->setMask(QRegion());
        return;
    }
    const QRectF bar = root->property("barRect").toRectF();
    const QRectF notice = root->property("noticeRect").toRectF();
    toolbar->setMask(roundedRegion(bar, bar.height() / 2) + roundedRegion(notice, notice.height() / 2));
}

void RecordingToolsWindowsLive::hideToolbar() {
    if (toolbar) toolbar->hide();
}

void RecordingToolsWindowsLive::destroyToolbar() { retireView(std::move(toolbar)); }

void RecordingToolsWindowsLive::focusToolbar() {
    if (!toolbar || !toolbar->isVisible()) return;
    toolbar->requestActivate();
    if (QQuickItem* root = toolbar->rootObject()) QMetaObject::invokeMethod(root, "focusFirstControl");
}

std::optional<Rect> RecordingToolsWindowsLive::visibleToolbarFrame() const {
    if (!toolbar || !toolbar->isVisible()) return std::nullopt;
    return desktopRect(toolbar->geometry(), toolbar->devicePixelRatio());
}

}  // namespace brivel
