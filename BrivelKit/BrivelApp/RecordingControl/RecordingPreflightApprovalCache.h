#pragma once
// The memory of the last passed probe recording: which setup it approved and
// when. The launcher skips the probe while the approval is fresh for the
// current setup (at most `validityInterval` seconds old, both ends included).

#include "Recorder/RecordingConfiguration.h"

#include <QDateTime>

#include <optional>
#include <string>

namespace brivel {

struct RecordingPreflightFingerprint {
    RecordingConfiguration configuration;
    std::optional<std::string> cameraID;
    std::optional<std::string> microphoneID;
    bool operator==(const RecordingPreflightFingerprint&) const = default;
};

struct RecordingPreflightApprovalCache {
    std::optional<RecordingPreflightFingerprint> approvedFingerprint;
    std::optional<QDateTime> approvedAt;
    double validityInterval = 900;

    bool isFresh(const RecordingPreflightFingerprint& fingerprint, const QDateTime& now) const {
        if (!approvedFingerprint || !approvedAt || !(*approvedFingerprint == fingerprint)) return false;
        const double age = approvedAt->msecsTo(now) / 1000.0;
        return age >= 0 && age <= validityInterval;
    }
};

}  // namespace brivel
