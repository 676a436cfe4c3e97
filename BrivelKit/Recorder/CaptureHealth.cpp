/*
 * Converts the capture-health value types to and from JSON, and builds the bit-rate policies from
 * which disk estimates take their bytes per second. Each fromJson first checks that it was given
 * an object, then reads each field by name with json::required or json::optional. Each toJson
 * writes exactly the keys its fromJson reads, under the same names. Nested values, such as an
 * issue's context or a snapshot's tracks, are read through json::required and written through
 * json::put with their own types. The policy factories fix the camera and audio bitrates, while
 * the screen's comes from the caller.
 */
#include "CaptureHealth.h"

namespace brivel {

// All four fields are read with json::optional; none of them is required.
CaptureHealthIssueContext CaptureHealthIssueContext::fromJson(const Json& j) {
    json::expectObject(j, "CaptureHealthIssueContext");
    CaptureHealthIssueContext c;
    c.seconds = json::optional<double>(j, "seconds");
    c.rate = json::optional<double>(j, "rate");
    c.bytes = json::optional<std::int64_t>(j, "bytes");
    c.detail = json::optional<std::string>(j, "detail");
    return c;
}

Json CaptureHealthIssueContext::toJson() const {
    Json j = Json::object();
    json::put(j, "seconds", seconds);
    json::put(j, "rate", rate);
    json::put(j, "bytes", bytes);
    json::put(j, "detail", detail);
    return j;
}

// Builds an issue with the fixed key "capture.health.legacy", an empty context and the caller's
// text, for messages that have no localization key of their own.
CaptureHealthIssue CaptureHealthIssue::legacy(std::string id, CaptureHealthIssueSeverity severity,
                                              std::optional<CaptureTrack> track, std::string message) {
    return {std::move(id), severity, track, "capture.health.legacy", {}, std::move(message)};
}

// The diagnostic detail wins when present; otherwise the raw localization key string is returned,
// not a translated text.
std::string CaptureHealthIssue::message() const { return diagnosticDetail ? *diagnosticDetail : localizationKey; }

// Only track and diagnosticDetail are optional here; the context is required and read as a whole
// object through its own type.
CaptureHealthIssue CaptureHealthIssue::fromJson(const Json& j) {
    json::expectObject(j, "CaptureHealthIssue");
    CaptureHealthIssue i;
    i.id = json::required<std::string>(j, "id");
    i.severity = json::required<CaptureHealthIssueSeverity>(j, "severity");
    i.track = json::optional<CaptureTrack>(j, "track");
    i.localizationKey = json::required<std::string>(j, "localizationKey");
    i.context = json::required<CaptureHealthIssueContext>(j, "context");
    i.diagnosticDetail = json::optional<std::string>(j, "diagnosticDetail");
    return i;
}

Json CaptureHealthIssue::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "severity", severity);
    json::put(j, "track", track);
    json::put(j, "localizationKey", localizationKey);
    json::put(j, "context", context);
    json::put(j, "diagnosticDetail", diagnosticDetail);
    return j;
}

// The transition carries a full copy of the issue, not just its id, so it can be read without the
// issue list it came from.
CaptureHealthIssueTransition CaptureHealthIssueTransition::fromJson(const Json& j) {
    json::expectObject(j, "CaptureHealthIssueTransition");
    CaptureHealthIssueTransition t;
    t.kind = json::required<CaptureHealthIssueTransitionKind>(j, "kind");
    t.issue = json::required<CaptureHealthIssue>(j, "issue");
    t.timestamp = json::required<double>(j, "timestamp");
    return t;
}

Json CaptureHealthIssueTransition::toJson() const {
    Json j = Json::object();
    json::put(j, "kind", kind);
    json::put(j, "issue", issue);
    json::put(j, "timestamp", timestamp);
    return j;
}

// The counts and bytesWritten are read as 64-bit integers and the dropped rate as a double;
// failureMessage, lastSampleAt and audioLevel are the only optional fields.
TrackHealthSnapshot TrackHealthSnapshot::fromJson(const Json& j) {
    json::expectObject(j, "TrackHealthSnapshot");
    TrackHealthSnapshot s;
    s.track = json::required<CaptureTrack>(j, "track");
    s.status = json::required<CaptureHealthStatus>(j, "status");
    s.connected = json::required<bool>(j, "connected");
    s.failureMessage = json::optional<std::string>(j, "failureMessage");
    s.lastSampleAt = json::optional<double>(j, "lastSampleAt");
    s.sampleCount = json::required<std::int64_t>(j, "sampleCount");
    s.droppedSampleCount = json::required<std::int64_t>(j, "droppedSampleCount");
    s.droppedSampleRate = json::required<double>(j, "droppedSampleRate");
    s.bytesWritten = json::required<std::int64_t>(j, "bytesWritten");
    s.audioLevel = json::optional<double>(j, "audioLevel");
    return s;
}

Json TrackHealthSnapshot::toJson() const {
    Json j = Json::object();
    json::put(j, "track", track);
    json::put(j, "status", status);
    json::put(j, "connected", connected);
    json::put(j, "failureMessage", failureMessage);
    json::put(j, "lastSampleAt", lastSampleAt);
    json::put(j, "sampleCount", sampleCount);
    json::put(j, "droppedSampleCount", droppedSampleCount);
    json::put(j, "droppedSampleRate", droppedSampleRate);
    json::put(j, "bytesWritten", bytesWritten);
    json::put(j, "audioLevel", audioLevel);
    return j;
}

// freeBytes, estimatedSecondsRemaining and remainingBytes are optional, so an estimate made
// without a free-space reading still carries its two rates.
CaptureDiskEstimate CaptureDiskEstimate::fromJson(const Json& j) {
    json::expectObject(j, "CaptureDiskEstimate");
    CaptureDiskEstimate e;
    e.status = json::required<CaptureDiskStatus>(j, "status");
    e.freeBytes = json::optional<std::int64_t>(j, "freeBytes");
    e.estimatedBytesPerSecond = json::required<double>(j, "estimatedBytesPerSecond");
    e.estimatedSecondsRemaining = json::optional<double>(j, "estimatedSecondsRemaining");
    e.expectedBytesPerSecond = json::required<double>(j, "expectedBytesPerSecond");
    e.remainingBytes = json::optional<std::int64_t>(j, "remainingBytes");
    return e;
}

Json CaptureDiskEstimate::toJson() const {
    Json j = Json::object();
    json::put(j, "status", status);
    json::put(j, "freeBytes", freeBytes);
    json::put(j, "estimatedBytesPerSecond", estimatedBytesPerSecond);
    json::put(j, "estimatedSecondsRemaining", estimatedSecondsRemaining);
    json::put(j, "expectedBytesPerSecond", expectedBytesPerSecond);
    json::put(j, "remainingBytes", remainingBytes);
    return j;
}

// The camera (10 Mbit/s) and microphone (128 kbit/s) bitrates are set only when those tracks are
// recorded and stay empty otherwise; system audio is always 128 kbit/s. For example, a screen at
// 20,000,000 with camera and microphone gives 20,000,000 + 10,000,000 + 128,000 + 128,000 =
// 30,256,000 bits/s, which is 3,782,000 bytes/s when all four tracks are listed.
CaptureHealthPolicy CaptureHealthPolicy::forScreenTake(int screenBitrate, bool recordsCamera, bool recordsMicrophone) {
    CaptureHealthPolicy p;
    p.screenBitrate = screenBitrate;
    if (recordsCamera) p.cameraBitrate = 10000000;
    if (recordsMicrophone) p.microphoneBitrate = 128000;
    p.systemAudioBitrate = 128000;
    return p;
}

// Screen and system audio are set to 0 rather than left empty, and the camera always gets
// 10,000,000.
CaptureHealthPolicy CaptureHealthPolicy::forCameraOnlyTake(bool recordsMicrophone) {
    CaptureHealthPolicy p;
    p.screenBitrate = 0;
    p.cameraBitrate = 10000000;
    if (recordsMicrophone) p.microphoneBitrate = 128000;
    p.systemAudioBitrate = 0;
    return p;
}

// Adds only the bitrates of the tracks in the set, counting an empty bitrate as 0. With
// forCameraOnlyTake(true) and {camera, microphone}: 10,000,000 + 128,000 = 10,128,000 bits/s,
// times 0.125 = 1,266,000 bytes/s.
double CaptureHealthPolicy::estimatedBytesPerSecond(const std::set<CaptureTrack>& tracks) const {
    if (tracks.empty()) return 0;
    // The sum is kept in 64 bits, so adding four int bitrates cannot overflow it.
    std::int64_t bits = 0;
    if (tracks.count(CaptureTrack::screen)) bits += screenBitrate;
    if (tracks.count(CaptureTrack::camera)) bits += cameraBitrate.value_or(0);
    if (tracks.count(CaptureTrack::microphone)) bits += microphoneBitrate.value_or(0);
    if (tracks.count(CaptureTrack::systemAudio)) bits += systemAudioBitrate.value_or(0);
    // Bitrates read from JSON may be negative; clamping keeps the rate from going below zero.
    if (bits < 0) bits = 0;
    return static_cast<double>(bits) * 0.125;
}

// Every threshold is required; only the camera, microphone and system-audio bitrates are optional,
// the same three that the factories may leave empty.
CaptureHealthPolicy CaptureHealthPolicy::fromJson(const Json& j) {
    json::expectObject(j, "CaptureHealthPolicy");
    CaptureHealthPolicy p;
    p.tickInterval = json::required<double>(j, "tickInterval");
    p.staleAfter = json::required<double>(j, "staleAfter");
    p.startupGrace = json::required<double>(j, "startupGrace");
    p.degradedDroppedRate = json::required<double>(j, "degradedDroppedRate");
    p.criticalDroppedRate = json::required<double>(j, "criticalDroppedRate");
    p.droppedRateWindow = json::required<double>(j, "droppedRateWindow");
    p.diskWarningSeconds = json::required<double>(j, "diskWarningSeconds");
    p.diskCriticalSeconds = json::required<double>(j, "diskCriticalSeconds");
    p.diskReserveBytes = json::required<std::int64_t>(j, "diskReserveBytes");
    p.diskCriticalFreeBytesCap = json::required<std::int64_t>(j, "diskCriticalFreeBytesCap");
    p.diskCriticalMinimumSeconds = json::required<double>(j, "diskCriticalMinimumSeconds");
    p.screenBitrate = json::required<int>(j, "screenBitrate");
    p.cameraBitrate = json::optional<int>(j, "cameraBitrate");
    p.microphoneBitrate = json::optional<int>(j, "microphoneBitrate");
    p.systemAudioBitrate = json::optional<int>(j, "systemAudioBitrate");
    return p;
}

Json CaptureHealthPolicy::toJson() const {
    Json j = Json::object();
    json::put(j, "tickInterval", tickInterval);
    json::put(j, "staleAfter", staleAfter);
    json::put(j, "startupGrace", startupGrace);
    json::put(j, "degradedDroppedRate", degradedDroppedRate);
    json::put(j, "criticalDroppedRate", criticalDroppedRate);
    json::put(j, "droppedRateWindow", droppedRateWindow);
    json::put(j, "diskWarningSeconds", diskWarningSeconds);
    json::put(j, "diskCriticalSeconds", diskCriticalSeconds);
    json::put(j, "diskReserveBytes", diskReserveBytes);
    json::put(j, "diskCriticalFreeBytesCap", diskCriticalFreeBytesCap);
    json::put(j, "diskCriticalMinimumSeconds", diskCriticalMinimumSeconds);
    json::put(j, "screenBitrate", screenBitrate);
    json::put(j, "cameraBitrate", cameraBitrate);
    json::put(j, "microphoneBitrate", microphoneBitrate);
    json::put(j, "systemAudioBitrate", systemAudioBitrate);
    return j;
}

// tracks, issues and issueTransitions are required arrays, each read as a vector of its own type.
CaptureHealthSnapshot CaptureHealthSnapshot::fromJson(const Json& j) {
    json::expectObject(j, "CaptureHealthSnapshot");
    CaptureHealthSnapshot s;
    s.timestamp = json::required<double>(j, "timestamp");
    s.status = json::required<CaptureHealthStatus>(j, "status");
    s.tracks = json::required<std::vector<TrackHealthSnapshot>>(j, "tracks");
    s.disk = json::required<CaptureDiskEstimate>(j, "disk");
    s.issues = json::required<std::vector<CaptureHealthIssue>>(j, "issues");
    s.issueTransitions = json::required<std::vector<CaptureHealthIssueTransition>>(j, "issueTransitions");
    return s;
}

Json CaptureHealthSnapshot::toJson() const {
    Json j = Json::object();
    json::put(j, "timestamp", timestamp);
    json::put(j, "status", status);
    json::put(j, "tracks", tracks);
    json::put(j, "disk", disk);
    json::put(j, "issues", issues);
    json::put(j, "issueTransitions", issueTransitions);
    return j;
}

}  // namespace brivel
