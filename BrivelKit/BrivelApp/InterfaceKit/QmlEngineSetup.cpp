#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"

#include "BrivelApp/InterfaceKit/ButtonAccessible.h"
#include "BrivelApp/InterfaceKit/ButtonKeys.h"
#include "BrivelApp/InterfaceKit/InputAccessible.h"
#include "BrivelApp/InterfaceKit/ValueIndicator.h"

#include <QQmlEngine>
#include <QQuickWindow>

namespace brivel {

Result<void, InterfaceFontsError> QmlEngineSetup::prepareApplication() {
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    ValueIndicator::installAccessibility();
    ButtonAccessible::install();
    ButtonKeys::install();
    InputAccessible::install();
    return InterfaceFonts::install();
}

void QmlEngineSetup::prepareEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
}

}  // namespace brivel
