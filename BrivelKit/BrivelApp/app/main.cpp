// brivel: the application. One instance per user and display: a second launch hands its
// arguments to the running one, which comes forward.
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/LogMessageHandler.h"
#include "BrivelApp/AppCore/StandardDialogTexts.h"
#include "BrivelApp/AppCore/TimingMark.h"
#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"
#include "BrivelApp/Shell/AppDelegate.h"
#include "BrivelApp/Shell/BundleInfo.h"
#include "BrivelApp/Shell/SingleInstance.h"
#include "Foundation/PictureMemory.h"
#include "RenderEngine/ModuleLoader.h"

#include <QApplication>
#include <QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(BrivelPlugin)

int main(int argc, char** argv) {
    // Before any thread starts (the file log's among them): the pictures a take and the editor
    // free are taken again.
    if (!brivel::PictureMemory::keepForReuse()) std::fprintf(stderr, "brivel: the heap keeps its default settings\n");
    // Qt's and the interface's messages go to the one file log from the first.
    brivel::LogMessageHandler::install();
    // The steps of the start-up, for the time from a launch to the window's first content.
    brivel::TimingMark::log("brivel: main() begins");
    QApplication app(argc, argv);
    brivel::TimingMark::log("brivel: the application object is made");
    QCoreApplication::setOrganizationName(QStringLiteral("Brivel"));
    QCoreApplication::setApplicationName(QStringLiteral("Brivel"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Brivel"));
    // The version the usage milestones report.
    QCoreApplication::setApplicationVersion(brivel::BundleInfo::shortVersion().value_or(QString()));
    QGuiApplication::setDesktopFileName(QStringLiteral("brivel"));
    // Closing the window keeps the application in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = app.arguments().mid(1);
    brivel::SingleInstance instance;
    if (instance.forwardToRunningInstance(arguments)) return 0;

    if (const auto prepared = brivel::QmlEngineSetup::prepareApplication(); !prepared) {
        std::fprintf(stderr, "brivel: %s\n", qPrintable(prepared.error().message));
        return 1;
    }
    brivel::StandardDialogTexts standardTexts;
    brivel::AppDelegate delegate;
    QString error;
    if (!delegate.launch(arguments, error)) {
        std::fprintf(stderr, "brivel: %s\n", qPrintable(error));
        return 1;
    }
    // The picture and tempo modules load once the start-up has made what follows the first content
    // (the recording side, the tray icon), beside the user's first steps; a use of one before that
    // loads it on the calling thread. Those parts' threads are made before the loading holds the
    // dynamic loader's lock.
    QObject::connect(&delegate, &brivel::AppDelegate::startUpFinished, &delegate, [] {
        brivel::BackgroundJobs::run([] { brivel::ModuleLoader<brivel::VisionModule>::load(); });
        brivel::BackgroundJobs::run([] { brivel::ModuleLoader<brivel::TempoModule>::load(); });
    });
    if (!instance.listen()) std::fprintf(stderr, "brivel: later launches cannot reach this instance\n");
    QObject::connect(&instance, &brivel::SingleInstance::reopenRequested, &delegate, &brivel::AppDelegate::reopen);
    return app.exec();
}
