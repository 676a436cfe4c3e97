// The launcher's road from the record button to a take: the static
// preflight, the probe recording unless a fresh approval covers the same
// setup, the countdown and the start; and the preflight overlay's rows.
#include "LauncherPanelModel.h"

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/CaptureTargetErrorMessage.h"
#include "BrivelApp/AppCore/PermissionsChecking.h"

#include <QPointer>

namespace brivel {
namespace {

QString text(const char* key) { return BrivelL10n::tr(QString::fromLatin1(key)); }

}  // namespace

// MARK: record flow

void LauncherPanelModel::clearReports() {
    // Drops both the static and the live report; with no static report the overlay is hidden.
    preflightReport.reset();
    activePreflightReport.reset();
}

// Runs the static checks on a worker, then on the GUI thread shows a blocking report, goes
// straight to the countdown under a fresh approval, or starts the probe.
void LauncherPanelModel::refreshPreflight() {
    // One press at a time: the whole preflight and the countdown count as busy.
    if (flowBusy || probeRunning || countdown) return;
    // Busy is set and announced before the worker starts, so a second press during the checks is
    // ignored and the page shows preparing.
    flowBusy = true;
    emit changed();

    // Everything the worker reads is copied here, so it never touches the model's members off the
    // GUI thread.
    struct Inputs {
        RecordingConfiguration configuration;
        std::filesystem::path destination;
        CaptureSourceCatalog catalog;
        bool focusReminder = true;
        RecordingPreflightDevices devices;
    };
    // The focus reminder is checked only when the setting is on and the desktop has such a mode.
    // The device lists start empty and are filled on the worker; the chosen IDs and every device
    // seen so far go in as they are now.
    Inputs inputs{recorder.currentRecordingConfiguration(), recorder.projectsDirectory(), catalog,
                  settings.focusReminderEnabled() && deps.desktopHasFocusMode, {{}, {}, recorder.selectedCameraID(), recorder.selectedMicID(), seenDevices}};
    auto permissions = deps.permissions;
    auto load = deps.loadSources;
    auto list = deps.listDevices;
    auto bytes = deps.availableBytes;
    auto own = deps.ownApplicationBundleIdentifier;
    struct Outcome {
        RecordingPreflightReport report;
        std::optional<CaptureSourceCatalog> catalog;
        Devices devices;
    };
    // This press's number; abandonPreflight raises it so the outcome of an abandoned press is
    // dropped.
    const int press = ++pressNumber;
    BackgroundJobs::run(
        this,
        [inputs, permissions, load, list, bytes, own]() mutable {
            Outcome outcome;
            const bool screenMode = inputs.configuration.mode == RecordingMode::screen;
            // The screen permission is read once and reused by the state function below, so the
            // source reload and the evaluation agree.
            const PermissionState screen = permissions->state(PermissionKind::screen);
            CaptureSourceCatalog catalog = inputs.catalog;
            // Sources are reloaded only for a screen take with screen access granted; a failed
            // reload leaves outcome.catalog empty, so the held catalogue is kept.
            if (screenMode && screen == PermissionState::granted) {
                try {
                    catalog = load().catalog;
                    outcome.catalog = catalog;
                } catch (...) {
                    // the catalogue already held is evaluated
                }
            }
            auto state = [&](PermissionKind kind) {
                return kind == PermissionKind::screen ? screen : permissions->state(kind);
            };
            outcome.report = RecordingPreflightEvaluator::evaluate(inputs.configuration, inputs.destination, catalog, state,
                                                                   own, inputs.focusReminder, bytes);
            // The devices as they are now: one chosen in the menu may have gone since.
            outcome.devices = list();
            // The fresh lists replace the empty ones before checkDevices compares them with the
            // chosen IDs.
            inputs.devices.cameras = outcome.devices.cameras;
            inputs.devices.microphones = outcome.devices.microphones;
            RecordingPreflightEvaluator::checkDevices(outcome.report, inputs.configuration, inputs.devices);
            return outcome;
        },
        [this, press](Outcome outcome) {
            if (press != pressNumber) return;  // the page was left meanwhile
            // The catalogue is replaced only when the worker reloaded it.
            if (outcome.catalog) catalog = std::move(*outcome.catalog);
            // takeDevices leaves telling the view to the changed() emitted at the end.
            takeDevices(std::move(outcome.devices));
            clearReports();
            // A blocking report opens the overlay and ends the press; without a block, a fresh
            // approval skips the probe, and otherwise flowBusy stays set until the probe reports.
            if (outcome.report.isBlocking()) {
                preflightReport = std::move(outcome.report);
                flowBusy = false;
            } else if (recorder.hasFreshActivePreflightApproval(deps.now())) {
                flowBusy = false;
                beginRecordingWithCountdown();
            } else {
                probe(std::move(outcome.report));
            }
            // The view hears of it all once, after the probe has begun: on a busy machine its
            // bindings take the GUI thread for tens of milliseconds the probe need not wait.
            emit changed();
        });
}

// Runs the probe recording with the current configuration, devices and projects directory and a
// timeout of 4.0, keeping its cancel function for abandonPreflight.
void LauncherPanelModel::probe(RecordingPreflightReport staticReport) {
    probeRunning = true;
    // The self preview gives up the camera only when it would hold it, with camera and preview
    // both on, and only then is it restarted afterwards.
    const bool released = recorder.cameraPreviewEnabled() && recorder.cameraEnabled();
    if (released) selfPreview.releaseForRecording();
    QPointer<LauncherPanelModel> guard(this);
    const int press = pressNumber;
    cancelProbe = deps.runProbe(
        recorder.currentRecordingConfiguration(), recorder.selectedCameraID(), recorder.selectedMicID(),
        recorder.projectsDirectory(), 4.0,
        [this, guard, press, released, staticReport = std::move(staticReport)](ActivePreflightReport live) {
            // The guard covers a model destroyed before the probe reports.
            if (!guard || press != pressNumber) return;  // the page was left meanwhile
            cancelProbe = nullptr;
            if (released) selfPreview.start(recorder.selectedCameraID(), recorder.phase());
            probeRunning = false;
            flowBusy = false;
            // A passing probe stores an approval stamped with now, so a later press while it is
            // fresh skips the probe; then the countdown starts.
            if (live.canRecord()) {
                recorder.rememberActivePreflightApproval(deps.now());
                beginRecordingWithCountdown();
            } else {
                // A failing probe opens the overlay with both reports: the static rows and the
                // live rows explaining the failure.
                activePreflightReport = std::move(live);
                preflightReport = staticReport;
            }
            emit changed();
        });
}

// Acts only while a press is under way; a countdown already running is left to cancelCountdown.
void LauncherPanelModel::abandonPreflight() {
    if (!flowBusy && !probeRunning) return;
    ++pressNumber;  // what the checks or the probe report from now on is dropped
    // cancelProbe is cleared before the call, so it runs at most once.
    if (auto cancel = std::exchange(cancelProbe, nullptr)) cancel();
    probeRunning = false;
    flowBusy = false;
    clearReports();
    emit changed();
}

// Reads countdownSeconds at each start; zero or less starts the take at once with no countdown
// shown.
void LauncherPanelModel::beginRecordingWithCountdown() {
    cancelCountdown();  // a new countdown replaces any running one
    const int seconds = settings.countdownSeconds();
    if (seconds <= 0) return startTake();
    countdown = seconds;
    countdownTimer.start();
    emit changed();
}

// Each tick lowers the count by one and the tick that finds 1 starts the take, so a countdown of 3
// shows 3, 2 and 1 and starts on the third tick.
void LauncherPanelModel::tick() {
    if (!countdown) return countdownTimer.stop();
    if (*countdown > 1) {
        --*countdown;
        emit changed();
        return;
    }
    // The last second is over: hand over to the recorder. From here nothing cancels the start.
    countdownTimer.stop();
    // The count is cleared before the start, so it no longer blocks a press and cancelCountdown
    // finds nothing to cancel.
    countdown.reset();
    emit changed();
    startTake();
}

void LauncherPanelModel::startTake() {
    emit recordingRequested();
    recorder.startRecording();
}

// The timer is stopped in every case; changed() is emitted only when a count was shown.
void LauncherPanelModel::cancelCountdown() {
    countdownTimer.stop();
    if (!countdown) return;
    countdown.reset();
    emit changed();
}

// Only the static report is cleared; the live report stays until the next clearReports, but
// overlayCanRecord turns false without a static report.
void LauncherPanelModel::closePreflight() {
    preflightReport.reset();
    emit changed();
}

// Recording from the overlay goes straight to the countdown with no new checks and no probe.
void LauncherPanelModel::recordFromOverlay() {
    if (!overlayCanRecord()) return;
    preflightReport.reset();
    beginRecordingWithCountdown();
    emit changed();
}

// True only with a non-blocking static report, no probe running, and a live report that can
// record.
bool LauncherPanelModel::overlayCanRecord() const {
    if (!preflightReport || preflightReport->isBlocking() || probeRunning) return false;
    return activePreflightReport && activePreflightReport->canRecord();
}

// Requests the permission of the first item that matches the raw check name and carries one, then
// reruns the preflight whatever the answer; an unknown name or no report does nothing.
void LauncherPanelModel::allowPermission(const QString& check) {
    const auto which = recordingPreflightCheckFromRawValue(check);
    if (!which || !preflightReport) return;
    for (const RecordingPreflightItem& item : preflightReport->items) {
        if (item.check != *which || !item.permission) continue;
        QPointer<LauncherPanelModel> guard(this);
        deps.permissions->request(*item.permission, [this, guard](PermissionStatus) {
            if (guard) refreshPreflight();
        });
        return;
    }
}

void LauncherPanelModel::openFocusSettings() {
    if (deps.desktopHasFocusMode) deps.openFocusSettings();
}

// The reminder setting is turned off and the checks run again, so the focus row can drop out.
void LauncherPanelModel::disableFocusReminder() {
    settings.setFocusReminderEnabled(false);
    refreshPreflight();
}

// Permission and device checks of the same kind share a title, camera or microphone.
QString LauncherPanelModel::preflightTitle(RecordingPreflightCheck check) {
    switch (check) {
    case RecordingPreflightCheck::screenPermission: return text("preflight.screen");
    case RecordingPreflightCheck::cameraPermission: return text("launcher.camera");
    case RecordingPreflightCheck::microphonePermission: return text("launcher.microphone");
    case RecordingPreflightCheck::captureSource: return text("preflight.source");
    case RecordingPreflightCheck::diskSpace: return text("preflight.disk");
    case RecordingPreflightCheck::focusMode: return text("preflight.focus");
    case RecordingPreflightCheck::cameraDevice: return text("launcher.camera");
    case RecordingPreflightCheck::microphoneDevice: return text("launcher.microphone");
    }
    return {};
}

// Detail precedence: a source error, then disk space, the focus hint, a missing device, and last a
// text by status.
QString LauncherPanelModel::preflightDetail(const RecordingPreflightItem& item) {
    if (item.sourceError) return CaptureTargetErrorMessage::text(*item.sourceError);
    if (item.check == RecordingPreflightCheck::diskSpace) {
        // No estimate, or one without free bytes, reads as unknown space.
        if (!item.disk || !item.disk->freeBytes) return text("preflight.diskUnknown");
        const QString size = BrivelL10n::formattingLocale().formattedDataSize(*item.disk->freeBytes);
        return item.status == RecordingPreflightStatus::blocked ? BrivelL10n::format(QStringLiteral("preflight.diskLow"), {size})
                                                                : BrivelL10n::format(QStringLiteral("preflight.diskFree"), {size});
    }
    if (item.check == RecordingPreflightCheck::focusMode) return text("preflight.focusHint");
    if (item.missingDevice) {
        const bool camera = item.check == RecordingPreflightCheck::cameraDevice;
        // An empty device name means none is connected; otherwise the text names the device that
        // went away.
        if (item.missingDevice->empty()) return text(camera ? "preflight.noCamera" : "preflight.noMicrophone");
        return BrivelL10n::format(QString::fromLatin1(camera ? "preflight.cameraMissing" : "preflight.microphoneMissing"),
                                  {QString::fromStdString(*item.missingDevice)});
    }
    switch (item.status) {
    case RecordingPreflightStatus::ready: return text("preflight.ready");
    case RecordingPreflightStatus::warning: return text("preflight.warning");
    case RecordingPreflightStatus::blocked: return text("preflight.permissionMissing");
    }
    return {};
}

namespace {

// Blocked items with a permission get the allow action; the focus row always gets the focus
// action, which overrides allow.
QVariantMap staticRow(const RecordingPreflightItem& item) {
    QString action;
    if (item.status == RecordingPreflightStatus::blocked && item.permission) action = QStringLiteral("allow");
    if (item.check == RecordingPreflightCheck::focusMode) action = QStringLiteral("focus");
    return {{"check", rawValue(item.check)},
            {"status", QString::fromLatin1(statusName(item.status))},
            {"title", LauncherPanelModel::preflightTitle(item.check)},
            {"detail", LauncherPanelModel::preflightDetail(item)},
            {"action", action},
            {"live", false}};
}

}  // namespace

// Ready items are left out, so the overlay lists only warnings and blocks.
QVariantList LauncherPanelModel::preflightRows() const {
    QVariantList rows;
    if (!preflightReport) return rows;
    for (const RecordingPreflightItem& item : preflightReport->items)
        if (item.status != RecordingPreflightStatus::ready) rows.append(staticRow(item));
    return rows;
}

QVariantList LauncherPanelModel::liveRows() const {
    QVariantList rows;
    // While the probe runs, its running row is the only live row.
    if (probeRunning) {
        rows.append(QVariantMap{{"status", QStringLiteral("running")},
                                {"title", text("preflight.liveTitle")},
                                {"detail", text("preflight.liveRunning")},
                                {"action", QString()},
                                {"live", true}});
        return rows;
    }
    if (!activePreflightReport) return rows;
    // A start-up failure with a disk estimate or a capture-target error is shown as the matching
    // static row, marked not live; any other failure gets a generic row.
    if (const auto& failure = activePreflightReport->startupFailure) {
        if (const CaptureDiskEstimate* disk = failure->diskEstimate()) {
            rows.append(staticRow({RecordingPreflightCheck::diskSpace, RecordingPreflightStatus::blocked, {}, {}, *disk, {}}));
        } else if (const CaptureTargetError* error = failure->captureTargetError()) {
            rows.append(staticRow({RecordingPreflightCheck::captureSource, RecordingPreflightStatus::blocked, {}, *error, {}, {}}));
        } else {
            rows.append(QVariantMap{{"status", QStringLiteral("failed")},
                                    {"title", text("preflight.startFailed")},
                                    {"detail", QString()},
                                    {"action", QString()},
                                    {"live", true}});
        }
    }
    // Ready tracks are skipped; a warning always gets the silent system audio detail, whatever its
    // track, and any other status the no-data detail.
    for (const ActivePreflightItem& item : activePreflightReport->items) {
        if (item.status == ActivePreflightStatus::ready) continue;
        QString title;
        switch (item.track) {
        case CaptureTrack::screen: title = text("preflight.liveScreen"); break;
        case CaptureTrack::camera: title = text("preflight.liveCamera"); break;
        case CaptureTrack::microphone: title = text("preflight.liveMicrophone"); break;
        case CaptureTrack::systemAudio: title = text("preflight.liveSystemAudio"); break;
        }
        const QString detail = item.status == ActivePreflightStatus::warning ? text("preflight.liveSilentSystemAudio")
                                                                             : text("preflight.liveNoData");
        rows.append(QVariantMap{{"status", QString::fromLatin1(statusName(item.status))},
                                {"title", title},
                                {"detail", detail},
                                {"action", QString()},
                                {"live", true}});
    }
    return rows;
}

}  // namespace brivel
