#pragma once
// What every program that shows the application's QML does once, before loading its first file:
//   Q_IMPORT_QML_PLUGIN(BrivelPlugin)        // once, in the program's main.cpp
//   QmlEngineSetup::prepareApplication();    // after QGuiApplication exists
//   QmlEngineSetup::prepareEngine(engine);   // for each engine
//   engine.load(QUrl("qrc:/Brivel/qml/<Subsystem>/<File>.qml"));

#include "BrivelApp/InterfaceKit/InterfaceFonts.h"

#include <filesystem>

class QProcessEnvironment;
class QQmlEngine;

namespace brivel {

struct QmlEngineSetup {
    // Loads the interface fonts, chooses the text rendering of a desktop application (hinted
    // native glyphs) and lets the accessibility bus read the values of value indicators, the
    // roles, states and actions of the kit's buttons and the states, texts and values of text
    // fields and sliders; lets Return and Enter press the kit's buttons and menu items as Space
    // does; chooses the scene graph's renderer (drawsInSoftware). Fails when a font is missing.
    static Result<void, InterfaceFontsError> prepareApplication();
    // Whether the windows are drawn by Qt Quick's software renderer (QPainter) rather than
    // through OpenGL: where there is no graphics device (no DRM render node in `devices`, as
    // /dev/dri) or Mesa is told to rasterize in software (LIBGL_ALWAYS_SOFTWARE), OpenGL is
    // Mesa's software rasterizer, which compiles each new shader with LLVM on the render thread
    // while the GUI thread waits for its next frame (seconds on a busy machine, at each page
    // that brings new materials); the software renderer compiles nothing. A renderer the
    // environment names (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left to Qt.
    static bool drawsInSoftware(const std::filesystem::path& devices, const QProcessEnvironment& environment);
    // Lets the engine find the "Brivel" module compiled into the program.
    static void prepareEngine(QQmlEngine& engine);
};

}  // namespace brivel
