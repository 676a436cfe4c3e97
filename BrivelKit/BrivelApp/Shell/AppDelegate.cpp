#include "AppDelegate.h"

#include "ApplicationQuit.h"
#include "LiveDependencies.h"
#include "RecorderPreparingLive.h"
#include "StatusItemController.h"
#include "BrivelApp/AppCore/AppNotifications.h"
#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/FloatingWindowX11.h"
#include "BrivelApp/AppCore/GuiStallTrace.h"
#include "BrivelApp/AppCore/TimingMark.h"
#include "BrivelApp/AppCore/UsageMeasurement.h"
#include "BrivelApp/Editor/EditorPageServices.h"
#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"
#include "BrivelApp/Launcher/LauncherAssembly.h"
#include "BrivelApp/Library/RecordingThumbnailProvider.h"
#include "BrivelApp/Library/RecordingsLibrary.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolsWindowsLive.h"
#include "BrivelApp/RecordingControl/CameraPreviewWindowController.h"
#include "BrivelApp/Upload/GoogleDriveController.h"

#include "Foundation/FileLog.h"
#include "Project/RecoveryCoordinator.h"

#include <filesystem>

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <utility>

namespace brivel {
namespace {

const QString geometryKey = QStringLiteral("mainWindow/geometry");  // the content's area, as earlier versions kept it
const QString placeKey = QStringLiteral("mainWindow/place");  // the frame's top-left corner and the window's size
constexpr int titleBarAllowance = 40;
constexpr QSize defaultSize(1320, 720);
constexpr QSize minimumSize(900, 600);

}  // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
}

AppDelegate::~AppDelegate() {
    saveGeometry();
    // The windows are torn down after this body (with the engine). Their items tell the
    // accessibility bus of every change on the way (each child shown or hidden as its parent
    // goes), and a bus with a listener (a screen reader) answers by reading the items back:
    // their parents and children, some already destroyed. The application leaves the bus first:
    // nothing of the teardown is announced, and no control reads its accessible side again.
    QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
    QAccessible::setActive(false);
}

QString AppDelegate::effectiveRecordingsDirectory() {
    return QString::fromStdString(AppSettings().effectiveRecordingsDirectory().string());
}

bool AppDelegate::launch(const QStringList& arguments, QString& error) {
    stallTrace = GuiStallTrace::fromEnvironment();
    const QString folder = effectiveRecordingsDirectory();
    // With the user's consent: the first opening, and whatever earlier runs left unsent.
    usage = std::make_unique<UsageMeasurement>(makeLiveUsageMeasurementOptions());
    model.setUsageMeasurement(usage.get());
    if (usage->consent() == true) {
        usage->record(UsageMeasurement::Milestone::firstOpen);
        usage->scheduleFlush();
    }

    // One playback engine for every editor page, playing through the sound device.
    editorPages = std::make_unique<EditorPageServices>(makeLiveEditorPageDependencies(*usage));
    model.setEditorPages(editorPages.get());
    engine = std::make_unique<QQmlApplicationEngine>();
    QmlEngineSetup::prepareEngine(*engine);
    engine->addImageProvider(QLatin1String(RecordingThumbnailProvider::id), new RecordingThumbnailProvider);
    // The errors of loading the window are collected for the caller only while it loads: the list
    // lives in this frame, and warnings reported later (a binding failing on some page) must not
    // reach it once launch() has returned.
    QStringList warnings;
    const QMetaObject::Connection collecting =
        connect(engine.get(), &QQmlApplicationEngine::warnings, this, [&warnings](const QList<QQmlError>& list) {
            for (const QQmlError& e : list) warnings.append(e.toString());
        });
    model.setRecordingsDirectory(folder);
    // What the first frame shows none of (the recording side, the Google Drive account, whose
    // stored sign-in is looked up in the keyring) is made once the window shows its first
    // content, or at once when a screen other than the library is asked for before that.
    connect(&model, &MainWindowModel::aboutToNavigate, this, &AppDelegate::completeStartUp);
    connect(&model, &MainWindowModel::quitRequested, this, &AppDelegate::quit);
    // The editor's new clips and takes prepare the recorder and open the record page.
    connect(&model, &MainWindowModel::addClipRequested, this, [this](const QUrl& project) {
        completeStartUp();
        model.startAddingClip(project, *preparing);
    });
    connect(&model, &MainWindowModel::replaceTakeRequested, this,
            [this](const QUrl& project, TimeRange range, double editedStart, bool videoOnly) {
                completeStartUp();
                model.startReplacingTake(project, range, editedStart, *preparing, videoOnly);
            });
    engine->setInitialProperties({{QStringLiteral("windowModel"), QVariant::fromValue(&model)}});
    TimingMark::log("AppDelegate: the main window's loading begins");
    engine->load(QUrl(QStringLiteral("qrc:/Brivel/qml/Shell/MainWindow.qml")));
    TimingMark::log("AppDelegate: the main window is made");
    disconnect(collecting);
    const QList<QObject*> roots = engine->rootObjects();
    window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!window) {
        error = warnings.isEmpty() ? QStringLiteral("the main window did not load") : warnings.join(u'\n');
        return false;
    }
    window->setMinimumSize(minimumSize);
    // As it maps (at the launch, and coming back after a take on a busy machine) the window shows
    // its own background until its first frame is drawn, not what lay beneath it.
    x11::fillBeforeDrawn(*window, window->color());
    restoreGeometry();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::saveGeometry);
    // The frame is remembered shortly after each move or resize while the window is shown.
    geometrySave.setSingleShot(true);
    geometrySave.setInterval(400);
    connect(&geometrySave, &QTimer::timeout, this, &AppDelegate::saveGeometry);
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged}) {
        connect(window, signal, &geometrySave, qOverload<>(&QTimer::start));
    }

    startRecovery(folder);

    // The rest of the start-up follows the first content, a step at a time (finishStartUp). The
    // tray icon comes after a second at the latest (a window that steps aside for a take at once
    // shows no content): the desktop's tray answers over D-Bus and X, and the first frame need not
    // wait for it.
    connect(this, &AppDelegate::firstContentShown, this, &AppDelegate::finishStartUp);
    QTimer::singleShot(1000, this, &AppDelegate::showStatusItem);

    markFirstContentFrame();
    bringMainWindowForward();
    TimingMark::log("AppDelegate: the main window is shown");
    handleArguments(LaunchArguments::parse(arguments));
    return true;
}

void AppDelegate::finishStartUp() {
    // Each step in a turn of the event loop of its own, after the window's own reaction to its
    // first frame (reading the other pages in the background): a click or a key that comes
    // meanwhile (Record, at once) waits for one step at most, not for the whole start-up.
    QTimer::singleShot(0, this, [this] {
        completeStartUp();
        QTimer::singleShot(0, this, [this] {
            showStatusItem();
            QTimer::singleShot(0, this, &AppDelegate::startUpFinished);
        });
    });
}

void AppDelegate::completeStartUp() {
    if (!drive) {
        drive = std::make_unique<GoogleDriveController>(makeLiveGoogleDriveDependencies());
        model.setDriveController(drive.get());
    }
    makeRecordingSide();
}

void AppDelegate::makeRecordingSide() {
    if (recording) return;
    recording = std::make_unique<LauncherAssembly>(model.recordingsDirectory().toStdString(), *engine);
    RecorderViewModel& recorder = recording->recorder();
    // The bubble and the pill float over the screen while a take records.
    bubble = std::make_unique<CameraPreviewWindowController>(makeLiveCameraPreviewCollaborators(*engine));
    bubble->connectRecorder(recorder);
    // The drawing tools' overlays and toolbar, shown while a screen take records.
    recorder.recordingTools().setWindows(std::make_unique<RecordingToolsWindowsLive>(*engine));
    // The main window steps aside as a take starts (its countdown over, the pill on its way) and
    // while it records, and comes back with its editor; a start that fails or is called off
    // brings it back on the record page, which says why.
    connect(&recorder, &RecorderViewModel::phaseChanged, this, [this, &recorder, starting = false]() mutable {
        if ((recorder.isPreparing() || recorder.isRecording()) && window) window->hide();
        if (std::exchange(starting, recorder.isPreparing()) && !recorder.isPreparing() && !recorder.isRecording())
            bringMainWindowForward();
        // The tray icon is filled exactly while a take records.
        if (statusItem) statusItem->setRecording(recorder.isRecording());
        // The library leaves out the take being recorded until it is finished.
        const std::optional<std::filesystem::path> package = recorder.packageInProgress();
        model.setPackageInProgress(package ? QString::fromStdString(package->string()) : QString());
    });
    quitting = std::make_unique<ApplicationQuit>(recorder, [] { QCoreApplication::quit(); });
    // The page is made while the window is still aside, so that the window comes back showing it
    // rather than an empty body until its first frame.
    connect(&recorder, &RecorderViewModel::editorRequested, this, [this](const QString& project) {
        model.go(MainScreen::editor(QUrl::fromLocalFile(project)));
        bringMainWindowForward();
    });
    connect(&recorder, &RecorderViewModel::launcherRequested, this, [this] {
        model.go(MainScreen::record());
        bringMainWindowForward();
    });
    connect(&recorder, &RecorderViewModel::recordingCompleted, this,
            [this] { usage->record(UsageMeasurement::Milestone::firstRecording); });
    // The editor's "Add clip", "Replace take" and "Replace video" prepare this recorder; leaving
    // the record page switches the camera preview off and drops a preparation not yet recorded.
    preparing = std::make_unique<RecorderPreparingLive>(recorder);
    model.setRecorder(preparing.get());
    connect(&model, &MainWindowModel::recordPageLeft, &recorder, [&recorder] {
        recorder.setCameraPreviewEnabled(false);
        recorder.cancelAppendPreparation();
    });
    QPointer<RecorderViewModel> weakRecorder(&recorder);
    // Applications hidden on the settings page are left out of the launcher's lists and of the
    // next take at once.
    connect(&model, &MainWindowModel::capturePrivacyPolicyChanged, this, [weakRecorder] {
        if (weakRecorder) weakRecorder->setCapturePrivacyPolicy(AppSettings().capturePrivacyPolicy());
    });
    BackgroundJobs::run([folder = model.recordingsDirectory()] {
        const std::filesystem::path recordings = folder.toStdString();
        LauncherAssembly::removeStaleProbeFolders(recordings);
        LauncherAssembly::removeStaleProbeFolders(std::filesystem::temp_directory_path());
    });
    model.setLauncher(&recording->launcher());
}

void AppDelegate::markFirstContentFrame() {
    // The first frame swapped with the screen's content in it: the library's once its folder is
    // listed, any other screen's at once. A frame holds what the GUI thread had made when the
    // render thread synchronized with it, and is swapped later on the render thread, where the
    // mark is logged, once.
    enum : int { listing, listed, inFrame, marked };
    auto state = std::make_shared<std::atomic<int>>(model.libraryListing() ? listing : listed);
    if (state->load() == listing) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(&model, &MainWindowModel::libraryListingChanged, window, [this, state, connection, shown = window] {
            if (model.libraryListing()) return;
            QObject::disconnect(*connection);
            state->store(listed);
            shown->update();
        });
    }
    const auto advance = [state](int from, int to) {
        int expected = from;
        return state->compare_exchange_strong(expected, to);
    };
    connect(window, &QQuickWindow::sceneGraphInitialized, window,
            [] { TimingMark::log("AppDelegate: the window's graphics are ready"); },
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    connect(window, &QQuickWindow::beforeSynchronizing, window, [advance] { advance(listed, inFrame); },
            Qt::DirectConnection);
    // Then, and only then, the screens not shown are read in the background.
    connect(window, &QQuickWindow::frameSwapped, window, [this, advance, shown = window] {
            if (!advance(inFrame, marked)) return;
            TimingMark::log("AppDelegate: the window shows its content");
            QMetaObject::invokeMethod(&model, &MainWindowModel::announceFirstContent, Qt::QueuedConnection);
            QMetaObject::invokeMethod(this, &AppDelegate::firstContentShown, Qt::QueuedConnection);
        }, Qt::DirectConnection);
}

void AppDelegate::showStatusItem() {
    if (statusItem) return;
    completeStartUp();
    StatusItemController::Hooks hooks;
    hooks.showMainWindow = [this] { bringMainWindowForward(); };
    // While a take records the main window stays aside: the tray brings the floating panel forward.
    hooks.focusRecording = [this] { bringRecordingForward(); };
    hooks.showLibrary = [this] {
        bringMainWindowForward();
        model.go(MainScreen::library());
    };
    hooks.showSettings = [this] {
        bringMainWindowForward();
        model.go(MainScreen::settings());
    };
    hooks.showAbout = [this] {
        bringMainWindowForward();
        model.go(MainScreen::about());
    };
    hooks.quit = [this] { quit(); };
    statusItem = std::make_unique<StatusItemController>(std::move(hooks));
    if (recording->recorder().isRecording()) statusItem->setRecording(true);
}

void AppDelegate::reopen(const QStringList& arguments) {
    // During a take the main window stays aside: a later launch brings the take's panel forward
    // and does not act on its arguments (each would bring the main window over the take).
    if (recording && recording->recorder().isRecording()) {
        FileLog::log("AppDelegate.reopen: a take is recording; its panel comes forward");
        bringRecordingForward();
        return;
    }
    bringMainWindowForward();
    handleArguments(LaunchArguments::parse(arguments));
}

void AppDelegate::quit() {
    if (quitting)
        quitting->request();
    else
        QCoreApplication::quit();
}

void AppDelegate::bringRecordingForward() {
    if (bubble) bubble->bringPanelForward();
}

void AppDelegate::bringMainWindowForward() {
    if (!window) return;
    window->show();
    if (window->windowState() & Qt::WindowMinimized) window->setWindowState(Qt::WindowNoState);
    window->raise();
    window->requestActivate();
}

void AppDelegate::startRecovery(const QString& folder) {
    BackgroundJobs::run(this, [folder] {
        // On the first launch the recordings folder does not exist yet: it is made here, where
        // takes will go; a folder that cannot be made is reported by the scan.
        std::error_code madeError;
        std::filesystem::create_directories(folder.toStdString(), madeError);
        const RecoveryCoordinator coordinator{ProjectStore()};
        const RecoveryScanResult result = coordinator.scan(folder.toStdString());
        for (const RecoveryDiagnostic& diagnostic : result.diagnostics) {
            FileLog::log(RecoveryCoordinator::startupLogLine(diagnostic));
        }
        FileLog::log("AppDelegate.recovery: recovered " + std::to_string(result.recovered.size()) +
                     " unfinished take(s) in " + folder.toStdString());
        AppNotifications::postRecoveryDidFinish();
    }, [this] { emit recoveryDidFinish(); });
}

void AppDelegate::handleArguments(const LaunchArguments& arguments) {
    if (arguments.openLatest) {
        const QString folder = model.recordingsDirectory();
        const bool panels = arguments.panelsOpen;
        const std::optional<MainScreen> then = arguments.screen;
        BackgroundJobs::run(
            this, [folder] { return RecordingsLibrary::allEntries(folder); },
            [=, this](const std::vector<RecordingEntry>& entries) {
                if (entries.empty()) {
                    FileLog::log("--open-latest: no recordings found in " + folder.toStdString());
                } else {
                    if (panels) model.debugForcedInitialTool = QStringLiteral("layout");
                    bringMainWindowForward();
                    model.go(MainScreen::editor(entries.front().url));
                }
                // The screen named with --screen follows the latest recording.
                if (then) {
                    bringMainWindowForward();
                    model.go(*then);
                }
            });
        if (arguments.unrecognizedScreen) {
            FileLog::log("--screen: unrecognized value " + arguments.unrecognizedScreen->toStdString());
        }
        return;
    }
    if (arguments.unrecognizedScreen) {
        FileLog::log("--screen: unrecognized value " + arguments.unrecognizedScreen->toStdString());
    }
    if (arguments.screen) {
        bringMainWindowForward();
        model.go(*arguments.screen);
    }
}

QRect AppDelegate::openingPlace(const std::optional<QRect>& remembered, const QList<QRect>& screens,
                                const QRect& primary) {
    if (remembered && remembered->width() >= minimumSize.width() && remembered->height() >= minimumSize.height()) {
        // The title bar must be reachable: a strip as tall as it, wide enough to grab, on a screen.
        const QRect titleBar(remembered->topLeft(), QSize(remembered->width(), titleBarAllowance));
        for (const QRect& screen : screens) {
            const QRect visible = titleBar & screen;
            if (visible.width() >= 100 && visible.height() == titleBarAllowance) return *remembered;
        }
    }
    const QSize size(std::min(defaultSize.width(), std::max(minimumSize.width(), primary.width())),
                     std::min(defaultSize.height(), std::max(minimumSize.height(), primary.height() - titleBarAllowance)));
    const int x = primary.x() + std::max(0, (primary.width() - size.width()) / 2);
    const int y = primary.y() + std::max(0, (primary.height() - size.height() - titleBarAllowance) / 2);
    return QRect(QPoint(x, y), size);
}

void AppDelegate::restoreGeometry() {
    QSettings stored;
    std::optional<QRect> remembered;
    if (const QRect frame = stored.value(placeKey).toRect(); frame.isValid()) remembered = frame;
    else if (const QRect client = stored.value(geometryKey).toRect(); client.isValid()) remembered = client;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect place = openingPlace(remembered, screens, primary ? primary->availableGeometry() : QRect(0, 0, 1320, 800));
    // Placed by its frame, so that the window manager puts the title bar, not the content, there.
    window->resize(place.size());
    window->setFramePosition(place.topLeft());
}

void AppDelegate::saveGeometry() {
    if (!window || !window->isVisible()) return;
    QSettings stored;
    const QRect place(window->framePosition(), window->size());
    const QRect geometry = window->geometry();
    // A window shown where it was left writes nothing: each write waits on the disk.
    if (stored.value(placeKey).toRect() == place && stored.value(geometryKey).toRect() == geometry) return;
    stored.setValue(placeKey, place);
    stored.setValue(geometryKey, geometry);
}

}  // namespace brivel
