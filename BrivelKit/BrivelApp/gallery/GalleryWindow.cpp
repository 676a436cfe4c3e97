/*
 * Loads the gallery QML into an engine that the window owns and picks the first root object as its
 * window. showAndCapture then shows that window, waits until it is exposed and has drawn for a
 * while, and grabs it from the screen. open must succeed before showAndCapture is called, since
 * the capture uses the window it found.
 */
#include "GalleryWindow.h"

#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest/QTest>

namespace brivel {

std::unique_ptr<GalleryWindow> GalleryWindow::open(QString& error) {
    std::unique_ptr<GalleryWindow> gallery(new GalleryWindow());
    gallery->engine = std::make_unique<QQmlApplicationEngine>();
    QmlEngineSetup::prepareEngine(*gallery->engine);
    QStringList warnings;
    // Warnings are gathered so that a failed load reports the QML errors instead of a bare
    // message.
    QObject::connect(gallery->engine.get(), &QQmlApplicationEngine::warnings,
                     [&warnings](const QList<QQmlError>& list) {
                         for (const QQmlError& e : list) warnings.append(e.toString());
                     });
    gallery->engine->load(QUrl(QStringLiteral("qrc:/BrivelGallery/Gallery.qml")));
    const QList<QObject*> roots = gallery->engine->rootObjects();
    gallery->quickWindow = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!gallery->quickWindow) {
        error = warnings.isEmpty() ? QStringLiteral("the gallery did not load") : warnings.join(u'\n');
        return nullptr;
    }
    return gallery;
}

GalleryWindow::~GalleryWindow() = default;

QImage GalleryWindow::showAndCapture() {
    quickWindow->show();
    // If the window is not exposed within ten seconds, a null image is returned, and callers treat
    // that as a failure.
    if (!QTest::qWaitForWindowExposed(quickWindow, 10000)) return {};
    // Let the window manager place it and the scene graph draw a few frames.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 800) QTest::qWait(50);
    return quickWindow->screen()->grabWindow(quickWindow->winId()).toImage();
}

}  // namespace brivel
