/*
 * Prepares the process for the application's QML. It chooses Qt Quick's software renderer when
 * drawsInSoftware says so, sets native text rendering, and installs the accessibility factories
 * and button key handling. Loading the fonts comes last, and its result is the result of the whole
 * preparation. prepareEngine only adds the resource root to the engine's import paths.
 */
#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"

#include "BrivelApp/InterfaceKit/ButtonAccessible.h"
#include "BrivelApp/InterfaceKit/ButtonKeys.h"
#include "BrivelApp/InterfaceKit/InputAccessible.h"
#include "BrivelApp/InterfaceKit/ValueIndicator.h"

#include "Foundation/FileLog.h"

#include <QProcessEnvironment>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace brivel {

bool QmlEngineSetup::drawsInSoftware(const std::filesystem::path& devices, const QProcessEnvironment& environment) {
    // A backend named by either variable wins: the answer is false, which leaves the choice to Qt,
    // even when LIBGL_ALWAYS_SOFTWARE is set.
    if (!environment.value(QStringLiteral("QT_QUICK_BACKEND")).isEmpty() ||
        !environment.value(QStringLiteral("QSG_RHI_BACKEND")).isEmpty())
        return false;
    // As Mesa reads the variable: "1", "true", "y" or "yes".
    const QString software = environment.value(QStringLiteral("LIBGL_ALWAYS_SOFTWARE")).toLower();
    // The value is compared lower-cased, so "TRUE" or "Yes" also count.
    if (software == u"1" || software == u"true" || software == u"y" || software == u"yes") return true;
    std::error_code error;
    // An error while opening or reading the directory ends the loop, so a missing devices
    // directory counts as having no render node. Example: a directory holding only card0 gives
    // true.
    for (std::filesystem::directory_iterator entry(devices, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD")) return false;
    }
    return true;
}

Result<void, InterfaceFontsError> QmlEngineSetup::prepareApplication() {
    if (drawsInSoftware("/dev/dri", QProcessEnvironment::systemEnvironment())) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        FileLog::log("QmlEngineSetup: no graphics device; the windows are drawn in software");
    }
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    ValueIndicator::installAccessibility();
    ButtonAccessible::install();
    ButtonKeys::install();
    InputAccessible::install();
    // The fonts come last. A failure is returned, but the steps before it stay in effect.
    return InterfaceFonts::install();
}

void QmlEngineSetup::prepareEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
}

}  // namespace brivel
