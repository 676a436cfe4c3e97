#pragma once
// The health of a running take as values: the watched tracks, the status of
// each track and of the whole capture, the problems found at a tick (issues)
// with the keys of their user-facing texts, the moments at which problems
// start and end, the free-disk estimate, the tunables, and the snapshot that
// CaptureHealthMonitor produces at every tick.
//
// Times are seconds on the monitor's clock: wall-clock seconds since 1970 in a
// live take, a constant 0 in the disk preflight.

#include "Foundation/RawValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brivel {

enum class CaptureTrack { screen, camera, microphone, systemAudio };

template <>
struct JsonCoding<CaptureTrack> : JsonEnumCodingBase<CaptureTrack, JsonCoding<CaptureTrack>> {
    static constexpr std::pair<CaptureTrack, std::string_view> table[] = {
        {CaptureTrack::screen, "screen"},
        {CaptureTrack::camera, "camera"},
        {CaptureTrack::microphone, "microphone"},
        {CaptureTrack::systemAudio, "systemAudio"},
    };
};

inline constexpr std::array<CaptureTrack, 4> allCaptureTracks = {CaptureTrack::screen, CaptureTrack::camera,
                                                                 CaptureTrack::microphone, CaptureTrack::systemAudio};

enum class CaptureHealthStatus { starting, healthy, recovering, degraded, critical, stale, disconnected, failed, stopped };

template <>
struct JsonCoding<CaptureHealthStatus> : JsonEnumCodingBase<CaptureHealthStatus, JsonCoding<CaptureHealthStatus>> {
    static constexpr std::pair<CaptureHealthStatus, std::string_view> table[] = {
        {CaptureHealthStatus::starting, "starting"},       {CaptureHealthStatus::healthy, "healthy"},
        {CaptureHealthStatus::recovering, "recovering"},   {CaptureHealthStatus::degraded, "degraded"},
        {CaptureHealthStatus::critical, "critical"},       {CaptureHealthStatus::stale, "stale"},
        {CaptureHealthStatus::disconnected, "disconnected"}, {CaptureHealthStatus::failed, "failed"},
        {CaptureHealthStatus::stopped, "stopped"},
    };
};

enum class CaptureHealthIssueSeverity { warning, critical };

template <>
struct JsonCoding<CaptureHealthIssueSeverity>
    : JsonEnumCodingBase<CaptureHealthIssueSeverity, JsonCoding<CaptureHealthIssueSeverity>> {
    static constexpr std::pair<CaptureHealthIssueSeverity, std::string_view> table[] = {
        {CaptureHealthIssueSeverity::warning, "warning"},
        {CaptureHealthIssueSeverity::critical, "critical"},
    };
};

// The values that fill an issue's localized text; every field absent unless set.
struct CaptureHealthIssueContext {
    std::optional<double> seconds;      // how long a track has been without samples
    std::optional<double> rate;         // the dropped-sample share, 0...1
    std::optional<std::int64_t> bytes;  // disk bytes left above the reserve
    std::optional<std::string> detail;  // a failure message

    bool operator==(const CaptureHealthIssueContext&) const = default;

    static CaptureHealthIssueContext fromJson(const Json& j);
    Json toJson() const;
};

struct CaptureHealthIssue {
    std::string id;  // the same problem has the same id at every tick
    CaptureHealthIssueSeverity severity = CaptureHealthIssueSeverity::warning;
    std::optional<CaptureTrack> track;  // absent for disk issues and resolved markers
    std::string localizationKey;
    CaptureHealthIssueContext context;
    std::optional<std::string> diagnosticDetail;

    bool operator==(const CaptureHealthIssue&) const = default;

    // An issue known only by a message: key "capture.health.legacy", empty context.
    static CaptureHealthIssue legacy(std::string id, CaptureHealthIssueSeverity severity,
                                     std::optional<CaptureTrack> track, std::string message);

    // diagnosticDetail when present, otherwise the localization key.
    std::string message() const;

    static CaptureHealthIssue fromJson(const Json& j);
    Json toJson() const;
};

enum class CaptureHealthIssueTransitionKind { started, resolved };

template <>
struct JsonCoding<CaptureHealthIssueTransitionKind>
    : JsonEnumCodingBase<CaptureHealthIssueTransitionKind, JsonCoding<CaptureHealthIssueTransitionKind>> {
    static constexpr std::pair<CaptureHealthIssueTransitionKind, std::string_view> table[] = {
        {CaptureHealthIssueTransitionKind::started, "started"},
        {CaptureHealthIssueTransitionKind::resolved, "resolved"},
    };
};

// A change in the set of active issues, reported once, at the tick where it happens.
// A resolved transition carries a marker issue that keeps only the id.
struct CaptureHealthIssueTransition {
    CaptureHealthIssueTransitionKind kind = CaptureHealthIssueTransitionKind::started;
    CaptureHealthIssue issue;
    double timestamp = 0;

    bool operator==(const CaptureHealthIssueTransition&) const = default;

    static CaptureHealthIssueTransition fromJson(const Json& j);
    Json toJson() const;
};

struct TrackHealthSnapshot {
    CaptureTrack track = CaptureTrack::screen;
    CaptureHealthStatus status = CaptureHealthStatus::starting;
    bool connected = true;
    std::optional<std::string> failureMessage;
    std::optional<double> lastSampleAt;
    std::int64_t sampleCount = 0;
    std::int64_t droppedSampleCount = 0;
    double droppedSampleRate = 0;  // share within the rate window
    std::int64_t bytesWritten = 0;
    std::optional<double> audioLevel;  // microphone and system audio only

    bool operator==(const TrackHealthSnapshot&) const = default;

    static TrackHealthSnapshot fromJson(const Json& j);
    Json toJson() const;
};

enum class CaptureDiskStatus { unknown, healthy, warning, critical };

template <>
struct JsonCoding<CaptureDiskStatus> : JsonEnumCodingBase<CaptureDiskStatus, JsonCoding<CaptureDiskStatus>> {
    static constexpr std::pair<CaptureDiskStatus, std::string_view> table[] = {
        {CaptureDiskStatus::unknown, "unknown"},
        {CaptureDiskStatus::healthy, "healthy"},
        {CaptureDiskStatus::warning, "warning"},
        {CaptureDiskStatus::critical, "critical"},
    };
};

// How long the free space of the destination volume lasts at the expected write rate.
struct CaptureDiskEstimate {
    CaptureDiskStatus status = CaptureDiskStatus::unknown;
    std::optional<std::int64_t> freeBytes;
    double estimatedBytesPerSecond = 0;
    std::optional<double> estimatedSecondsRemaining;
    double expectedBytesPerSecond = 0;
    std::optional<std::int64_t> remainingBytes;  // free bytes above the reserve, never below 0

    bool operator==(const CaptureDiskEstimate&) const = default;

    static CaptureDiskEstimate fromJson(const Json& j);
    Json toJson() const;
};

struct CaptureHealthPolicy {
    double tickInterval = 0.5;  // length of the recovering window after start, reconnection or recovery
    double staleAfter = 2.0;
    double startupGrace = 10.0;
    double degradedDroppedRate = 0.01;
    double criticalDroppedRate = 0.05;
    double droppedRateWindow = 5.0;
    double diskWarningSeconds = 120.0;
    double diskCriticalSeconds = 30.0;
    std::int64_t diskReserveBytes = 268435456;         // 256 MiB
    std::int64_t diskCriticalFreeBytesCap = 2147483648;  // 2 GiB
    double diskCriticalMinimumSeconds = 120.0;
    int screenBitrate = 0;  // bits per second
    std::optional<int> cameraBitrate;
    std::optional<int> microphoneBitrate;
    std::optional<int> systemAudioBitrate;

    bool operator==(const CaptureHealthPolicy&) const = default;

    // The policy that the recording control and the launcher's preflight use for a take.
    // `screenBitrate` is the quality preset's video bitrate.
    static CaptureHealthPolicy forScreenTake(int screenBitrate, bool recordsCamera, bool recordsMicrophone);
    static CaptureHealthPolicy forCameraOnlyTake(bool recordsMicrophone);

    // Bytes per second that `tracks` are expected to write; 0 for no tracks or a negative sum.
    double estimatedBytesPerSecond(const std::set<CaptureTrack>& tracks) const;

    static CaptureHealthPolicy fromJson(const Json& j);
    Json toJson() const;
};

struct CaptureHealthSnapshot {
    double timestamp = 0;
    CaptureHealthStatus status = CaptureHealthStatus::healthy;
    std::vector<TrackHealthSnapshot> tracks;  // one per watched track, by raw value
    CaptureDiskEstimate disk;
    std::vector<CaptureHealthIssue> issues;                     // every issue active at this tick
    std::vector<CaptureHealthIssueTransition> issueTransitions;  // only the changes since the previous tick

    bool operator==(const CaptureHealthSnapshot&) const = default;

    static CaptureHealthSnapshot fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
