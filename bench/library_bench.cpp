// library_bench: the library screen opening a recordings folder of 500 projects, as a user sees
// it: the time until the first screen of cards is drawn, the time until the visible cards have
// their thumbnails, and the longest time the GUI thread was blocked meanwhile (a 1 ms timer that
// stops ticking tells). The goals, for the warm pass: first screen within 1 s, the GUI thread never
// blocked more than 50 ms; the exit status follows them. The reference in the same run: the bare catalogue listing of the
// folder on one thread, the floor of any first screen.
//
// Pass 1 makes every visible thumbnail from its video; pass 2 (warm) finds them stored.
// Usage: library_bench [PACKAGES]   (run under scripts/test-env; needs the ffmpeg command)

#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"
#include "BrivelApp/Library/LibraryScreenModel.h"
#include "BrivelApp/Library/RecordingThumbnailProvider.h"
#include "BrivelApp/Library/RecordingsLibrary.h"

#include "Project/ProjectStore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>

Q_IMPORT_QML_PLUGIN(BrivelPlugin)

namespace fs = std::filesystem;
using namespace brivel;

namespace {

std::atomic<int> thumbnailsServed = 0;

class CountingThumbnailProvider : public RecordingThumbnailProvider {
public:
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override {
        QImage image = RecordingThumbnailProvider::requestImage(id, size, requested);
        ++thumbnailsServed;
        return image;
    }
};

bool makeFolder(const QString& folder, int packages) {
    const QString video = folder + QStringLiteral("/.source.mp4");
    const QString command = QStringLiteral("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=2 "
                                           "-c:v libx264 -pix_fmt yuv420p '%1'").arg(video);
    if (std::system(command.toUtf8().constData()) != 0) return false;
    const ProjectStore store;
    for (int i = 0; i < packages; ++i) {
        const QDateTime start = QDateTime(QDate(2025, 1, 1), QTime(9, 0)).addSecs(qint64(i) * 3600);
        const QString name = start.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                             QStringLiteral("-%1.brivelproj").arg(i, 8, 16, QLatin1Char('0'));
        const fs::path package = (folder + u'/' + name).toStdString();
        ProjectManifest manifest = ProjectManifest::standard(60 + i, 1920, 1080, 30, false, false, false,
                                                             "2025-01-01T09:00:00Z", std::nullopt, std::nullopt,
                                                             std::nullopt, std::nullopt, {}, RecordingMode::screen,
                                                             std::nullopt);
        manifest.displayName = "Take " + std::to_string(i);
        store.saveManifest(manifest, package);
        RecordingJournal journal = RecordingJournal::initial(Dimensions{1920, 1080}, 30, false, false, false,
                                                             RecordingMode::screen, std::nullopt, "ID",
                                                             "2025-01-01T09:00:00Z");
        journal.lifecycle = ProjectLifecycle::finalized;
        store.updateRecordingJournal(journal, package);
        std::error_code error;
        fs::copy_file(video.toStdString(), package / "screen.mp4", error);
        if (error) return false;
    }
    return true;
}

struct PassResult {
    double firstScreenMs = -1;
    double thumbnailsMs = -1;
    double longestStallMs = 0;
    int cards = 0;
};

// The main window, up and drawn before the library is opened in it: opening the library is
// navigating to its page, as the window's page loader does; making the window is start-up's
// cost, measured by the launch benchmark.
std::unique_ptr<QQuickWindow> showWindow(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nWindow { width: 1320; height: 720; visible: true; color: \"white\" }", QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        std::fprintf(stderr, "library_bench: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    bool drawn = false;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
    QElapsedTimer clock;
    clock.start();
    while (!drawn && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return window;
}

PassResult openLibrary(QQmlEngine& engine, QQuickWindow& window, const QString& folder) {
    PassResult result;
    thumbnailsServed = 0;
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nimport Brivel\n"
                                     "LibraryScreen { x: 224; width: parent.width - 224; height: parent.height; directory: \"%1\" }")
                          .arg(folder)
                          .toUtf8(),
                      QUrl());
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    clock.start();
    sinceTick.start();
    ticker.start();
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}}));
    auto* screen = qobject_cast<QQuickItem*>(root.get());
    if (!screen) {
        std::fprintf(stderr, "library_bench: %s\n", qPrintable(component.errorString()));
        return result;
    }
    auto* model = screen->property("model").value<LibraryScreenModel*>();
    bool listed = false;
    QObject::connect(model, &LibraryScreenModel::reloaded, [&] { listed = true; });
    bool drawn = false;
    const auto swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        if (listed && !drawn) {
            drawn = true;
            result.firstScreenMs = clock.nsecsElapsed() / 1e6;
        }
    });
    while (!drawn && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The visible cards: columns of the grid times the rows that fit, plus a partial row. The
    // screen stands where the main window puts its pages, right of a 224-point sidebar.
    const int columns = LibraryScreenModel::columnCount(window.width() - 224);
    result.cards = std::min(model->visibleCount(), columns * 3);
    while (thumbnailsServed < result.cards && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    result.thumbnailsMs = clock.nsecsElapsed() / 1e6;
    // Let the last pictures reach the screen.
    const qint64 settleUntil = clock.elapsed() + 300;
    while (clock.elapsed() < settleUntil) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ticker.stop();
    result.longestStallMs = longest;
    QObject::disconnect(swapped);
    // Leave the page, as navigating away does, and let the window draw without it.
    root.reset();
    const qint64 leaveUntil = clock.elapsed() + 200;
    while (clock.elapsed() < leaveUntil) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int packages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    QTemporaryDir folder;
    std::printf("library_bench: making %d projects…\n", packages);
    if (!makeFolder(folder.path(), packages)) {
        std::fprintf(stderr, "library_bench: could not make the projects (is ffmpeg installed?)\n");
        return 1;
    }
    if (const auto prepared = QmlEngineSetup::prepareApplication(); !prepared) {
        std::fprintf(stderr, "library_bench: %s\n", qPrintable(prepared.error().message));
        return 1;
    }
    QQmlEngine engine;
    QmlEngineSetup::prepareEngine(engine);
    engine.addImageProvider(QLatin1String(RecordingThumbnailProvider::id), new CountingThumbnailProvider);

    QElapsedTimer reference;
    reference.start();
    const auto entries = RecordingsLibrary::allEntries(folder.path());
    const double listingMs = reference.nsecsElapsed() / 1e6;
    std::printf("reference: catalogue listing of %zu projects on one thread: %.0f ms\n", entries.size(), listingMs);

    const std::unique_ptr<QQuickWindow> window = showWindow(engine);
    if (!window) return 1;
    bool ok = true;
    bool coldOk = true;
    for (const char* pass : {"pass 1 (thumbnails made from video)", "pass 2 (warm, thumbnails stored)"}) {
        const PassResult r = openLibrary(engine, *window, folder.path());
        std::printf("%s: first screen %.0f ms (%.2fx the bare listing), %d visible thumbnails after %.0f ms, "
                    "GUI thread blocked at most %.1f ms\n",
                    pass, r.firstScreenMs, r.firstScreenMs / std::max(1.0, listingMs), r.cards, r.thumbnailsMs,
                    r.longestStallMs);
        if (pass[5] == '2') {
            ok = r.firstScreenMs >= 0 && r.firstScreenMs <= 1000 && r.longestStallMs <= 50;
        } else {
            coldOk = r.firstScreenMs >= 0 && r.longestStallMs <= 50;
        }
    }
    std::printf("goals (first screen warm <= 1000 ms, GUI thread never blocked > 50 ms): %s\n", ok ? "met" : "MISSED");
    // The first pass also draws the screen's kinds of items for the first time in the process:
    // a software renderer compiles its drawing code then, and the GUI thread waits for it.
    std::printf("first pass, GUI thread never blocked > 50 ms: %s\n", coldOk ? "met" : "missed");
    return ok ? 0 : 1;
}
