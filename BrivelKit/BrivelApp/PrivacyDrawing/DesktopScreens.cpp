#include "DesktopScreens.h"

#include "DesktopOverlayItem.h"

#include "BrivelApp/AppCore/FloatingWindowX11.h"

#include "Foundation/FileLog.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSurfaceFormat>

#include <xcb/xcb.h>

#include <string>

namespace brivel {

void makeFloating(QWindow& window) {
    QSurfaceFormat format = window.format();
    format.setAlphaBufferSize(8);
    window.setFormat(format);
    window.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setProperty("_q_showWithoutActivating", true);
}

void createFloating(QWindow& window) {
    window.create();
    x11::markFloating(window);
}

double placeOverDisplay(QWindow& window, const Rect& frame) {
    QScreen* display = screenAt(frame);
    if (display) window.setScreen(display);
    const double ratio = display ? display->devicePixelRatio() : 1;
    // One row short of the display: window managers treat an undecorated window that fills a
    // display as full-screen and put it above every other window once it has the focus, and the
    // other floating windows (the pill, the toolbar, the picker's banner) must stay above it.
    QRect area = logicalRect(frame, ratio);
    area.setHeight(area.height() - 1);
    window.setGeometry(area);
    return ratio;
}

std::unique_ptr<QQuickView> makeFloatingView(QQmlEngine& engine, const QString& file, const QVariantMap& properties,
                                             std::string_view owner) {
    auto view = std::make_unique<QQuickView>(&engine, nullptr);
    makeFloating(*view);
    view->setColor(Qt::transparent);
    view->setInitialProperties(properties);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Brivel/qml/PrivacyDrawing/") + file));
    if (view->status() == QQuickView::Error) {
        for (const auto& e : view->errors())
            FileLog::log(std::string(owner) + ": " + file.toStdString() + ": " + e.toString().toStdString());
    }
    createFloating(*view);
    return view;
}

std::unique_ptr<QQuickView> makeDisplayCover(QQmlEngine& engine, const Rect& frame, const QString& file,
                                             const QVariantMap& properties, std::string_view owner) {
    std::unique_ptr<QQuickView> view = makeFloatingView(engine, file, properties, owner);
    const double ratio = placeOverDisplay(*view, frame);
    if (auto* cover = qobject_cast<DesktopOverlayItem*>(view->rootObject())) {
        cover->setOrigin({frame.x, frame.y});
        cover->setPixelRatio(ratio);
        // The display under the window, live and without this application's own windows (the
        // main window, just hidden, is not yet repainted over by what lies beneath it).
        if (!x11::compositorRunning()) cover->followDisplay(frame);
    }
    return view;
}

void giveKeyboard(QWindow& window) {
    if (xcb_connection_t* c = x11::connection()) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window.winId()), XCB_CURRENT_TIME);
        xcb_flush(c);
    } else {
        window.requestActivate();
    }
}

void giveKeyboard(QQuickView& view) {
    giveKeyboard(static_cast<QWindow&>(view));
    if (QQuickItem* root = view.rootObject()) root->forceActiveFocus(Qt::OtherFocusReason);
}

void retireView(std::unique_ptr<QWindow> view) {
    if (!view) return;
    view->hide();
    view.release()->deleteLater();
}

}  // namespace brivel
