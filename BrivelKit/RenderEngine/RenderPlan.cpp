/*
 * Builds the RenderPlan and the track lead-ins from the edit state and the project manifest alone.
 * make walks the edit's segments once to lay one FrameSpec per output frame at 1/fps steps. It
 * then derives each track's file spans by shifting every segment's source span by that track's
 * lead-in. Finally it cuts the chunk timeline of each chunked role into slices over the manifest's
 * duration. Lead-ins come from applied unless the caller passes its own.
 */
#include "RenderEngine/RenderPlan.h"

#include "EditModel/LeadInRecovery.h"
#include "EditModel/Timeline.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// NaN must become 0 before the std::max against 0 below, because std::max(NaN, 0.0) returns NaN
// (NaN < 0 is false).
double zeroIfNaN(double v) { return std::isnan(v) ? 0 : v; }

}  // namespace

TrackLeadIns TrackLeadIns::fromManifest(const ProjectManifest& manifest) {
    TrackLeadIns leadIns;
    // Without a session start every lead-in stays 0, and a track without its own start time also
    // keeps 0.
    if (!manifest.sessionStartHostTime) return leadIns;
    const double session = *manifest.sessionStartHostTime;
    // Example: session start 105.0 and screen start 103.5 give a screen lead-in of 1.5, so source
    // time 0 is file time 1.5; a track that started after the session gets a negative lead-in.
    if (manifest.screenStartHostTime) leadIns.screen = session - *manifest.screenStartHostTime;
    if (manifest.cameraStartHostTime) leadIns.camera = session - *manifest.cameraStartHostTime;
    if (manifest.micStartHostTime) leadIns.mic = session - *manifest.micStartHostTime;
    return leadIns;
}

TrackLeadIns TrackLeadIns::applied(const ProjectManifest& manifest, std::optional<double> primaryScreenDuration) {
    TrackLeadIns leadIns = fromManifest(manifest);
    // The screen's lead-in from the host times is always replaced; the camera keeps it unless
    // chunked; the mic's is always taken from MicLeadIn.
    leadIns.screen = manifest.hasChunkTimeline(MediaTrackRole::screen)
                         ? 0
                         : ScreenLeadInRecovery::leadIn(manifest, primaryScreenDuration);
    if (manifest.hasChunkTimeline(MediaTrackRole::camera)) leadIns.camera = 0;
    leadIns.mic = MicLeadIn::of(manifest);
    return leadIns;
}

std::int64_t RenderPlan::bitrate(int forHeight) {
    if (forHeight <= 720) return 4'000'000;
    if (forHeight <= 1080) return 8'000'000;
    // Above 2160 lines the rate stays at the 4K tier rather than dropping below it.
    return 16'000'000;
}

std::vector<SegmentReadRange> RenderPlan::readRanges(const std::vector<EditSegment>& segments, double leadIn) {
    std::vector<SegmentReadRange> ranges;
    ranges.reserve(segments.size());
    for (const EditSegment& segment : segments) {
        SegmentReadRange range;
        range.segmentID = segment.id;
        // Example with lead-in -3: segment 2..5 gives file span 0..2, and segment 0..1 gives 0..0,
        // an empty range; fileEnd is raised to fileStart so a range is never inverted.
        range.fileStart = std::max(zeroIfNaN(segment.start + leadIn), 0.0);
        range.fileEnd = std::max(range.fileStart, std::max(zeroIfNaN(segment.end + leadIn), 0.0));
        ranges.push_back(std::move(range));
    }
    return ranges;
}

RenderPlan RenderPlan::make(const EditState& state, const ProjectManifest& manifest) {
    return make(state, manifest, TrackLeadIns::applied(manifest));
}

RenderPlan RenderPlan::make(const EditState& state, const ProjectManifest& manifest, const TrackLeadIns& leadIns) {
    RenderPlan plan;
    // Subtracting the remainder rounds an odd size down by one, e.g. 1081 lines become 1080.
    plan.width = manifest.width - manifest.width % 2;
    plan.height = manifest.height - manifest.height % 2;
    plan.fps = manifest.fps;
    plan.videoBitrate = bitrate(plan.height);
    plan.primaryVideoFillsFrame = manifest.isCameraOnly();
    plan.editedDuration = Timeline::editedDuration(state.segments);

    // Rounding up gives a partial last frame period its own frame: 10.01 s at 30 fps is
    // ceil(300.3) = 301 frames. Zero fps, a NaN or infinite duration, or zero length leaves the
    // frame list empty.
    const double count = std::ceil(plan.editedDuration * plan.fps);
    if (plan.fps > 0 && std::isfinite(count) && count > 0) {
        // An absurd count (never produced by the editor) is capped, not trusted.
        const std::int64_t n = count >= static_cast<double>(maximumFrameCount) ? maximumFrameCount
                                                                               : static_cast<std::int64_t>(count);
        plan.frames.reserve(static_cast<std::size_t>(n));
        Timeline::SourceTimeWalk walk(state.segments);
        for (std::int64_t i = 0; i < n; ++i) {
            // Each output time is computed from its index rather than summed frame by frame, so
            // rounding does not build up over long renders.
            const double output = static_cast<double>(i) / plan.fps;
            const double source = walk.sourceTime(output);
            plan.frames.push_back({output, source, walk.segment()});
        }
    }

    const bool screenChunked = manifest.hasChunkTimeline(MediaTrackRole::screen);
    const bool cameraChunked = manifest.hasChunkTimeline(MediaTrackRole::camera);
    const bool micChunked = manifest.hasChunkTimeline(MediaTrackRole::microphone);
    const bool systemChunked = manifest.hasChunkTimeline(MediaTrackRole::systemAudio);
    plan.leadIns = leadIns;

    // segmentDurations and every range vector are aligned by index with state.segments, which
    // FrameSpec::segment indexes.
    for (const EditSegment& segment : state.segments) plan.segmentDurations.push_back(segment.editedDuration());

    plan.screenRanges = readRanges(state.segments, plan.leadIns.screen);
    if (manifest.cameraFile || cameraChunked) plan.cameraRanges = readRanges(state.segments, plan.leadIns.camera);
    if (manifest.micFile || micChunked) plan.micRanges = readRanges(state.segments, plan.leadIns.mic);
    // System audio ranges use lead-in 0 and exist only for chunked system audio.
    if (systemChunked) plan.systemAudioRanges = readRanges(state.segments, 0);
    plan.usesLegacyEmbeddedScreenAudio = !screenChunked && !systemChunked;

    // Slices cover 0 to the manifest's duration; a NaN or negative duration gives the span 0..0.
    const double duration = std::max(zeroIfNaN(manifest.durationSeconds), 0.0);
    for (MediaTrackRole role : allMediaTrackRoles) {
        if (!manifest.hasChunkTimeline(role)) continue;
        plan.chunkTimelineSlices[role] = TrackTimeResolver(manifest.mediaChunks(role)).slices({0, duration});
    }
    return plan;
}

}  // namespace brivel
