#pragma once
// Whether a take's media files cover the session timeline of its manifest:
// per single-file track, where the session falls inside the file and whether it
// runs past the file's end; per sealed chunk, whether the file is readable and
// as long as its session span; per chunked track, whether the sealed chunks
// cover the session from start to end without gaps.
//
// Pure: it reads the manifest and the file durations the caller measured, and
// neither opens files nor logs.

#include "MediaChunkDescriptor.h"
#include "MediaTrackRole.h"
#include "ProjectManifest.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

// File name relative to the package (a manifest file name or a chunk's relativePath)
// -> measured duration in seconds. A missing key and an absent value both mean that
// no duration is known; so does a non-finite one.
using SyncCheckFileDurations = std::map<std::string, std::optional<double>>;

struct SyncCheckTrackRow {
    std::string name;                            // the track's file name from the manifest
    std::optional<double> fileDurationSeconds;   // measured duration of that file
    std::optional<double> trackStartHostTime;    // host time at which the file starts
    std::optional<double> sessionStartHostTime;  // host time of session time 0
    std::optional<double> leadIn;                // session start - track start; may be negative
    double mappedRangeStart = 0;                 // file position of session time 0
    double mappedRangeEnd = 0;                   // mappedRangeStart + the take's duration
    bool exceedsFileDuration = false;            // the mapped end lies past the measured file end

    // A row with the lead-in worked out and an empty mapped range at 0.
    static SyncCheckTrackRow make(std::string name, std::optional<double> fileDurationSeconds,
                                  std::optional<double> trackStartHostTime,
                                  std::optional<double> sessionStartHostTime);

    // "screen.mp4: fileDuration=10.000s leadIn=+0.500s mappedRange=[0.500, 9.900]s OK"
    std::string verdictLine() const;

    bool operator==(const SyncCheckTrackRow&) const = default;
};

struct SyncCheckChunkRow {
    MediaTrackRole role = MediaTrackRole::screen;
    std::string relativePath;
    double sessionStart = 0;
    double sessionEnd = 0;
    double mediaDuration = 0;          // measured when known, else the descriptor's
    bool fileReadable = false;         // a duration was measured
    bool exceedsMediaDuration = true;  // unreadable, or shorter than its span by more than the tolerance

    static SyncCheckChunkRow make(MediaTrackRole role, const MediaChunkDescriptor& chunk,
                                  std::optional<double> actualDuration);

    bool operator==(const SyncCheckChunkRow&) const = default;
};

struct SyncCheckTrackCoverageRow {
    MediaTrackRole role = MediaTrackRole::screen;
    double firstStart = 0;  // start of the earliest sealed chunk
    double lastEnd = 0;     // the largest end of the sealed chunks
    double maximumGap = 0;  // the largest hole between a chunk and the end reached before it
    bool hasCoverageFailure = false;

    bool operator==(const SyncCheckTrackCoverageRow&) const = default;
};

struct SyncCheck {
    static constexpr double chunkTolerance = 0.25;

    // The screen file, then the camera and microphone files when the manifest names them.
    static std::vector<SyncCheckTrackRow> rows(const ProjectManifest& manifest,
                                               const SyncCheckFileDurations& fileDurations);
    // Every sealed chunk of every chunked track, in stored order.
    static std::vector<SyncCheckChunkRow> chunkRows(const ProjectManifest& manifest,
                                                    const SyncCheckFileDurations& fileDurations);
    // One row per chunked track that has sealed chunks. A failure is a first chunk that
    // starts later than the tolerance, an end short of the take's duration by more than
    // it, or a hole longer than it.
    static std::vector<SyncCheckTrackCoverageRow> trackCoverageRows(const ProjectManifest& manifest,
                                                                    double tolerance);
};

}  // namespace brivel
