#pragma once
// project.json: what a recorded project is made of.
//
// Track media come in two forms. In the single-file form screenFile, cameraFile
// and micFile name one file per track in the package directory; in the chunked
// form mediaTracks lists each track's chunk files. A role is chunked exactly
// when hasChunkTimeline(role) holds, and its media are then read from the
// chunks, not from the single file (system audio has no single file: without
// chunks it travels inside the screen file).
//
// Every file name here comes from a document: open it only through
// PackagePath::resolve.
//
// Host times are seconds of the host media clock; durationSeconds is session
// time. Nothing is clamped, defaulted or migrated on read; "version" is kept as
// stored. Unknown keys are dropped on the next write.

#include "MediaTrackDescriptor.h"
#include "RecordingMode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

// A further screen file written after the screen capture was restarted mid-take.
struct ScreenContinuation {
    std::string file;          // relative to the package directory
    double startHostTime = 0;  // host time at which the file begins

    bool operator==(const ScreenContinuation&) const = default;

    static ScreenContinuation fromJson(const Json& j);
    Json toJson() const;
};

struct ProjectManifest {
    std::int64_t version = 1;
    std::string createdAt;  // as its writer formatted it; not parsed
    std::string screenFile;
    std::optional<std::string> cameraFile;
    std::optional<std::string> micFile;
    std::optional<std::string> cursorFile;
    double durationSeconds = 0;  // the take's length in session time
    // Read as 64-bit integers like every count of the documents; the numbers a
    // real take can have are checked where they are used (ProjectLimits).
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t fps = 0;
    std::optional<double> screenStartHostTime;
    std::optional<double> cameraStartHostTime;
    std::optional<double> micStartHostTime;
    std::optional<double> sessionStartHostTime;  // session time 0
    std::optional<std::vector<ScreenContinuation>> screenContinuations;  // in the order written
    std::optional<std::vector<MediaTrackDescriptor>> mediaTracks;
    std::optional<std::string> displayName;  // the user's title; absent until renamed
    std::optional<RecordingMode> recordingMode;  // absent reads as a screen recording
    std::optional<CameraCanvasFormat> cameraCanvasFormat;

    bool operator==(const ProjectManifest&) const = default;

    // The manifest of a finished take: version 1, "screen.mp4", "camera.mp4" /
    // "mic.m4a" / "cursor.json" when the take has them, numbers as given, an
    // empty continuation list stored as absent, no media tracks (the caller
    // fills them) and no display name.
    static ProjectManifest standard(double duration, int width, int height, int fps, bool hasCamera, bool hasMic,
                                    bool hasCursor, const std::string& now, std::optional<double> screenStartHostTime,
                                    std::optional<double> cameraStartHostTime, std::optional<double> micStartHostTime,
                                    std::optional<double> sessionStartHostTime,
                                    const std::vector<ScreenContinuation>& screenContinuations,
                                    RecordingMode recordingMode, std::optional<CameraCanvasFormat> cameraCanvasFormat);

    // The chunks of the first track descriptor of `role`, as stored (every state,
    // stored order); empty when there is none. Later descriptors of the same role
    // are never consulted.
    std::vector<MediaChunkDescriptor> mediaChunks(MediaTrackRole role) const;

    // Whether `role` is in chunked form: mediaChunks(role) is not empty, whatever
    // the chunks' states.
    bool hasChunkTimeline(MediaTrackRole role) const;

    bool isCameraOnly() const { return recordingMode == RecordingMode::cameraOnly; }

    static ProjectManifest fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
