#pragma once
// The static checks made at each press of the record button, before any probe
// recording: the permissions the take needs, whether its capture source can be
// resolved, whether the recordings folder has room, and (when the user wants
// it) a reminder about the desktop's do-not-disturb mode. One item per check
// that applies; a blocked item stops the take, warnings never do.
//
// Pure values; evaluate() reads the file system only through `availableBytes`
// and the permissions only through `permissionState`, so it may run on a
// worker (the launcher runs it off the GUI thread, since both may block).

#include "PreflightStatus.h"

#include "BrivelApp/AppCore/PermissionKind.h"

#include "Recorder/CaptureDiskSafety.h"
#include "Recorder/CaptureSourceCatalog.h"
#include "Recorder/DeviceCatalog.h"
#include "Recorder/RecordingConfiguration.h"

#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

enum class RecordingPreflightCheck {
    screenPermission,
    cameraPermission,
    microphonePermission,
    captureSource,
    diskSpace,
    focusMode,
    cameraDevice,
    microphoneDevice
};

inline constexpr std::array<RecordingPreflightCheck, 8> allRecordingPreflightChecks = {
    RecordingPreflightCheck::screenPermission, RecordingPreflightCheck::cameraPermission,
    RecordingPreflightCheck::microphonePermission, RecordingPreflightCheck::captureSource,
    RecordingPreflightCheck::diskSpace, RecordingPreflightCheck::focusMode,
    RecordingPreflightCheck::cameraDevice, RecordingPreflightCheck::microphoneDevice};

// "screenPermission" … "microphoneDevice"; the identity of an item.
QString rawValue(RecordingPreflightCheck check);
std::optional<RecordingPreflightCheck> recordingPreflightCheckFromRawValue(const QString& text);

using RecordingPreflightStatus = PreflightStatus;

struct RecordingPreflightItem {
    RecordingPreflightCheck check = RecordingPreflightCheck::diskSpace;
    RecordingPreflightStatus status = RecordingPreflightStatus::ready;
    std::optional<PermissionKind> permission;       // the three permission checks only
    std::optional<CaptureTargetError> sourceError;  // a blocked capture source only
    std::optional<CaptureDiskEstimate> disk;        // the disk check, whenever an estimate was made
    // A blocked device check: the name of the chosen device that is not connected, or empty
    // when the take would take the first (or the default) one and there is none at all.
    std::optional<std::string> missingDevice;

    bool operator==(const RecordingPreflightItem&) const = default;
};

struct RecordingPreflightReport {
    std::vector<RecordingPreflightItem> items;

    bool isBlocking() const;
    bool operator==(const RecordingPreflightReport&) const = default;
};

// The cameras and microphones connected when the record button was pressed, and the chosen ones.
struct RecordingPreflightDevices {
    std::vector<CaptureDevice> cameras;
    std::vector<CaptureDevice> microphones;
    std::optional<std::string> cameraID;  // none: the first camera
    std::optional<std::string> micID;     // none: the sound server's default input
    // Devices seen before (a missing one is named by its name here, else by its id).
    std::vector<CaptureDevice> seen;
};

struct RecordingPreflightEvaluator {
    using PermissionStateOf = std::function<PermissionState(PermissionKind)>;

    // The tracks a take of `configuration` writes, in the order the disk estimate lists them.
    static std::vector<CaptureTrack> writtenTracks(const RecordingConfiguration& configuration);
    // The rates the disk estimate assumes for a take of `configuration`.
    static CaptureHealthPolicy diskPolicy(const RecordingConfiguration& configuration);

    // Never throws: every failure of a check becomes an item.
    static RecordingPreflightReport evaluate(const RecordingConfiguration& configuration,
                                             const std::filesystem::path& destination,
                                             const CaptureSourceCatalog& catalog,
                                             const PermissionStateOf& permissionState,
                                             const std::optional<std::string>& ownApplicationBundleIdentifier,
                                             bool includeFocusReminder,
                                             const CaptureDiskSafety::AvailableBytes& availableBytes =
                                                 CaptureDiskSafety::availableImportantUsageBytes);

    // Adds, after the permission items, one item for each device the take opens: ready when it
    // is connected, blocked when not (a take would fail to start, or record the wrong device).
    static void checkDevices(RecordingPreflightReport& report, const RecordingConfiguration& configuration,
                             const RecordingPreflightDevices& devices);
};

}  // namespace brivel
