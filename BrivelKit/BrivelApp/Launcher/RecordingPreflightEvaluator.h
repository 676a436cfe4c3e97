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
#include "Recorder/RecordingConfiguration.h"

#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

enum class RecordingPreflightCheck { screenPermission, cameraPermission, microphonePermission, captureSource, diskSpace, focusMode };

inline constexpr std::array<RecordingPreflightCheck, 6> allRecordingPreflightChecks = {
    RecordingPreflightCheck::screenPermission, RecordingPreflightCheck::cameraPermission,
    RecordingPreflightCheck::microphonePermission, RecordingPreflightCheck::captureSource,
    RecordingPreflightCheck::diskSpace, RecordingPreflightCheck::focusMode};

// "screenPermission" … "focusMode"; the identity of an item.
QString rawValue(RecordingPreflightCheck check);
std::optional<RecordingPreflightCheck> recordingPreflightCheckFromRawValue(const QString& text);

using RecordingPreflightStatus = PreflightStatus;

struct RecordingPreflightItem {
    RecordingPreflightCheck check = RecordingPreflightCheck::diskSpace;
    RecordingPreflightStatus status = RecordingPreflightStatus::ready;
    std::optional<PermissionKind> permission;       // the three permission checks only
    std::optional<CaptureTargetError> sourceError;  // a blocked capture source only
    std::optional<CaptureDiskEstimate> disk;        // the disk check, whenever an estimate was made

    bool operator==(const RecordingPreflightItem&) const = default;
};

struct RecordingPreflightReport {
    std::vector<RecordingPreflightItem> items;

    bool isBlocking() const;
    bool operator==(const RecordingPreflightReport&) const = default;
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
};

}  // namespace brivel
