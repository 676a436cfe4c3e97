/*
 * Implements the picking session's windows as Qt Quick views on the X display. Picker panels, the
 * banner, the preview panels and the alert are held as unique_ptr views and passed to retireView
 * when they close. The banner and the alert are built from QML with the controller and a PanelLink
 * as properties, and the link is how focus reaches their first control. Desktop-pixel rectangles
 * become logical geometry through the primary screen's device pixel ratio. windowNumbers gathers
 * the X ids of these views and every visible stay-on-top window so the tracker can look past them.
 */
#include "ElementPickerWindowsLive.h"
#include "DesktopScreens.h"

#include "ElementPickerView.h"
#include "ElementPrivacyController.h"

#include "BrivelApp/AppCore/FloatingWindowX11.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegion>
#include <QScreen>
#include <QTimer>

#include <xcb/xcb.h>

#include <QtMath>

#include <algorithm>

namespace brivel {

namespace {

// With no primary screen the ratio falls back to 1, so geometry is still computed.
double mainRatio() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->devicePixelRatio() : 1;
}

// Without a compositing manager a window cannot be see-through: it is cut to its rounded card.
void cutToCard(QQuickView& view, double radius) {
    // With a compositor the window is given no cut shape: its mask is set to an empty region.
    if (x11::compositorRunning()) {
        view.setMask(QRegion());
        return;
    }
    // The rounded rectangle is flattened to a polygon, so the cut follows the corners in straight
    // segments.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, view.width(), view.height()), radius, radius);
    view.setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace

ElementPickerWindowsLive::ElementPickerWindowsLive(QQmlEngine& engine) : engine(engine) {}

// Closes every window this object holds; showPreview with an empty list retires all preview
// panels.
ElementPickerWindowsLive::~ElementPickerWindowsLive() {
    closePickers();
    closeBanner();
    showPreview({});
    alert.reset();
}

std::vector<ElementPickerWindows::Screen> ElementPickerWindowsLive::screens() const { return desktopScreens<Screen>(); }

std::optional<Rect> ElementPickerWindowsLive::mainVisibleFrame() const { return mainVisibleDesktopFrame(); }

std::unique_ptr<QQuickView> ElementPickerWindowsLive::makeWindow(const QString& file, const QVariantMap& properties) {
    return makeFloatingView(engine, file, properties, "ElementPickerWindowsLive");
}

void ElementPickerWindowsLive::hideOwnWindows() {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = w->type();
        // Windows that are hidden or stay on top, and anything that is neither a plain window nor
        // a dialog, are left alone.
        if (!w->isVisible() || w->flags().testFlag(Qt::WindowStaysOnTopHint)) continue;
        if (type != Qt::Window && type != Qt::Dialog) continue;
        // Held as QPointer, so a window destroyed during the session is skipped when the others
        // come back.
        hidden.emplace_back(w);
        w->hide();
    }
}

void ElementPickerWindowsLive::showOwnWindows() {
    for (const QPointer<QWindow>& w : hidden) {
        if (w) w->show();
    }
    hidden.clear();
}

void ElementPickerWindowsLive::openPickers(const std::vector<Screen>& list, ElementPrivacyController& controller) {
    // Earlier pickers are closed first, so repeated calls leave exactly one panel per listed
    // screen.
    closePickers();
    for (const Screen& screen : list) {
        std::unique_ptr<QQuickView> view =
            makeDisplayCover(engine, screen.frame, QStringLiteral("ElementPickerPanel.qml"),
                             {{QStringLiteral("controller"), QVariant::fromValue(&controller)}}, "ElementPickerWindowsLive");
        // Tab on a picker gives the keyboard to the banner's first control.
        if (auto* picker = qobject_cast<ElementPickerView*>(view->rootObject())) {
            // The view is the connection's context, so the link ends when that picker window is
            // destroyed.
            QObject::connect(picker, &ElementPickerView::tabPressed, view.get(), [this] {
                if (!banner) return;
                giveKeyboard(*banner);
                bannerLink.focusFirstControl();
            });
        }
        view->show();
        view->raise();
        pickers.push_back(std::move(view));
    }
    if (!pickers.empty()) {
        // The panel on the first listed screen takes the keyboard at once.
        giveKeyboard(*pickers.front());
        // A window manager that focuses what was mapped last is answered once it has done so.
        QTimer::singleShot(150, pickers.front().get(), [this] {
            // Pickers may have closed within the 150 ms, so their presence is checked again, and
            // the banner is raised back above them.
            if (!pickers.empty()) giveKeyboard(*pickers.front());
            if (banner) banner->raise();
        });
    }
}

void ElementPickerWindowsLive::closePickers() {
    for (auto& view : pickers) retireView(std::move(view));
    pickers.clear();
}

void ElementPickerWindowsLive::redrawPickers() {
    for (auto& view : pickers) {
        if (QQuickItem* root = view->rootObject()) root->update();
    }
}

void ElementPickerWindowsLive::showBanner(const Rect& frame, ElementPrivacyController& controller) {
    // The banner is built on the first call only; later calls, one per hint change, just move it.
    if (!banner) {
        banner = makeWindow(QStringLiteral("ElementPickerBanner.qml"),
                            {{QStringLiteral("controller"), QVariant::fromValue(&controller)},
                             {QStringLiteral("link"), QVariant::fromValue(&bannerLink)}});
    }
    const double ratio = mainRatio();
    banner->setGeometry(logicalRect(frame, ratio));
    if (!banner->isVisible()) banner->show();
    banner->raise();
    // The card mask depends on the view's size, so it is recomputed after each geometry change.
    cutToCard(*banner, 14);
}

void ElementPickerWindowsLive::closeBanner() {
    retireView(std::move(banner));
}

void ElementPickerWindowsLive::showPreview(const std::vector<Rect>& rects) {
    // Surplus panels are retired from the back, so the panels for the first rectangles keep their
    // index.
    while (previews.size() > rects.size()) {
        retireView(std::move(previews.back()));
        previews.pop_back();
    }
    const double ratio = mainRatio();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // When the index equals the panel count, this rectangle has no panel yet. One is made that
        // ignores input, so clicks go through to the pickers and the content below.
        if (i == previews.size()) {
            std::unique_ptr<QQuickView> view = makeWindow(QStringLiteral("ElementPreviewPanel.qml"), {});
            view->setFlag(Qt::WindowTransparentForInput, true);
            view->setGeometry(logicalRect(rects[i], ratio));
            view->show();
            previews.push_back(std::move(view));
            // The picker panels and the banner stay above the preview.
            for (auto& p : pickers) p->raise();
            if (banner) banner->raise();
            continue;
        }
        const QRect place = logicalRect(rects[i], ratio);
        // Existing panels move only when their logical place differs, so regions that stay put
        // between refreshes cause no geometry change.
        if (previews[i]->geometry() != place) previews[i]->setGeometry(place);
    }
}

std::set<std::uint32_t> ElementPickerWindowsLive::windowNumbers() const {
    std::set<std::uint32_t> numbers;
    // X window ids are narrowed to 32 bits for the set.
    for (const auto& v : pickers) numbers.insert(static_cast<std::uint32_t>(v->winId()));
    for (const auto& v : previews) numbers.insert(static_cast<std::uint32_t>(v->winId()));
    if (banner) numbers.insert(static_cast<std::uint32_t>(banner->winId()));
    // The alert counts only while it is visible.
    if (alert && alert->isVisible()) numbers.insert(static_cast<std::uint32_t>(alert->winId()));
    // The other floating panels of this process (the recording pill, the camera bubble, the drawing
    // toolbar) are never recorded, so the picker and the tracker look through them as well.
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible() && w->flags().testFlag(Qt::WindowStaysOnTopHint))
            numbers.insert(static_cast<std::uint32_t>(w->winId()));
    }
    return numbers;
}

void ElementPickerWindowsLive::beep() {
    if (xcb_connection_t* c = x11::connection()) {
        // A percent of 0 rings the bell at the server's base volume; the flush sends the request
        // at once.
        xcb_bell(c, 0);
        xcb_flush(c);
    }
}

void ElementPickerWindowsLive::presentAccessAlert(ElementPrivacyController& controller) {
    // Any earlier alert is retired, so at most one exists and each call builds a fresh view.
    retireView(std::move(alert));
    alert = makeWindow(QStringLiteral("ElementAccessAlert.qml"),
                       {{QStringLiteral("controller"), QVariant::fromValue(&controller)},
                        {QStringLiteral("link"), QVariant::fromValue(&alertLink)}});
    QQuickView& view = *alert;
    QScreen* s = QGuiApplication::primaryScreen();
    // Without a primary screen a 1280×720 area is assumed.
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1280, 720);
    // 440×200 applies only when the QML root is missing. Otherwise the root's implicit size is
    // used, rounded up and at least 1 pixel each way.
    QSize size(440, 200);
    if (QQuickItem* root = view.rootObject())
        size = QSize(qMax(1, qCeil(root->implicitWidth())), qMax(1, qCeil(root->implicitHeight())));
    // Centred across and placed a third of the way down. In a 1920×1080 area a 440×200 alert lands
    // at x 740, y 293.
    view.setGeometry(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 3,
                     size.width(), size.height());
    view.show();
    view.raise();
    cutToCard(view, 14);
    // The keyboard goes to the alert window, then through alertLink to its first control.
    giveKeyboard(view);
    alertLink.focusFirstControl();
}

void ElementPickerWindowsLive::closeAccessAlert() {
    retireView(std::move(alert));
}

}  // namespace brivel
