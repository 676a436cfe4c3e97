// A small application for the element privacy tests: one window with a form
// (a name field in blue letters, a secret field in red letters on green, and a
// button) on a plain background, exposed on
// the accessibility bus. Prints "ready <pid>" once the window shows.
//
//   brivel-privacy-target [--title T] [--x X --y Y] [--width W --height H] [--cover] [--move SPEED] [--widgets]
// --cover makes a plain orange window without controls, for covering the form.
// --widgets makes the same form of Qt Widgets (line edits in a plain top-level widget) in place of Qt Quick.
// --move SPEED moves the window without pause around a rectangle of 800 x 300
// pixels whose top-left corner is the start position (right, down, left, up), at
// SPEED pixels per second, from the moment it shows.

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QPalette>
#include <QPoint>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// Where the window's top-left corner is after `travelled` pixels around the loop.
QPoint onLoop(QPoint start, double travelled) {
    constexpr double across = 800, down = 300;
    double d = std::fmod(travelled, 2 * (across + down));
    if (d < across) return start + QPoint(int(d), 0);
    d -= across;
    if (d < down) return start + QPoint(int(across), int(d));
    d -= down;
    if (d < across) return start + QPoint(int(across - d), int(down));
    d -= across;
    return start + QPoint(0, int(down - d));
}

void sayReady() {
    std::printf("ready %d\n", int(getpid()));
    std::fflush(stdout);
}

// The form of Qt Widgets: a plain top-level widget (the bus shows it as a filler, not a frame)
// holding two line edits and a button, where the Qt Quick form has them.
int widgetsForm(QApplication& app, const QString& title, QRect geometry) {
    QWidget window;
    window.setWindowTitle(title);
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    const auto field = [&](const QString& text, const QString& name, int y, const char* style) {
        auto* edit = new QLineEdit(text, &window);
        edit->setAccessibleName(name);
        edit->setGeometry(40, y, 300, 48);
        edit->setStyleSheet(QString::fromLatin1(style));
        return edit;
    };
    field(QStringLiteral("Visible name"), QStringLiteral("Name"), 40,
          "QLineEdit { color: #0000ff; background: #ffffff; font: bold 26px; border: none; }");
    field(QStringLiteral("SECRET-1234"), QStringLiteral("Secret"), 112,
          "QLineEdit { color: #ff0000; background: #00c000; font: bold 26px; border: none; }");
    auto* send = new QPushButton(QStringLiteral("Send"), &window);
    send->setGeometry(40, 184, 120, 40);
    window.setGeometry(geometry);
    window.show();
    QTimer::singleShot(200, &window, sayReady);  // once the window has been mapped and painted
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    bool widgets = false;
    for (int i = 1; i < argc; ++i) widgets = widgets || QByteArray(argv[i]) == "--widgets";
    if (widgets) {
        QApplication app(argc, argv);
        QString title = QStringLiteral("Privacy target");
        int x = 200, y = 200, width = 480, height = 320;
        const QStringList args = app.arguments();
        for (int i = 1; i + 1 < args.size(); ++i) {
            if (args[i] == "--title") title = args[i + 1];
            else if (args[i] == "--x") x = args[i + 1].toInt();
            else if (args[i] == "--y") y = args[i + 1].toInt();
            else if (args[i] == "--width") width = args[i + 1].toInt();
            else if (args[i] == "--height") height = args[i + 1].toInt();
        }
        return widgetsForm(app, title, QRect(x, y, width, height));
    }
    QGuiApplication app(argc, argv);
    QString title = QStringLiteral("Privacy target");
    int x = 200, y = 200, width = 480, height = 320;
    bool cover = false;
    double speed = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == "--title") title = next, ++i;
        else if (a == "--x") x = next.toInt(), ++i;
        else if (a == "--y") y = next.toInt(), ++i;
        else if (a == "--width") width = next.toInt(), ++i;
        else if (a == "--height") height = next.toInt(), ++i;
        else if (a == "--cover") cover = true;
        else if (a == "--move") speed = next.toDouble(), ++i;
    }
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty("windowTitle", title);
    engine.rootContext()->setContextProperty("startX", x);
    engine.rootContext()->setContextProperty("startY", y);
    engine.rootContext()->setContextProperty("startWidth", width);
    engine.rootContext()->setContextProperty("startHeight", height);
    engine.rootContext()->setContextProperty("coverOnly", cover);
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
Window {
    visible: true
    title: windowTitle
    x: startX; y: startY; width: startWidth; height: startHeight
    color: coverOnly ? "#ff8800" : "#ffffff"
    Column {
        visible: !coverOnly
        x: 40; y: 40; spacing: 24
        TextField {
            objectName: "nameField"
            width: 300; height: 48
            text: "Visible name"
            color: "#0000ff"
            font.pixelSize: 26
            font.bold: true
            Accessible.name: "Name"
        }
        TextField {
            objectName: "secretField"
            width: 300; height: 48
            text: "SECRET-1234"
            color: "#ff0000"
            font.pixelSize: 26
            font.bold: true
            background: Rectangle { color: "#00c000" }
            Accessible.name: "Secret"
        }
        Button { text: "Send"; Accessible.name: "Send" }
    }
}
)");
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QTimer mover;
    QElapsedTimer moving;
    QObject::connect(&mover, &QTimer::timeout, window, [&] {
        window->setPosition(onLoop(QPoint(x, y), speed * moving.elapsed() / 1000.0));
    });
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        static bool said = false;
        if (said) return;
        said = true;
        sayReady();
        if (speed > 0) {
            moving.start();
            mover.setTimerType(Qt::PreciseTimer);
            mover.start(5);
        }
    });
    return app.exec();
}
