#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"

#include <QQmlEngine>
#include <QQuickWindow>

namespace brivel {

Result<void, InterfaceFontsError> QmlEngineSetup::prepareApplication() {
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    return InterfaceFonts::install();
}

void QmlEngineSetup::prepareEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
}

}  // namespace brivel
