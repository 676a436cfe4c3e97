#pragma once
// What every program that shows the application's QML does once, before loading its first file:
//   Q_IMPORT_QML_PLUGIN(BrivelPlugin)        // once, in the program's main.cpp
//   QmlEngineSetup::prepareApplication();    // after QGuiApplication exists
//   QmlEngineSetup::prepareEngine(engine);   // for each engine
//   engine.load(QUrl("qrc:/Brivel/qml/<Subsystem>/<File>.qml"));

#include "BrivelApp/InterfaceKit/InterfaceFonts.h"

class QQmlEngine;

namespace brivel {

struct QmlEngineSetup {
    // Loads the interface fonts, chooses the text rendering of a desktop application (hinted
    // native glyphs) and lets the accessibility bus read the values of value indicators, the
    // roles, states and actions of the kit's buttons and the states, texts and values of text
    // fields and sliders; lets Return and Enter press the kit's buttons and menu items as Space
    // does. Fails when a font is missing.
    static Result<void, InterfaceFontsError> prepareApplication();
    // Lets the engine find the "Brivel" module compiled into the program.
    static void prepareEngine(QQmlEngine& engine);
};

}  // namespace brivel
