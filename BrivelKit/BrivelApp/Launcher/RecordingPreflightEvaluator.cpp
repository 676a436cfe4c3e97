/*
 * Builds the checklist checked before a take. evaluate adds permission items first, then the
 * capture source, the disk space estimate and an optional focus reminder; checkDevices later slots
 * camera and microphone device items in right after the permissions. writtenTracks and diskPolicy
 * turn a configuration into the tracks and bitrates the disk estimate needs. isBlocking says
 * whether any item is blocked, and rawValue maps each check to a stable name and back.
 */
#include "RecordingPreflightEvaluator.h"

#include "Recorder/CaptureTargetResolver.h"
#include "Recorder/RecordingError.h"

#include <algorithm>

namespace brivel {
namespace {

// rawValue indexes this array by int(check), so the order must follow RecordingPreflightCheck.
const char* const rawValues[] = {"screenPermission", "cameraPermission", "microphonePermission",
                                 "captureSource",    "diskSpace",        "focusMode",
                                 "cameraDevice",     "microphoneDevice"};

// A missing state callback counts as not granted, so the item is blocked.
RecordingPreflightItem permissionItem(RecordingPreflightCheck check, PermissionKind kind,
                                      const RecordingPreflightEvaluator::PermissionStateOf& state) {
    // A permission not asked for yet blocks like a refused one.
    const bool granted = state && state(kind) == PermissionState::granted;
    return {check, granted ? RecordingPreflightStatus::ready : RecordingPreflightStatus::blocked, kind, {}, {}, {}};
}

RecordingPreflightItem sourceItem(const RecordingConfiguration& configuration, const CaptureSourceCatalog& catalog,
                                  const std::optional<std::string>& ownApplication) {
    // The item starts blocked; only a resolve that returns without throwing makes it ready.
    RecordingPreflightItem item{RecordingPreflightCheck::captureSource, RecordingPreflightStatus::blocked, {}, {}, {}, {}};
    if (!configuration.captureTarget) {
        // Having no target at all is reported as a display target that was not found.
        item.sourceError = CaptureTargetError::targetNotFound(CaptureTargetKind::display);
        return item;
    }
    try {
        (void)CaptureTargetResolver::resolve(*configuration.captureTarget, catalog, configuration.capturePrivacyPolicy,
                                             ownApplication);
        item.status = RecordingPreflightStatus::ready;
    } catch (const CaptureTargetError& error) {
        item.sourceError = error;
    } catch (const std::exception& error) {
        // Other failures are reported as an unavailable catalog, with the exception's message or
        // "unknown error".
        item.sourceError = CaptureTargetError::catalogUnavailable(error.what());
    } catch (...) {
        item.sourceError = CaptureTargetError::catalogUnavailable("unknown error");
    }
    return item;
}

RecordingPreflightItem diskItem(const RecordingConfiguration& configuration, const std::filesystem::path& destination,
                                const CaptureDiskSafety::AvailableBytes& availableBytes) {
    // The item starts as a warning. Only a disk-space RecordingError that carries an estimate
    // makes it blocked; any other failure leaves a warning with no estimate.
    RecordingPreflightItem item{RecordingPreflightCheck::diskSpace, RecordingPreflightStatus::warning, {}, {}, {}, {}};
    try {
        const CaptureDiskEstimate estimate =
            CaptureDiskSafety::preflight(destination, RecordingPreflightEvaluator::writtenTracks(configuration),
                                         RecordingPreflightEvaluator::diskPolicy(configuration), availableBytes);
        // Unreadable free space is a warning, never a silent pass.
        item.status = estimate.status == CaptureDiskStatus::healthy ? RecordingPreflightStatus::ready
                                                                    : RecordingPreflightStatus::warning;
        item.disk = estimate;
    } catch (const RecordingError& error) {
        if (error.which() == RecordingError::Case::diskSpace && error.diskEstimate()) {
            item.status = RecordingPreflightStatus::blocked;
            item.disk = error.diskEstimate();
        }
    } catch (...) {
    }
    return item;
}

RecordingPreflightItem deviceItem(RecordingPreflightCheck check, const std::vector<CaptureDevice>& connected,
                                  const std::optional<std::string>& chosen, const std::vector<CaptureDevice>& seen) {
    RecordingPreflightItem item{check, RecordingPreflightStatus::ready, {}, {}, {}, {}};
    // The lambda dereferences chosen, so it is called only after the no-choice case returns.
    const auto isChosen = [&](const CaptureDevice& d) { return d.id == *chosen; };
    // With no device chosen, any connected device is enough. With none connected, the item is
    // blocked and missingDevice holds an empty name.
    if (!chosen) {
        if (connected.empty()) {
            item.status = RecordingPreflightStatus::blocked;
            item.missingDevice = std::string();
        }
        return item;
    }
    if (std::any_of(connected.begin(), connected.end(), isChosen)) return item;
    item.status = RecordingPreflightStatus::blocked;
    const auto known = std::find_if(seen.begin(), seen.end(), isChosen);
    // The item names the missing device by its last seen name if known and non-empty, else by the
    // raw ID. For example, a chosen ID "x1" seen with an empty name is reported as "x1".
    item.missingDevice = known != seen.end() && !known->name.empty() ? known->name : *chosen;
    return item;
}

}  // namespace

QString rawValue(RecordingPreflightCheck check) { return QString::fromLatin1(rawValues[int(check)]); }

// This is a linear search over every check; unknown text gives nullopt.
std::optional<RecordingPreflightCheck> recordingPreflightCheckFromRawValue(const QString& text) {
    for (RecordingPreflightCheck check : allRecordingPreflightChecks) {
        if (rawValue(check) == text) return check;
    }
    return std::nullopt;
}

// Warnings never block a take; only a blocked item does.
bool RecordingPreflightReport::isBlocking() const {
    return std::any_of(items.begin(), items.end(),
                       [](const RecordingPreflightItem& i) { return i.status == RecordingPreflightStatus::blocked; });
}

std::vector<CaptureTrack> RecordingPreflightEvaluator::writtenTracks(const RecordingConfiguration& c) {
    std::vector<CaptureTrack> tracks;
    // Camera-only mode writes just the camera, plus the microphone if it is on. Other modes always
    // write screen and system audio.
    if (c.mode == RecordingMode::cameraOnly) {
        tracks.push_back(CaptureTrack::camera);  // whatever the camera switch says
    } else {
        tracks = {CaptureTrack::screen, CaptureTrack::systemAudio};
        if (c.captureCamera) tracks.push_back(CaptureTrack::camera);
    }
    if (c.captureMic) tracks.push_back(CaptureTrack::microphone);
    return tracks;
}

CaptureHealthPolicy RecordingPreflightEvaluator::diskPolicy(const RecordingConfiguration& c) {
    CaptureHealthPolicy policy;
    policy.screenBitrate = RecordingConfiguration::videoBitrate(c.preset);
    if (c.captureCamera) policy.cameraBitrate = 10000000;
    if (c.captureMic) policy.microphoneBitrate = 128000;
    policy.systemAudioBitrate = 128000;  // counts only when the system audio is among the tracks
    return policy;
}

RecordingPreflightReport RecordingPreflightEvaluator::evaluate(const RecordingConfiguration& configuration,
                                                               const std::filesystem::path& destination,
                                                               const CaptureSourceCatalog& catalog,
                                                               const PermissionStateOf& permissionState,
                                                               const std::optional<std::string>& ownApplication,
                                                               bool includeFocusReminder,
                                                               const CaptureDiskSafety::AvailableBytes& availableBytes) {
    RecordingPreflightReport report;
    // Screen permission and the source check are added only in screen mode. Camera and microphone
    // permissions follow their switches in any mode.
    const bool screen = configuration.mode == RecordingMode::screen;
    if (screen)
        report.items.push_back(
            permissionItem(RecordingPreflightCheck::screenPermission, PermissionKind::screen, permissionState));
    if (configuration.captureCamera)
        report.items.push_back(
            permissionItem(RecordingPreflightCheck::cameraPermission, PermissionKind::camera, permissionState));
    if (configuration.captureMic)
        report.items.push_back(
            permissionItem(RecordingPreflightCheck::microphonePermission, PermissionKind::microphone, permissionState));
    if (screen) report.items.push_back(sourceItem(configuration, catalog, ownApplication));
    // The disk check is always added, whatever the mode.
    report.items.push_back(diskItem(configuration, destination, availableBytes));
    if (includeFocusReminder)
        report.items.push_back({RecordingPreflightCheck::focusMode, RecordingPreflightStatus::warning, {}, {}, {}, {}});
    return report;
}

void RecordingPreflightEvaluator::checkDevices(RecordingPreflightReport& report, const RecordingConfiguration& configuration,
                                               const RecordingPreflightDevices& devices) {
    std::vector<RecordingPreflightItem> items;
    // The camera device is checked in camera-only mode even when the camera switch is off.
    if (configuration.captureCamera || configuration.mode == RecordingMode::cameraOnly)
        items.push_back(deviceItem(RecordingPreflightCheck::cameraDevice, devices.cameras, devices.cameraID, devices.seen));
    if (configuration.captureMic)
        items.push_back(
            deviceItem(RecordingPreflightCheck::microphoneDevice, devices.microphones, devices.micID, devices.seen));
    // The device items go in before the first item without a permission, so they sit right after
    // the permission items evaluate puts first. For example, [screen, mic, source, disk] becomes
    // [screen, mic, cameraDevice, micDevice, source, disk]. If every item is a permission, they
    // are appended.
    const auto afterPermissions =
        std::find_if(report.items.begin(), report.items.end(), [](const RecordingPreflightItem& i) { return !i.permission; });
    report.items.insert(afterPermissions, items.begin(), items.end());
}

}  // namespace brivel
