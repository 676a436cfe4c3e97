// bare_quick_window: the reference of responsiveness_bench's start-up figure. A Qt Quick window
// of the main window's size with one line of text, and nothing else; prints the monotonic
// clock's reading in whole milliseconds when its first frame is swapped, then ends.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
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
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("first frame at monotonic %lld ms\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    return app.exec();
}
