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

std::unique_ptr<QQuickView> makeFloatingView(QQmlEngine& engine, const QString& file, const QVariantMap& properties,
                                             std::string_view owner) {
    auto view = std::make_unique<QQuickView>(&engine, nullptr);
    QSurfaceFormat format = view->format();
    format.setAlphaBufferSize(8);
    view->setFormat(format);
    view->setColor(Qt::transparent);
    view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view->setProperty("_q_showWithoutActivating", true);
    view->setInitialProperties(properties);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Brivel/qml/PrivacyDrawing/") + file));
    if (view->status() == QQuickView::Error) {
        for (const auto& e : view->errors())
            FileLog::log(std::string(owner) + ": " + file.toStdString() + ": " + e.toString().toStdString());
    }
    view->create();
    x11::markFloating(*view);
    return view;
}

std::unique_ptr<QQuickView> makeDisplayCover(QQmlEngine& engine, const Rect& frame, const QString& file,
                                             const QVariantMap& properties, std::string_view owner,
                                             DisplayStill stillWanted) {
    QScreen* display = screenAt(frame);
    // The still is taken before the window covers the display.
    QImage still;
    if (stillWanted == DisplayStill::whereOpaque && !x11::compositorRunning() && display)
        still = display->grabWindow(0).toImage();
    std::unique_ptr<QQuickView> view = makeFloatingView(engine, file, properties, owner);
    if (display) view->setScreen(display);
    const double ratio = display ? display->devicePixelRatio() : 1;
    // One row short of the display: window managers treat an undecorated window that fills a
    // display as full-screen and put it above every other window once it has the focus, and the
    // other floating windows (the pill, the toolbar, the picker's banner) must stay above it.
    QRect area = logicalRect(frame, ratio);
    area.setHeight(area.height() - 1);
    view->setGeometry(area);
    if (auto* cover = qobject_cast<DesktopOverlayItem*>(view->rootObject())) {
        cover->setOrigin({frame.x, frame.y});
        cover->setPixelRatio(ratio);
        cover->setBackground(std::move(still));
    }
    return view;
}

void giveKeyboard(QQuickView& view) {
    if (xcb_connection_t* c = x11::connection()) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(view.winId()), XCB_CURRENT_TIME);
        xcb_flush(c);
    } else {
        view.requestActivate();
    }
    if (QQuickItem* root = view.rootObject()) root->forceActiveFocus(Qt::OtherFocusReason);
}

void retireView(std::unique_ptr<QQuickView> view) {
    if (!view) return;
    view->hide();
    view.release()->deleteLater();
}

}  // namespace brivel
