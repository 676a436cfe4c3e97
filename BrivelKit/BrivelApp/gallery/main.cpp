// brivel-gallery: every piece of the interface kit in one window, for looking at and for the
// screenshot test. Not the application.
#include "GalleryWindow.h"
#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/BrivelL10nSingleton.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QSettings>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(BrivelPlugin)
Q_IMPORT_QML_PLUGIN(BrivelGalleryPlugin)

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // QSettings() stores under these names, so the language written below lands in the gallery's
    // own settings.
    QCoreApplication::setOrganizationName(QStringLiteral("Brivel"));
    QCoreApplication::setApplicationName(QStringLiteral("Brivel Gallery"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Render the window to this PNG file and quit."),
                                        QStringLiteral("file"));
    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("Interface language: english, russian or system."),
                                      QStringLiteral("language"));
    parser.addOptions({screenshot, language});
    parser.process(app);

    // The language is written and announced before the engine is prepared, so the gallery's first
    // load already uses it.
    if (parser.isSet(language)) {
        QSettings().setValue(brivel::BrivelL10n::languageSettingsKey(), parser.value(language));
        brivel::BrivelL10n::languageSettingChanged();
        brivel::BrivelL10nSingleton::postLanguageDidChange();
    }
    // This must run before GalleryWindow::open, which needs the interface fonts installed.
    if (const auto prepared = brivel::QmlEngineSetup::prepareApplication(); !prepared) {
        std::fprintf(stderr, "brivel-gallery: %s\n", qPrintable(prepared.error().message));
        return 1;
    }
    QString error;
    const auto gallery = brivel::GalleryWindow::open(error);
    if (!gallery) {
        std::fprintf(stderr, "brivel-gallery: %s\n", qPrintable(error));
        return 1;
    }
    // With --screenshot, the window is drawn once and saved to the named file, and the program
    // exits without entering the event loop. A null grab or a failed save exits with 1.
    if (parser.isSet(screenshot)) {
        const QImage image = gallery->showAndCapture();
        if (image.isNull() || !image.save(parser.value(screenshot))) {
            std::fprintf(stderr, "brivel-gallery: could not write %s\n", qPrintable(parser.value(screenshot)));
            return 1;
        }
        return 0;
    }
    // Otherwise the gallery stays open for viewing until its last window closes.
    gallery->window()->show();
    return app.exec();
}
