#pragma once
// recording.json: the durable journal of one take.
//
// Written before any track starts and rewritten whole at every chunk report and
// checkpoint, it says which chunk files each track opened and sealed, where the
// take stands in its lifecycle, how long it has recorded and at which host-clock
// instants the session and each track began. Crash recovery rebuilds unfinished
// takes from it; the library reads it to tell whole, recovered and interrupted
// projects apart.
//
// Reading is strict: a missing required key, a wrong JSON type or an unknown
// raw text fails the whole journal. Absent optional values are left out on
// write, never written as null. A journal without "sessionID" gets the identity
// "legacy-" + createdAt. Nothing checks the version or the consistency of the
// content. `file` of a chunk comes from a document: open it only through
// PackagePath::resolve.

#include "Dimensions.h"

#include "EditModel/RecordingMode.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

// Where a take stands.
enum class ProjectLifecycle { recording, paused, finalizing, finalized, failed, recovered };

template <>
struct JsonCoding<ProjectLifecycle> : JsonEnumCodingBase<ProjectLifecycle, JsonCoding<ProjectLifecycle>> {
    static constexpr std::pair<ProjectLifecycle, std::string_view> table[] = {
        {ProjectLifecycle::recording, "recording"},   {ProjectLifecycle::paused, "paused"},
        {ProjectLifecycle::finalizing, "finalizing"}, {ProjectLifecycle::finalized, "finalized"},
        {ProjectLifecycle::failed, "failed"},         {ProjectLifecycle::recovered, "recovered"},
    };
};

// The track a chunk file belongs to.
enum class RecordingTrack { screen, camera, microphone, systemAudio };

template <>
struct JsonCoding<RecordingTrack> : JsonEnumCodingBase<RecordingTrack, JsonCoding<RecordingTrack>> {
    static constexpr std::pair<RecordingTrack, std::string_view> table[] = {
        {RecordingTrack::screen, "screen"},
        {RecordingTrack::camera, "camera"},
        {RecordingTrack::microphone, "microphone"},
        {RecordingTrack::systemAudio, "systemAudio"},
    };
};

// A chunk file's state: a chunk is sealed when it is `finalized`; a `failed` one never is.
enum class TrackChunkLifecycle { open, finalized, failed };

template <>
struct JsonCoding<TrackChunkLifecycle> : JsonEnumCodingBase<TrackChunkLifecycle, JsonCoding<TrackChunkLifecycle>> {
    static constexpr std::pair<TrackChunkLifecycle, std::string_view> table[] = {
        {TrackChunkLifecycle::open, "open"},
        {TrackChunkLifecycle::finalized, "finalized"},
        {TrackChunkLifecycle::failed, "failed"},
    };
};

// One chunk file of one track, as its recorder reports it. An open chunk has no
// end and no byte count; the recorder fills them when it seals the file.
struct TrackChunk {
    RecordingTrack track = RecordingTrack::screen;
    std::string file;  // relative to the package directory ("screen.mp4", "mic-chunk-0001.m4a")
    std::int64_t sequence = 0;  // place in its track, from 0
    TrackChunkLifecycle lifecycle = TrackChunkLifecycle::open;
    // The track's pause-free recorded time from its first written sample
    // (for screen and system audio: from the first written screen frame).
    std::optional<double> sessionStartSeconds;
    std::optional<double> sessionEndSeconds;
    std::optional<std::int64_t> byteCount;  // size of the sealed file
    // The sealed file's media duration, measured as it was sealed, so that a take's
    // stop need not open every file again. Absent in journals written before it
    // was kept, and for a file that could not be measured.
    std::optional<double> mediaDurationSeconds;

    bool operator==(const TrackChunk&) const = default;

    static TrackChunk fromJson(const Json& j);
    Json toJson() const;
};

struct RecordingJournal {
    static constexpr int currentVersion = 1;

    int version = currentVersion;
    std::string sessionID;  // a new take gets a new upper-case UUID
    ProjectLifecycle lifecycle = ProjectLifecycle::recording;
    std::string createdAt;  // ISO 8601 UTC, whole seconds, "Z"
    std::string updatedAt;  // same format; every rewrite sets it
    std::optional<double> durationSeconds;  // recorded seconds without pauses
    int width = 0;
    int height = 0;
    int fps = 0;
    // Seconds of the host media clock, set once all tracks run.
    std::optional<double> sessionStartHostTime;
    std::optional<double> screenStartHostTime;
    std::optional<double> cameraStartHostTime;  // absent without a camera track
    std::optional<double> micStartHostTime;     // absent without a microphone track
    std::optional<RecordingMode> recordingMode;
    std::optional<CameraCanvasFormat> cameraCanvasFormat;  // camera-only takes only
    std::vector<TrackChunk> chunks;  // every chunk file known, in the order the coordinator keeps

    bool operator==(const RecordingJournal&) const = default;

    // The first journal of a take: version 1, lifecycle recording, createdAt ==
    // updatedAt == now, no duration and no anchors, and one open entry of
    // sequence 0 per track the take has, in the order "screen.mp4",
    // "system-audio.m4a" (hasSystemAudio), "camera.mp4" (hasCamera), "mic.m4a" (hasMic).
    static RecordingJournal initial(Dimensions dimensions, int fps, bool hasCamera, bool hasMic, bool hasSystemAudio,
                                    RecordingMode recordingMode, std::optional<CameraCanvasFormat> cameraCanvasFormat,
                                    std::string sessionID, std::string now);

    static RecordingJournal fromJson(const Json& j);
    Json toJson() const;
};

// An unfinished package found in the recordings folder.
struct RecoverableRecording {
    std::filesystem::path projectURL;  // the package directory
    RecordingJournal journal;

    bool operator==(const RecoverableRecording&) const = default;
};

}  // namespace brivel
