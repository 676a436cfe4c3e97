// bare_quick_window: the reference of responsiveness_bench's start-up figure. A Qt Quick window
// of the main window's size with one line of text, and nothing else; prints the monotonic
// clock's reading in whole milliseconds at the steps of its start (as the application logs them)
// and when its first frame is swapped, then ends.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>

static void printMark(const char* what) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%s at monotonic %lld ms\n", what,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    printMark("main() begins");
    QGuiApplication app(argc, argv);
    printMark("the application object is made");
    QQmlApplicationEngine engine;
    printMark("the main window's loading begins");
    engine.loadData(R"(
        import QtQuick
        Window {
            width: 1320
            height: 720
            visible: true
            color: "#f6f6f4"
            Text { x: 24; y: 24; text: "My recordings"; font.pixelSize: 28; font.bold: true }
        }
    )");
    if (engine.rootObjects().isEmpty()) return 1;
    printMark("the main window is made");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QObject::connect(window, &QQuickWindow::sceneGraphInitialized, window,
                     [] { printMark("the window's graphics are ready"); }, Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            printMark("first frame");
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    return app.exec();
}
