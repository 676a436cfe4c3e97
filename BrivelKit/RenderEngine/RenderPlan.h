#pragma once
// The one value an export is rendered from: output size, frame rate and
// bitrate, every output frame with the source time it shows, the file span of
// every segment on every track, and the media and gap slices of chunked tracks.
//
// Computed purely from the edit and the manifest: no file, no clock, no failure.
// Freezes, privacy, zoom and the camera layout are applied per frame later.

#include "EditModel/EditState.h"
#include "EditModel/MediaTrackRole.h"
#include "EditModel/ProjectManifest.h"
#include "EditModel/TrackTimeResolver.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

// One output frame.
struct FrameSpec {
    double outputTime = 0;  // presentation time on the output video's clock
    double sourceTime = 0;  // the moment of the recording it shows
    std::size_t segment = 0;  // the index of the edit segment it belongs to (of the plan's ranges too)

    bool operator==(const FrameSpec&) const = default;
};

// The file span one edit segment covers on one track, in that track file's own time.
// fileStart >= 0 and fileEnd >= fileStart; an empty span is never read.
struct SegmentReadRange {
    std::string segmentID;
    double fileStart = 0;
    double fileEnd = 0;

    bool isEmpty() const { return !(fileStart < fileEnd); }
    bool operator==(const SegmentReadRange&) const = default;
};

// Seconds of each track file that precede the session start: file time = source time + lead-in.
struct TrackLeadIns {
    double screen = 0;
    double camera = 0;
    double mic = 0;

    // From the manifest's host times: session start - track start; all 0 without a
    // session start, one 0 without its own start.
    static TrackLeadIns fromManifest(const ProjectManifest& manifest);
    // The lead-ins playback and export apply: those above, 0 for a track built
    // from chunks (which start at the session start), the microphone's by MicLeadIn,
    // a single screen file's by ScreenLeadInRecovery with its first file's duration
    // when the caller read it (MediaAssetBuilderLive::leadIns reads it from the package).
    static TrackLeadIns applied(const ProjectManifest& manifest,
                                std::optional<double> primaryScreenDuration = std::nullopt);

    bool operator==(const TrackLeadIns&) const = default;
};

struct RenderPlan {
    int width = 0;   // the manifest's width made even (toward zero)
    int height = 0;  // likewise
    int fps = 0;     // the manifest's, unchanged
    std::int64_t videoBitrate = 0;        // bits per second, from the even height
    bool primaryVideoFillsFrame = false;  // camera-only recording: the primary picture fills its rectangle
    double editedDuration = 0;
    std::vector<FrameSpec> frames;
    std::vector<SegmentReadRange> screenRanges;       // one per segment, always
    std::vector<SegmentReadRange> cameraRanges;       // empty without camera media
    std::vector<SegmentReadRange> micRanges;          // empty without microphone media
    std::vector<SegmentReadRange> systemAudioRanges;  // only for chunked system audio
    bool usesLegacyEmbeddedScreenAudio = false;       // neither screen nor system audio is chunked
    TrackLeadIns leadIns;                             // as applied: 0 for chunked tracks
    std::vector<double> segmentDurations;             // edited length of each segment
    std::map<MediaTrackRole, std::vector<TrackTimelineSlice>> chunkTimelineSlices;  // chunked roles only

    // Frame counts beyond this are outside any real edit; the frame list stops there.
    static constexpr std::int64_t maximumFrameCount = 100'000'000;

    static RenderPlan make(const EditState& state, const ProjectManifest& manifest);
    // The same with the lead-ins given (those of MediaAssetBuilderLive::leadIns).
    static RenderPlan make(const EditState& state, const ProjectManifest& manifest, const TrackLeadIns& leadIns);

    // Average bitrate of an output this many lines high. The tiers never fall:
    // up to 720 -> 4 Mb/s, up to 1080 -> 8 Mb/s, anything higher -> 16 Mb/s.
    static std::int64_t bitrate(int forHeight);

    bool operator==(const RenderPlan&) const = default;

private:
    static std::vector<SegmentReadRange> readRanges(const std::vector<EditSegment>& segments, double leadIn);
};

}  // namespace brivel
