/*
 * Maps project.json to and from ProjectManifest field by field, builds the manifest of a freshly
 * finished take, and answers per-role chunk questions. mediaChunks and hasChunkTimeline share one
 * lookup that returns the first track descriptor of a role, so a duplicate role after it has no
 * effect. Reading keeps every value as stored; writing puts each field back under the same key.
 */
#include "ProjectManifest.h"

namespace brivel {

ScreenContinuation ScreenContinuation::fromJson(const Json& j) {
    json::expectObject(j, "ScreenContinuation");
    // Both keys are required; the file name is kept as read and must be opened through
    // PackagePath::resolve.
    return ScreenContinuation{json::required<std::string>(j, "file"), json::required<double>(j, "startHostTime")};
}

Json ScreenContinuation::toJson() const {
    Json j = Json::object();
    json::put(j, "file", file);
    json::put(j, "startHostTime", startHostTime);
    return j;
}

ProjectManifest ProjectManifest::standard(double duration, int width, int height, int fps, bool hasCamera, bool hasMic,
                                          bool hasCursor, const std::string& now,
                                          std::optional<double> screenStartHostTime,
                                          std::optional<double> cameraStartHostTime,
                                          std::optional<double> micStartHostTime,
                                          std::optional<double> sessionStartHostTime,
                                          const std::vector<ScreenContinuation>& screenContinuations,
                                          RecordingMode recordingMode,
                                          std::optional<CameraCanvasFormat> cameraCanvasFormat) {
    ProjectManifest m;
    m.version = 1;
    m.createdAt = now;
    // The single-file names are fixed; camera, mic and cursor names are set only when the matching
    // flag is true and stay absent otherwise.
    m.screenFile = "screen.mp4";
    if (hasCamera) m.cameraFile = "camera.mp4";
    if (hasMic) m.micFile = "mic.m4a";
    if (hasCursor) m.cursorFile = "cursor.json";
    m.durationSeconds = duration;
    m.width = width;
    m.height = height;
    m.fps = fps;
    m.screenStartHostTime = screenStartHostTime;
    m.cameraStartHostTime = cameraStartHostTime;
    m.micStartHostTime = micStartHostTime;
    m.sessionStartHostTime = sessionStartHostTime;
    // An empty list is left absent rather than stored empty, so it compares equal to a manifest
    // read from a document without the key.
    if (!screenContinuations.empty()) m.screenContinuations = screenContinuations;
    m.recordingMode = recordingMode;
    m.cameraCanvasFormat = cameraCanvasFormat;
    return m;
}

namespace {

// Only the first descriptor of a role is ever read.
const MediaTrackDescriptor* firstTrack(const std::optional<std::vector<MediaTrackDescriptor>>& tracks,
                                       MediaTrackRole role) {
    // A manifest without a mediaTracks key has no chunked role at all.
    if (!tracks) return nullptr;
    for (const MediaTrackDescriptor& track : *tracks)
        if (track.role == role) return &track;
    return nullptr;
}

}  // namespace

std::vector<MediaChunkDescriptor> ProjectManifest::mediaChunks(MediaTrackRole role) const {
    const MediaTrackDescriptor* track = firstTrack(mediaTracks, role);
    // Returns a copy of the stored vector, so callers may sort or filter it freely.
    return track ? track->chunks : std::vector<MediaChunkDescriptor>{};
}

bool ProjectManifest::hasChunkTimeline(MediaTrackRole role) const {
    const MediaTrackDescriptor* track = firstTrack(mediaTracks, role);
    // A descriptor with an empty chunk list does not count: a track written as "chunks": [] leaves
    // its role in single-file form.
    return track && !track->chunks.empty();
}

ProjectManifest ProjectManifest::fromJson(const Json& j) {
    json::expectObject(j, "ProjectManifest");
    ProjectManifest m;
    // version, width, height and fps load as 64-bit integers with no range check: a width of
    // 100000 is stored unchanged.
    m.version = json::required<std::int64_t>(j, "version");
    m.createdAt = json::required<std::string>(j, "createdAt");
    m.screenFile = json::required<std::string>(j, "screenFile");
    m.cameraFile = json::optional<std::string>(j, "cameraFile");
    m.micFile = json::optional<std::string>(j, "micFile");
    m.cursorFile = json::optional<std::string>(j, "cursorFile");
    m.durationSeconds = json::required<double>(j, "durationSeconds");
    m.width = json::required<std::int64_t>(j, "width");
    m.height = json::required<std::int64_t>(j, "height");
    m.fps = json::required<std::int64_t>(j, "fps");
    m.screenStartHostTime = json::optional<double>(j, "screenStartHostTime");
    m.cameraStartHostTime = json::optional<double>(j, "cameraStartHostTime");
    m.micStartHostTime = json::optional<double>(j, "micStartHostTime");
    m.sessionStartHostTime = json::optional<double>(j, "sessionStartHostTime");
    m.screenContinuations = json::optional<std::vector<ScreenContinuation>>(j, "screenContinuations");
    m.mediaTracks = json::optional<std::vector<MediaTrackDescriptor>>(j, "mediaTracks");
    m.displayName = json::optional<std::string>(j, "displayName");
    // An absent recordingMode stays absent; isCameraOnly then gives false, so the take is treated
    // as a screen recording.
    m.recordingMode = json::optional<RecordingMode>(j, "recordingMode");
    m.cameraCanvasFormat = json::optional<CameraCanvasFormat>(j, "cameraCanvasFormat");
    return m;
}

// Writes every member under the key fromJson reads it from, so keys fromJson does not know are
// lost while all known values survive a read and write.
Json ProjectManifest::toJson() const {
    Json j = Json::object();
    json::put(j, "version", version);
    json::put(j, "createdAt", createdAt);
    json::put(j, "screenFile", screenFile);
    json::put(j, "cameraFile", cameraFile);
    json::put(j, "micFile", micFile);
    json::put(j, "cursorFile", cursorFile);
    json::put(j, "durationSeconds", durationSeconds);
    json::put(j, "width", width);
    json::put(j, "height", height);
    json::put(j, "fps", fps);
    json::put(j, "screenStartHostTime", screenStartHostTime);
    json::put(j, "cameraStartHostTime", cameraStartHostTime);
    json::put(j, "micStartHostTime", micStartHostTime);
    json::put(j, "sessionStartHostTime", sessionStartHostTime);
    json::put(j, "screenContinuations", screenContinuations);
    json::put(j, "mediaTracks", mediaTracks);
    json::put(j, "displayName", displayName);
    json::put(j, "recordingMode", recordingMode);
    json::put(j, "cameraCanvasFormat", cameraCanvasFormat);
    return j;
}

}  // namespace brivel
