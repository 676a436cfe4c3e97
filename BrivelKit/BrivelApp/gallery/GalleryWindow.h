#pragma once
// The gallery window, shared by the brivel-gallery program and the screenshot test.

#include <QImage>
#include <QString>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace brivel {

class GalleryWindow {
public:
    // Loads the gallery into a new engine and returns the window, or nullptr with the QML errors
    // in `error`. The interface fonts must already be installed (QmlEngineSetup).
    static std::unique_ptr<GalleryWindow> open(QString& error);
    ~GalleryWindow();

    QQuickWindow* window() const { return quickWindow; }
    // Shows the window, waits until it has been drawn on screen and grabs what the screen shows.
    QImage showAndCapture();

private:
    GalleryWindow() = default;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* quickWindow = nullptr;
};

}  // namespace brivel
