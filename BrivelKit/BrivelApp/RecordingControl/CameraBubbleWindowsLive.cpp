/*
 * Implements the bubble's windows as QQuickViews loaded from QML resources on one shared engine.
 * Each panel is made once by its prepare call through makePanel; the show calls do nothing before
 * that, and afterwards they only move, reshape, show and hide the window. Window shapes use
 * transparency when a compositor runs, else a mask region. bubbleState carries the bubble's places
 * and pill to its QML. Clicks outside every panel are found by polling the global pointer with
 * pointerWatch and spotting a fresh left-button press. Confirmation questions go through one
 * RecordingQuestion shown in a non-floating dialog.
 */
#include "CameraBubbleWindowsLive.h"

#include "BackgroundPickerModel.h"
#include "CameraPreviewWindowController.h"
#include "RecordingPillModel.h"
#include "RecordingQuestion.h"

#include "Foundation/FileLog.h"
#include "Platform/PointerSourceLive.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegion>
#include <QScreen>
#include <QSurfaceFormat>

#include "BrivelApp/AppCore/FloatingWindowX11.h"

#include <cmath>
#include <functional>

namespace brivel {

CameraBubbleWindowsLive::CameraBubbleWindowsLive(QQmlEngine& engine) : engine(engine) {
    // Polls about sixty times a second while an outside-click handler is set.
    pointerWatch.setInterval(16);
    QObject::connect(&pointerWatch, &QTimer::timeout, [this] { watchPointer(); });
}

CameraBubbleWindowsLive::~CameraBubbleWindowsLive() = default;

bool CameraBubbleWindowsLive::compositorRunning() { return x11::compositorRunning(); }

std::optional<QRectF> CameraBubbleWindowsLive::visibleFrame() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return QRectF(screen->availableGeometry());
}

double CameraBubbleWindowsLive::devicePixelRatio() const {
    // Prefers the screen the bubble is on; without a bubble or any screen the value 2 is used.
    if (bubble && bubble->screen()) return bubble->screen()->devicePixelRatio();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2;
}

QPointF CameraBubbleWindowsLive::pointer() const { return QCursor::pos(); }

std::unique_ptr<QQuickView> CameraBubbleWindowsLive::makePanel(const QString& file, const QVariantMap& properties,
                                                               bool floating) {
    // Every panel shares the application's engine; the caller owns the returned view.
    auto view = std::make_unique<QQuickView>(&engine, nullptr);
    // An alpha channel, so that a compositing manager blends the rounded edges and the shadowless
    // corners with what lies beneath.
    QSurfaceFormat format = view->format();
    format.setAlphaBufferSize(8);
    view->setFormat(format);
    if (floating) {
        view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        view->setColor(Qt::transparent);
    } else {
        // Non-floating views are ordinary dialogs that can take the focus, on a white background.
        view->setFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
        view->setColor(Qt::white);
    }
    // Set before setSource so the root object gets these properties when it is created.
    view->setInitialProperties(properties);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Brivel/qml/RecordingControl/") + file));
    // A failed load is only logged; the view is still returned with no root object, which callers
    // check through rootObject.
    if (view->status() == QQuickView::Error) {
        for (const auto& e : view->errors())
            FileLog::log("CameraBubbleWindowsLive: " + file.toStdString() + ": " + e.toString().toStdString());
    }
    // Makes the native window now, before it is first shown, so x11::markFloating has a window to
    // act on.
    view->create();
    if (floating) x11::markFloating(*view);
    return view;
}

QRegion CameraBubbleWindowsLive::roundedRegion(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    // The rounded path is flattened to an integer polygon, so the curved edges are approximated.
    return QRegion(path.toFillPolygon().toPolygon());
}

void CameraBubbleWindowsLive::applyShape(QQuickView& window, const QRegion& shape) {
    // An empty QRegion removes the mask: a compositor blends the transparent corners, while
    // without one the mask cuts the window to the shape.
    window.setMask(compositorRunning() ? QRegion() : shape);
}

std::optional<double> CameraBubbleWindowsLive::prepareBubble(CameraPreviewWindowController& controller,
                                                            RecordingPillModel* pill) {
    // The pill is set when one is given, or on first creation even if null; later calls without a
    // pill keep the current one.
    if (pill || !bubble) bubbleState.setPill(pill);
    if (!bubble) {
        bubble = makePanel(QStringLiteral("CameraBubblePanel.qml"),
                           {{QStringLiteral("controller"), QVariant::fromValue(&controller)},
                            {QStringLiteral("panel"), QVariant::fromValue(&bubbleState)}},
                           true);
    }
    // Without a pill or with a panel that failed to load, there is no width to report.
    if (!pill || !bubble->rootObject()) return std::nullopt;
    // This is the width the panel reported once laid out; it stays 0 until the panel sets it.
    return bubbleState.pillFittingWidth();
}

void CameraBubbleWindowsLive::showBubble(const QRectF& frame, const QRectF& picture, const QRectF& pillRect,
                                         double radius) {
    if (!bubble) return;
    // Places go to the QML before the window is resized, so both change together.
    bubbleState.place(picture, pillRect, radius);
    bubble->setGeometry(frame.toAlignedRect());
    QRegion shape = roundedRegion(picture, radius);
    // The pill is a capsule: its radius is half its height.
    if (!pillRect.isEmpty()) shape += roundedRegion(pillRect, pillRect.height() / 2);
    applyShape(*bubble, shape);
    bubble->show();
    bubble->raise();
}

void CameraBubbleWindowsLive::hideBubble() {
    if (bubble) bubble->hide();
}

QRectF CameraBubbleWindowsLive::bubbleFrame() const { return bubble ? QRectF(bubble->geometry()) : QRectF(); }

void CameraBubbleWindowsLive::raisePanel(bool onBubble) {
    QQuickView* panel = onBubble ? bubble.get() : hud.get();
    // Hidden panels are left alone, so raising never makes one appear.
    if (panel && panel->isVisible()) panel->raise();
}

void CameraBubbleWindowsLive::prepareHUD(RecordingPillModel& pill) {
    // Made once; later calls keep the pill the panel was made with.
    if (hud) return;
    hud = makePanel(QStringLiteral("RecordingHUDPanel.qml"), {{QStringLiteral("pill"), QVariant::fromValue(&pill)}},
                    true);
}

void CameraBubbleWindowsLive::showHUD(const QRectF& frame) {
    if (!hud) return;
    hud->setGeometry(frame.toAlignedRect());
    // The pill sits in the middle of the panel; only the capsule itself is shown.
    QRegion shape;
    if (QQuickItem* root = hud->rootObject(); root && root->implicitWidth() > 0) {
        // The panel's own size is its pill's.
        const QSizeF size(root->implicitWidth(), root->implicitHeight());
        const QRectF r(QPointF((frame.width() - size.width()) / 2, (frame.height() - size.height()) / 2), size);
        shape = roundedRegion(r, r.height() / 2);
    }
    // Without a usable root size the shape stays empty, and the whole window rectangle is used
    // instead.
    applyShape(*hud, shape.isEmpty() ? QRegion(QRect(QPoint(), frame.size().toSize())) : shape);
    hud->show();
    hud->raise();
}

void CameraBubbleWindowsLive::hideHUD() {
    if (hud) hud->hide();
}

QRectF CameraBubbleWindowsLive::hudFrame() const { return hud ? QRectF(hud->geometry()) : QRectF(); }

QSizeF CameraBubbleWindowsLive::prepareBackgroundPicker(BackgroundPickerModel& model) {
    if (!picker)
        picker = makePanel(QStringLiteral("BackgroundPickerCard.qml"),
                           {{QStringLiteral("picker"), QVariant::fromValue(&model)}}, true);
    QQuickItem* root = picker->rootObject();
    // Used as a fallback size when the card's QML did not load.
    return root ? QSizeF(root->implicitWidth(), root->implicitHeight()) : QSizeF(224, 250);
}

void CameraBubbleWindowsLive::showBackgroundPicker(QPointF origin) {
    if (!picker) return;
    QQuickItem* root = picker->rootObject();
    // The size is read again, so a card whose content changed since prepare is shown at its
    // current size.
    const QSizeF size = root ? QSizeF(root->implicitWidth(), root->implicitHeight()) : QSizeF(224, 250);
    picker->setGeometry(QRectF(origin, size).toAlignedRect());
    applyShape(*picker, roundedRegion(QRectF(QPointF(), size), 16));
    picker->show();
    picker->raise();
}

void CameraBubbleWindowsLive::hideBackgroundPicker() {
    if (picker) picker->hide();
}

QSizeF CameraBubbleWindowsLive::prepareToolsMenu(CameraPreviewWindowController& controller) {
    if (!toolsMenu) {
        toolsMenu = makePanel(QStringLiteral("RecordingToolsMenu.qml"),
                              {{QStringLiteral("controller"), QVariant::fromValue(&controller)},
                               {QStringLiteral("link"), QVariant::fromValue(&toolsMenuLink)}},
                              true);
        // A menu takes the keyboard while it is open, like any menu.
        toolsMenu->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    }
    QQuickItem* root = toolsMenu->rootObject();
    if (!root) return QSizeF(240, 260);
    // Layouts settle their sizes when the window next renders; the menu is placed before that.
    const std::function<void(QQuickItem*)> settle = [&settle](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) settle(child);
        item->ensurePolished();
    };
    settle(root);
    // A second pass settles items whose sizes changed when a parent was polished in the first.
    settle(root);
    return QSizeF(root->implicitWidth(), root->implicitHeight());
}

void CameraBubbleWindowsLive::showToolsMenu(QPointF origin) {
    if (!toolsMenu) return;
    QQuickItem* root = toolsMenu->rootObject();
    const QSizeF size = root ? QSizeF(root->implicitWidth(), root->implicitHeight()) : QSizeF(240, 260);
    toolsMenu->setGeometry(QRectF(origin, size).toAlignedRect());
    applyShape(*toolsMenu, roundedRegion(QRectF(QPointF(), size), 16));
    toolsMenu->show();
    toolsMenu->raise();
    // Activating the window and focusing its first control lets the keyboard work in the menu
    // right away.
    toolsMenu->requestActivate();
    toolsMenuLink.focusFirstControl();
}

void CameraBubbleWindowsLive::hideToolsMenu() {
    if (toolsMenu) toolsMenu->hide();
}

bool CameraBubbleWindowsLive::isToolsMenuVisible() const { return toolsMenu && toolsMenu->isVisible(); }

void CameraBubbleWindowsLive::setOutsideClickHandler(std::function<void()> handler) {
    outsideClick = std::move(handler);
    // An empty handler stops polling; pointerSource is kept for later use.
    if (!outsideClick) {
        pointerWatch.stop();
        return;
    }
    if (!pointerSource) pointerSource = std::make_unique<PointerSourceLive>();
    buttonWasDown = true;  // a press already under way when watching starts is not a new click
    pointerWatch.start();
}

void CameraBubbleWindowsLive::watchPointer() {
    const std::optional<PointerState> state = pointerSource ? pointerSource->query() : std::nullopt;
    if (!state) return;
    // Only a change from up to down counts: a button held across ticks fires once.
    const bool pressed = state->leftButtonDown && !buttonWasDown;
    buttonWasDown = state->leftButtonDown;
    if (!pressed || !outsideClick) return;
    const QPoint at(qRound(state->x), qRound(state->y));
    // A press inside any visible panel, the question dialog included, is not an outside click.
    for (const QQuickView* w : {bubble.get(), hud.get(), picker.get(), toolsMenu.get(), question.get()})
        if (w && w->isVisible() && w->geometry().contains(at)) return;
    // A copy keeps the callable alive even if the handler clears or replaces outsideClick while it
    // runs.
    const auto handler = outsideClick;
    handler();
}

void CameraBubbleWindowsLive::confirm(Question q, std::function<void(bool)> answer) {
    if (!asking) asking = std::make_unique<RecordingQuestion>();
    // The question is registered before the window is made or shown, so its answer callback is in
    // place first.
    asking->ask(q == Question::deleteTake ? RecordingQuestion::Kind::deleteTake : RecordingQuestion::Kind::restartTake,
                std::move(answer));
    if (!question) {
        question = makePanel(QStringLiteral("RecordingConfirmCard.qml"),
                             {{QStringLiteral("question"), QVariant::fromValue(asking.get())}}, false);
        question->setTitle(QStringLiteral("Brivel"));
        // Any answer closes the dialog.
        QObject::connect(asking.get(), &RecordingQuestion::answered, question.get(), &QQuickView::close);
        // Closed by the window manager without an answer: keep recording.
        QObject::connect(question.get(), &QQuickView::visibleChanged, asking.get(), [q = asking.get()](bool visible) {
            // A dialog that hides while its question still waits answers false.
            if (!visible && q->isWaiting()) q->answer(false);
        });
    }
    const QQuickItem* root = question->rootObject();
    // A fixed width of 360 and the content's height rounded up (200 if the QML did not load);
    // equal minimum and maximum sizes stop resizing.
    const QSize size(360, root ? int(std::ceil(root->implicitHeight())) : 200);
    question->setMinimumSize(size);
    question->setMaximumSize(size);
    question->resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        question->setPosition(screen->availableGeometry().center() -
                              QPoint(question->width() / 2, question->height() / 2));
    question->show();
    question->raise();
    question->requestActivate();
}

}  // namespace brivel
