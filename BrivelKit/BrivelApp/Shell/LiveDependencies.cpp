/*
 * Assembles the production collaborators of the application's models. Each make function fills a
 * Dependencies, Collaborators or Options struct with live implementations: screen capture,
 * devices, playback, the Drive transport, person segmentation and desktop settings. It also adds
 * closures over the clock, UUIDs and the file log. Closures that call back into a long-lived
 * object hold it through QPointer or weak_ptr, so a call after that object is gone does nothing.
 * The functions keep no state of their own between calls.
 */
#include "LiveDependencies.h"

#include "BrivelApp/AppCore/DesktopSettings.h"
#include "BrivelApp/AppCore/PermissionProbesLive.h"
#include "BrivelApp/AppCore/PermissionsServiceLive.h"
#include "BrivelApp/AppCore/TimingMark.h"
#include "BrivelApp/AppCore/RetryTimerLive.h"
#include "BrivelApp/AppCore/UsageEventSenderLive.h"
#include "BrivelApp/Editor/AudioOutputLive.h"
#include "BrivelApp/PrivacyDrawing/ElementPickerWindowsLive.h"
#include "BrivelApp/RecordingControl/CameraBubbleWindowsLive.h"
#include "BrivelApp/RecordingControl/RecorderMerges.h"
#include "BrivelApp/Shell/BundleInfo.h"
#include "BrivelApp/Upload/GoogleDriveControllerLive.h"

#include "CloudUpload/HTTPTransportLive.h"
#include "CloudUpload/TokenStoreLive.h"

#include "Foundation/FileLog.h"
#include "Playback/PlaybackLive.h"
#include "Platform/ScreenCapture.h"
#include "Recorder/CaptureTargetResolver.h"
#include "Recorder/DeviceCatalog.h"
#include "RenderEngine/Exporter.h"
#include "RenderEngine/PersonSegmentationLive.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUuid>

#include <chrono>

#include <unistd.h>

namespace brivel {
namespace {

// Reads the screen content once per call and turns it into the launcher's catalog. A capture
// failure is rethrown as CaptureTargetError::catalogUnavailable with the original message, so the
// launcher sees one error type.
LauncherPanelModel::LoadedSources loadLiveSources() {
    ScreenContentSourceLive source;
    ScreenContent content;
    try {
        content = source.content();
    } catch (const ScreenCaptureError& error) {
        throw CaptureTargetError::catalogUnavailable(error.message);
    }
    LauncherPanelModel::LoadedSources loaded;
    loaded.catalog = CaptureSourceCatalog::fromContent(content, CaptureSourceCatalog::defaultDisplayName,
                                                       static_cast<std::int64_t>(getpid()),
                                                       std::string(FileLog::applicationId));
    // The last display marked primary wins. With none marked, the first display is used; with no
    // displays, mainDisplayID stays empty.
    for (const ScreenDisplayInfo& display : content.displays)
        if (display.isPrimary) loaded.mainDisplayID = display.id;
    if (!loaded.mainDisplayID && !content.displays.empty()) loaded.mainDisplayID = content.displays.front().id;
    return loaded;
}

}  // namespace

CameraPreviewWindowController::Collaborators makeLiveCameraPreviewCollaborators(QQmlEngine& engine) {
    CameraPreviewWindowController::Collaborators c;
    c.windows = std::make_unique<CameraBubbleWindowsLive>(engine);
    // Monotonic seconds as a double from steady_clock, unaffected by wall-clock changes; only
    // differences between readings carry meaning.
    c.now = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    // The bubble loads the model at the fast quality; the self preview, below, uses the balanced
    // one.
    c.makeSegmentation = [] {
        return std::unique_ptr<PersonSegmentation>(PersonSegmentationLive::load(
            PersonSegmentationLive::Quality::fast, 200, PersonSegmentationLive::defaultModelPath()));
    };
    return c;
}

ActiveRecordingPreflightLive::Dependencies makeLiveActivePreflightDependencies(CameraSessionHub& cameras) {
    ActiveRecordingPreflightLive::Dependencies d;
    d.makeHandle = ActiveRecordingPreflightLive::liveHandles(&cameras);
    // Upper-case and without braces, unlike the recorder's newUuid below, which keeps Qt's
    // lower-case form.
    d.newUuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); };
    d.log = [](std::string_view line) { FileLog::log(line); };
    d.temporaryFolder = [] { return std::filesystem::temp_directory_path(); };
    return d;
}

UsageMeasurement::Options makeLiveUsageMeasurementOptions() {
    UsageMeasurement::Options o;
    o.sender = std::make_unique<UsageEventSenderLive>();
    o.retryTimer = std::make_unique<RetryTimerLive>();
    return o;
}

EditorPageServices::Dependencies makeLiveEditorPageDependencies(UsageMeasurement& usage) {
    EditorPageServices::Dependencies d;
    d.playback = std::make_shared<PlaybackLive>();
    d.audioOutputs = [] { return std::make_unique<AudioOutputLive>(); };
    // The export callback can run long after this call; the QPointer lets it skip the milestone
    // once the measurement is destroyed.
    QPointer<UsageMeasurement> measurement(&usage);
    // A factory: each call gives a window its own Exporter and a fresh set of services.
    d.windowServices = [measurement] {
        EditorWindowModel::Services services;
        services.exporter = std::make_shared<Exporter>();
        services.speechEngine = RecorderMerges::defaultEngine();
        services.savePanel = &ExportViewModel::presentSavePanel;
        services.now = [] { return QDateTime::currentDateTime(); };
        services.onExportCompleted = [measurement] {
            if (measurement) measurement->record(UsageMeasurement::Milestone::firstExport);
        };
        return services;
    };
    return d;
}

GoogleDriveController::Dependencies makeLiveGoogleDriveDependencies() {
    GoogleDriveController::Dependencies d;
    d.clientIDProvider = &BundleInfo::googleClientID;
    d.clientSecretProvider = &BundleInfo::googleClientSecret;
    d.transport = std::make_shared<HTTPTransportLive>(
        HTTPTransportLive::Options{HTTPTransportLive::testAuthoritiesFromEnvironment(), std::nullopt});
    d.tokens = std::make_shared<TokenStoreLive>();
    d.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    d.log = [](const QString& line) { FileLog::log(line.toStdString()); };
    d.retryDelay = &GoogleDriveClient::waitBeforeRetry;
    d.now = [] { return QDateTime::currentDateTimeUtc(); };
    d.secureRandom = &PKCE::kernelRandom;
    // The authorizer is built from d.services, so that field must be filled before this line.
    d.services = configuredGoogleServices();
    d.authorizer = GoogleDriveClient::loopbackAuthorizer(d.services);
    return d;
}

ElementPrivacyController::Dependencies makeLiveElementPickerDependencies(QQmlEngine& engine) {
    ElementPrivacyController::Dependencies d;
    d.tracker = std::make_shared<ElementPrivacyTracker>();
    d.windows = std::make_unique<ElementPickerWindowsLive>(engine);
    d.openAccessibilitySettings = [] { PermissionProbesLive().openSettings(PermissionKind::accessibility); };
    return d;
}

RecorderViewModel::Collaborators makeLiveRecorderCollaborators(SelfPreviewController& preview,
                                                               std::shared_ptr<ElementPrivacyControlling> picker) {
    RecorderViewModel::Collaborators c;
    // Their results come back on the GUI thread, where the recorder ignores them once it is gone.
    QObject* gui = QCoreApplication::instance();
    c.appendProject = RecorderMerges::append(gui, RecorderMerges::defaultEngine);
    c.replaceProject = RecorderMerges::replace(gui, RecorderMerges::defaultEngine);
    c.replaceVideoOnly = RecorderMerges::replaceVideoOnly(gui);
    c.replacementSleep = [gui](std::uint64_t nanoseconds, RecorderViewModel::Done wake) {
        // Integer division truncates to whole milliseconds. For example, 1,500,000 ns waits 1 ms,
        // and anything under 1,000,000 ns fires on the event loop's next turn.
        QTimer::singleShot(std::chrono::milliseconds(nanoseconds / 1000000), gui, std::move(wake));
    };
    c.now = [] { return QDateTime::currentDateTime(); };
    c.newUuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    c.elementPrivacy = std::move(picker);
    c.hotKeys = std::make_unique<RecordingToolsHotKey>();
    // The preview may be destroyed before the recorder calls these hooks; done() is still called,
    // so the recorder's sequence goes on.
    QPointer<SelfPreviewController> selfPreview(&preview);
    c.preRecordingHandoff = [selfPreview](RecorderViewModel::Done done) {
        if (selfPreview) selfPreview->releaseForRecording();  // the camera stays on for the take
        done();
    };
    c.preRecordingRollback = [selfPreview](RecorderViewModel::Done done) {
        if (selfPreview) selfPreview->stop();  // its lease goes on the camera hub's queue
        done();
    };
    return c;
}

SelfPreviewController::Dependencies makeLiveSelfPreviewDependencies(CameraSessionHub& cameras) {
    SelfPreviewController::Dependencies d;
    d.hub = &cameras;
    d.makeSegmentation = []() -> std::unique_ptr<PersonSegmentation> {
        return PersonSegmentationLive::load(PersonSegmentationLive::Quality::balanced, 384,
                                            PersonSegmentationLive::defaultModelPath());
    };
    d.log = [](std::string_view line) { FileLog::log(line); };
    return d;
}

LauncherPanelModel::Dependencies makeLiveLauncherPanelDependencies(ActiveRecordingPreflightLive::Dependencies probe,
                                                                   bool syntheticCamera) {
    LauncherPanelModel::Dependencies d;
    d.loadSources = loadLiveSources;
    d.listDevices = [syntheticCamera] {
        LauncherPanelModel::Devices devices{DeviceCatalog::cameras(), DeviceCatalog::microphones()};
        // Inserted at the front, so the test pattern is the first camera listed when the flag is
        // set.
        if (syntheticCamera) devices.cameras.insert(devices.cameras.begin(), {"synthetic-test-pattern", "Test Pattern"});
        return devices;
    };
    d.permissions = std::make_shared<PermissionsServiceLive>();
    d.availableBytes = CaptureDiskSafety::availableImportantUsageBytes;
    // The probe dependencies are moved into the closure once; every probe run is given those same
    // captured dependencies.
    d.runProbe = [probe = std::move(probe)](const RecordingConfiguration& configuration,
                                            const std::optional<std::string>& camera,
                                            const std::optional<std::string>& mic,
                                            const std::filesystem::path& destination, double timeout,
                                            ActiveRecordingPreflightLive::Done done) {
        TimingMark::log("LauncherAssembly: the probe recording begins");
        // Logs the end before reporting, and tolerates an empty done.
        auto reported = [done = std::move(done)](ActivePreflightReport report) {
            TimingMark::log("LauncherAssembly: the probe recording has ended");
            if (done) done(std::move(report));
        };
        auto run = ActiveRecordingPreflightLive::run(configuration, camera, mic, destination, timeout, std::move(reported),
                                                     probe);
        // The cancel function holds only a weak reference: it reaches the run while something else
        // still owns it, and does nothing afterwards.
        return std::function<void()>([weak = std::weak_ptr(run)] {
            if (auto p = weak.lock()) p->cancel();
        });
    };
    d.now = [] { return QDateTime::currentDateTime(); };
    d.quit = [] { QCoreApplication::quit(); };
    // Looked up once, when the dependencies are built, from XDG_CURRENT_DESKTOP. A desktop with no
    // known notification settings turns the focus-mode entry off and makes the opener a no-op.
    const auto focusSettings = DesktopSettings::notificationSettings(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    d.desktopHasFocusMode = focusSettings.has_value();
    d.openFocusSettings = [focusSettings] {
        // Started detached; nothing waits for the settings program or its exit.
        if (focusSettings) QProcess::startDetached(focusSettings->path, focusSettings->arguments);
    };
    d.openScreenSettings = DesktopSettings::open;
    return d;
}

}  // namespace brivel
