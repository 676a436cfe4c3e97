/*
 * Converts a take's recording journal and its chunk entries to and from JSON, and builds the first
 * journal of a new take. fromJson checks that it was given an object, then reads each key through
 * the json::required and json::optional helpers. toJson writes the same key names, so a journal
 * survives a round trip. The one exception is sessionID, which reading invents when it is absent.
 */
#include "RecordingJournal.h"

namespace brivel {

// Only track, file, sequence and lifecycle are required. The four measurements are optional, so an
// open chunk with no end or byte count still reads.
TrackChunk TrackChunk::fromJson(const Json& j) {
    json::expectObject(j, "track chunk");
    TrackChunk c;
    c.track = json::required<RecordingTrack>(j, "track");
    c.file = json::required<std::string>(j, "file");
    c.sequence = json::required<std::int64_t>(j, "sequence");
    c.lifecycle = json::required<TrackChunkLifecycle>(j, "lifecycle");
    c.sessionStartSeconds = json::optional<double>(j, "sessionStartSeconds");
    c.sessionEndSeconds = json::optional<double>(j, "sessionEndSeconds");
    c.byteCount = json::optional<std::int64_t>(j, "byteCount");
    c.mediaDurationSeconds = json::optional<double>(j, "mediaDurationSeconds");
    return c;
}

// Uses the same keys as fromJson, so toJson followed by fromJson returns an equal chunk.
Json TrackChunk::toJson() const {
    Json j = Json::object();
    json::put(j, "track", track);
    json::put(j, "file", file);
    json::put(j, "sequence", sequence);
    json::put(j, "lifecycle", lifecycle);
    json::put(j, "sessionStartSeconds", sessionStartSeconds);
    json::put(j, "sessionEndSeconds", sessionEndSeconds);
    json::put(j, "byteCount", byteCount);
    json::put(j, "mediaDurationSeconds", mediaDurationSeconds);
    return j;
}

// createdAt copies now before updatedAt takes it by move, so both hold the same text. Duration and
// host-time anchors stay unset.
RecordingJournal RecordingJournal::initial(Dimensions dimensions, int fps, bool hasCamera, bool hasMic,
                                           bool hasSystemAudio, RecordingMode recordingMode,
                                           std::optional<CameraCanvasFormat> cameraCanvasFormat,
                                           std::string sessionID, std::string now) {
    RecordingJournal j;
    j.version = currentVersion;
    j.sessionID = std::move(sessionID);
    j.lifecycle = ProjectLifecycle::recording;
    j.createdAt = now;
    j.updatedAt = std::move(now);
    j.width = dimensions.width;
    j.height = dimensions.height;
    j.fps = fps;
    j.recordingMode = recordingMode;
    j.cameraCanvasFormat = cameraCanvasFormat;
    // Every first entry is open with sequence 0 and has no times, size or duration.
    const auto firstChunk = [](RecordingTrack track, const char* file) {
        TrackChunk chunk;
        chunk.track = track;
        chunk.file = file;
        chunk.sequence = 0;
        chunk.lifecycle = TrackChunkLifecycle::open;
        return chunk;
    };
    // Screen is always present. With only hasCamera and hasMic set, the chunks are screen.mp4,
    // camera.mp4 and mic.m4a, in that order.
    j.chunks.push_back(firstChunk(RecordingTrack::screen, "screen.mp4"));
    if (hasSystemAudio) j.chunks.push_back(firstChunk(RecordingTrack::systemAudio, "system-audio.m4a"));
    if (hasCamera) j.chunks.push_back(firstChunk(RecordingTrack::camera, "camera.mp4"));
    if (hasMic) j.chunks.push_back(firstChunk(RecordingTrack::microphone, "mic.m4a"));
    return j;
}

// Expects a JSON object.
RecordingJournal RecordingJournal::fromJson(const Json& j) {
    json::expectObject(j, "recording journal");
    RecordingJournal r;
    r.version = json::required<int>(j, "version");
    r.lifecycle = json::required<ProjectLifecycle>(j, "lifecycle");
    // createdAt is read before sessionID because the fallback is built from it: createdAt "X"
    // gives sessionID "legacy-X".
    r.createdAt = json::required<std::string>(j, "createdAt");
    r.sessionID = json::optionalOr<std::string>(j, "sessionID", "legacy-" + r.createdAt);
    r.updatedAt = json::required<std::string>(j, "updatedAt");
    r.durationSeconds = json::optional<double>(j, "durationSeconds");
    r.width = json::required<int>(j, "width");
    r.height = json::required<int>(j, "height");
    r.fps = json::required<int>(j, "fps");
    r.sessionStartHostTime = json::optional<double>(j, "sessionStartHostTime");
    r.screenStartHostTime = json::optional<double>(j, "screenStartHostTime");
    r.cameraStartHostTime = json::optional<double>(j, "cameraStartHostTime");
    r.micStartHostTime = json::optional<double>(j, "micStartHostTime");
    r.recordingMode = json::optional<RecordingMode>(j, "recordingMode");
    r.cameraCanvasFormat = json::optional<CameraCanvasFormat>(j, "cameraCanvasFormat");
    r.chunks = json::required<std::vector<TrackChunk>>(j, "chunks");
    return r;
}

// sessionID is always written, so rewriting a legacy journal stores its derived id.
Json RecordingJournal::toJson() const {
    Json j = Json::object();
    json::put(j, "version", version);
    json::put(j, "sessionID", sessionID);
    json::put(j, "lifecycle", lifecycle);
    json::put(j, "createdAt", createdAt);
    json::put(j, "updatedAt", updatedAt);
    json::put(j, "durationSeconds", durationSeconds);
    json::put(j, "width", width);
    json::put(j, "height", height);
    json::put(j, "fps", fps);
    json::put(j, "sessionStartHostTime", sessionStartHostTime);
    json::put(j, "screenStartHostTime", screenStartHostTime);
    json::put(j, "cameraStartHostTime", cameraStartHostTime);
    json::put(j, "micStartHostTime", micStartHostTime);
    json::put(j, "recordingMode", recordingMode);
    json::put(j, "cameraCanvasFormat", cameraCanvasFormat);
    json::put(j, "chunks", chunks);
    return j;
}

}  // namespace brivel
