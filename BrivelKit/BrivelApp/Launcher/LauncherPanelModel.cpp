// The launcher's host side: its construction and collaborators, what it
// shows of the recorder's phase, the page's appearing and leaving, the self
// preview's policy, and the loading of devices and capture sources. Its
// choices: LauncherPanelModelChoices.cpp; its menus and source picker:
// LauncherPanelModelSources.cpp; the road to a take:
// LauncherPanelModelRecordFlow.cpp.
#include "LauncherPanelModel.h"

#include "LauncherWindowLayout.h"

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/ShownNumber.h"
#include "BrivelApp/AppCore/PermissionsChecking.h"
#include "BrivelApp/AppCore/Wired.h"

#include "Recorder/CaptureTargetResolver.h"
#include "Foundation/FileLog.h"

#include <QCoreApplication>


namespace brivel {
namespace {

QString text(const char* key) { return BrivelL10n::tr(QString::fromLatin1(key)); }

}  // namespace

std::vector<const char*> LauncherPanelModel::Dependencies::unset() const {
    return unsetFields({{"loadSources", bool(loadSources)},
                        {"listDevices", bool(listDevices)},
                        {"permissions", permissions != nullptr},
                        {"availableBytes", bool(availableBytes)},
                        {"runProbe", bool(runProbe)},
                        {"now", bool(now)},
                        {"quit", bool(quit)},
                        {"openFocusSettings", bool(openFocusSettings)},
                        {"openScreenSettings", bool(openScreenSettings)}});
}

LauncherPanelModel::LauncherPanelModel(RecorderViewModel& recorder, SelfPreviewController& selfPreview,
                                       AppSettings& settings, Dependencies dependencies, QObject* parent)
    : QObject(parent), recorder(recorder), selfPreview(selfPreview), settings(settings), deps(std::move(dependencies)) {
    requireWired("LauncherPanelModel", deps.unset());

    seenTarget = recorder.captureTarget();
    seenMode = recorder.recordingMode();
    seenBackground = recorder.cameraBackground();
    seenCamera = recorder.cameraEnabled();
    seenPreview = recorder.cameraPreviewEnabled();
    seenCameraID = recorder.selectedCameraID();
    connect(&recorder, &RecorderViewModel::changed, this, &LauncherPanelModel::recorderChanged);
    connect(&recorder, &RecorderViewModel::phaseChanged, this, &LauncherPanelModel::phaseChanged);
    connect(&selfPreview, &SelfPreviewController::changed, this, &LauncherPanelModel::changed);
    connect(&selfPreview, &SelfPreviewController::frameChanged, this, [this] {
        // Only the first picture and its loss change what the stage shows.
        if (std::exchange(lastHadFrame, this->selfPreview.hasFrame()) != this->selfPreview.hasFrame()) emit changed();
    });
    countdownTimer.setInterval(deps.tickMs);
    connect(&countdownTimer, &QTimer::timeout, this, &LauncherPanelModel::tick);
    sourceRefresh.setInterval(deps.sourceRefreshMs);
    connect(&sourceRefresh, &QTimer::timeout, this, &LauncherPanelModel::loadCaptureSources);
    deviceRefresh.setInterval(deps.deviceRefreshMs);
    connect(&deviceRefresh, &QTimer::timeout, this, &LauncherPanelModel::loadDevices);
    connect(this, &LauncherPanelModel::changed, this, &LauncherPanelModel::updateRefreshes);
}

LauncherPanelModel::~LauncherPanelModel() {
    if (cancelProbe) cancelProbe();
}

// MARK: host

QString LauncherPanelModel::phaseName() const {
    switch (recorder.phase().kind) {
    case RecorderPhase::Kind::idle: return QStringLiteral("idle");
    case RecorderPhase::Kind::preparing: return QStringLiteral("preparing");
    case RecorderPhase::Kind::recording: return QStringLiteral("recording");
    case RecorderPhase::Kind::error: return QStringLiteral("error");
    }
    return QStringLiteral("idle");
}

QString LauncherPanelModel::statusText() const {
    switch (recorder.phase().kind) {
    case RecorderPhase::Kind::recording: return text("launcher.recording");
    case RecorderPhase::Kind::error: return text("launcher.error");
    case RecorderPhase::Kind::preparing: return text("launcher.preparing");
    case RecorderPhase::Kind::idle: break;
    }
    if (preparing()) return text("launcher.preparing");  // the checks and the probe before the take
    if (const auto part = recorder.replaceTakePreparation()) {
        return BrivelL10n::format(QStringLiteral("launcher.readyToReplaceTake"),
                                  {ShownNumber::clock(part->editedStart), replacePartLength()});
    }
    if (recorder.appendTargetProjectURL()) return text("launcher.readyToAddClip");
    return text("launcher.ready");
}

double LauncherPanelModel::replacePartLength() const {
    const auto part = recorder.replaceTakePreparation();
    return part ? part->sourceRange.end - part->sourceRange.start : 0;
}

QString LauncherPanelModel::stopHintText() const {
    // A replacement take stops by itself once it is as long as the part it replaces.
    if (recorder.replaceTakePreparation())
        return BrivelL10n::format(QStringLiteral("launcher.replaceStopHint"), {replacePartLength()});
    return text("launcher.stopHint");
}

void LauncherPanelModel::setOnboardingCompletedOnce(bool value) {
    if (std::exchange(onboardingCompleted, value) != value) emit changed();
}

void LauncherPanelModel::appear() {
    if (shown) return;
    shown = true;
    loadDevices();
    syncPickerModeWithCurrentTarget();
    selfPreview.setEffect(recorder.cameraBackground());
    if (!cameraOnly()) loadCaptureSources();
    updateSelfPreview();
    emit changed();
}

void LauncherPanelModel::disappear() {
    if (!shown) return;
    shown = false;
    updateRefreshes();
    cancelCountdown();
    abandonPreflight();
    recorder.setCameraPreviewEnabled(false);
    selfPreview.stop();
}

void LauncherPanelModel::retryStart() { startTake(); }

QUrl LauncherPanelModel::closeRecorder() {
    const auto project = recorder.preparedEditorProjectURL();
    if (!project) return {};
    recorder.cancelAppendPreparation();
    return QUrl::fromLocalFile(QString::fromStdString(project->string()));
}

void LauncherPanelModel::openScreenSettings() {
    const QString help = deps.openScreenSettings() ? QString() : text("launcher.screenSettingsMissing");
    if (std::exchange(settingsHelp, help) != help) emit changed();
}

void LauncherPanelModel::updateSelfPreview() {
    if (!shown) return;
    switch (recorder.phase().kind) {
    case RecorderPhase::Kind::idle:
        if (recorder.cameraEnabled() && recorder.cameraPreviewEnabled())
            selfPreview.start(recorder.selectedCameraID(), recorder.phase());
        else
            selfPreview.stop();
        break;
    case RecorderPhase::Kind::error: selfPreview.stop(); break;
    case RecorderPhase::Kind::preparing: selfPreview.releaseForRecording(); break;
    // The take holds the camera now: the preview lets go of the lease it kept running for it.
    case RecorderPhase::Kind::recording: selfPreview.stop(); break;
    }
}

void LauncherPanelModel::recorderChanged() {
    if (recorder.captureTarget() != seenTarget) {
        seenTarget = recorder.captureTarget();
        syncPickerModeWithCurrentTarget();
        clearReports();
    }
    if (recorder.recordingMode() != seenMode) {
        seenMode = recorder.recordingMode();
        clearReports();
        if (seenMode == RecordingMode::screen) loadCaptureSources();
    }
    if (recorder.cameraBackground() != seenBackground) {
        seenBackground = recorder.cameraBackground();
        selfPreview.setEffect(seenBackground);
    }
    if (recorder.cameraEnabled() != seenCamera || recorder.cameraPreviewEnabled() != seenPreview ||
        recorder.selectedCameraID() != seenCameraID) {
        seenCamera = recorder.cameraEnabled();
        seenPreview = recorder.cameraPreviewEnabled();
        seenCameraID = recorder.selectedCameraID();
        updateSelfPreview();
    }
    emit changed();
}

void LauncherPanelModel::phaseChanged() {
    cancelCountdown();
    settingsHelp.clear();
    if (!recorder.isIdle()) {
        // The launcher is not shown while a take prepares or records: its menus go with it.
        bottomMenu.reset();
        advancedMenu = false;
    }
    updateSelfPreview();
    emit changed();
}

void LauncherPanelModel::loadDevices() {
    if (devicesLoading) return;  // one listing at a time
    devicesLoading = true;
    // The model is the context: a listing that ends after it has gone is dropped.
    BackgroundJobs::run(this, deps.listDevices, [this](Devices devices) {
        devicesLoading = false;
        takeDevices(std::move(devices));
        emit changed();
    });
}

void LauncherPanelModel::takeDevices(Devices devices) {
    const bool first = !listedDevices;
    listedDevices = true;
    cameras = std::move(devices.cameras);
    microphones = std::move(devices.microphones);
    for (const auto* list : {&cameras, &microphones}) {
        for (const CaptureDevice& device : *list) {
            const auto known = std::find_if(seenDevices.begin(), seenDevices.end(),
                                            [&](const CaptureDevice& d) { return d.id == device.id; });
            if (known == seenDevices.end())
                seenDevices.push_back(device);
            else
                *known = device;
        }
    }
    // A machine without a camera records the screen without one, and says so: the camera
    // starts off rather than showing a camera that a take could not open.
    if (first && cameras.empty() && !cameraOnly() && recorder.cameraEnabled()) {
        FileLog::log("LauncherPanelModel.takeDevices: no camera connected; the camera is off");
        recorder.setCameraEnabled(false);
    }
}

// The screen menu lists windows that open and close while it is shown: it reads the sources as
// it opens and every second after, until it closes.
void LauncherPanelModel::updateRefreshes() {
    const bool open = shown && bottomMenu == LauncherSettingsSection::screen && recorder.isIdle();
    if (open && !sourceRefresh.isActive()) {
        sourceRefresh.start();
        loadCaptureSources();
    } else if (!open) {
        sourceRefresh.stop();
    }
    // A device unplugged while the launcher shows leaves its rows, and one plugged in joins them.
    const bool listing = shown && recorder.isIdle();
    if (listing && !deviceRefresh.isActive())
        deviceRefresh.start();
    else if (!listing)
        deviceRefresh.stop();
}

void LauncherPanelModel::loadCaptureSources() {
    if (sourcesLoading) return;  // one reading at a time
    sourcesLoading = true;
    auto load = deps.loadSources;
    BackgroundJobs::run(
        this,
        [load]() -> std::optional<LoadedSources> {
            try {
                return load();
            } catch (...) {
                return std::nullopt;  // the record flow's own load and the preflight report it
            }
        },
        [this](std::optional<LoadedSources> loaded) {
            sourcesLoading = false;
            if (!loaded || (loaded->catalog == catalog && recorder.captureTarget())) return;
            catalog = std::move(loaded->catalog);
            // The main display is the default; a target already set (even a vanished one) stays.
            if (!recorder.captureTarget() && loaded->mainDisplayID) {
                try {
                    const CaptureTarget fallback = CaptureTargetResolver::legacyDefault(catalog, loaded->mainDisplayID);
                    if (const auto* display = std::get_if<CaptureDisplayTarget>(&fallback.value)) {
                        for (const CaptureDisplaySource& source : catalog.displays) {
                            if (source.displayID == display->displayID) {
                                recorder.setCaptureTarget(CaptureTarget{CaptureDisplayTarget{source.displayID, source.displayName}});
                                break;
                            }
                        }
                    }
                } catch (const CaptureTargetError&) {
                }
            }
            // The picker's mode stays what the user browses (a new target brings it in line).
            emit changed();
        });
}

void LauncherPanelModel::handleExitCommand() {
    if (countdown) return cancelCountdown();
    if (preflightReport) return closePreflight();
    if (bottomMenu) return closeBottomMenu();
    if (advancedMenu) return closeAdvancedMenu();
    emit closeRequested();
}

void LauncherPanelModel::quit() { deps.quit(); }

QVariantMap LauncherPanelModel::arrangement(double width, double height) const {
    const LauncherWindowLayout::Arrangement a = LauncherWindowLayout::arrange(width, height);
    return {{"compact", a.compact},
            {"horizontalInset", a.horizontalInset},
            {"verticalInset", a.verticalInset},
            {"settingsWidth", a.settingsWidth},
            {"previewWidth", a.previewWidth},
            {"compactStageHeight", a.compactStageHeight}};
}

double LauncherPanelModel::recordPagePadding(double pageWidth) const {
    return LauncherWindowLayout::recordPagePadding(pageWidth);
}

double LauncherPanelModel::deviceListHeight(int rows) const { return LauncherWindowLayout::deviceListHeight(rows); }

}  // namespace brivel
