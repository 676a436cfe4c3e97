/*
 * Rewrites the screen composition's video track so each freeze range shows one held picture.
 * applying first sorts the ranges by start, shifts them into composition time by the lead-in,
 * clips them to mediaEnd and merges overlaps. For each merged span it then finds the picture one
 * frame period before it in the original spans and replaces the span with a one-frame piece of
 * that file stretched over it. mediaEnd differs from duration in probing the last file when a
 * span's end is not finite.
 */
#include "RenderEngine/ScreenFreezeAsset.h"

#include "RenderEngine/FfmpegSupport.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// Where the composition's media end. A track that plays one whole file to its end
// (a recording kept as a single file) ends where that file does, as probed; a file
// that cannot be probed leaves the end unknown.
double mediaEnd(const MediaComposition& composition) {
    double end = 0;
    // Both tracks count and the later end wins; a failed probe keeps the non-finite end, so ranges
    // are then not clipped by it.
    for (const CompositionTrack* track : {&composition.video, &composition.audio}) {
        if (track->isEmpty()) continue;
        const CompositionSpan& last = track->spans().back();
        double trackEnd = last.end();
        if (!std::isfinite(trackEnd)) {
            const FormatInputPtr input = Ffmpeg::openInput(last.file);
            if (input && input->duration != AV_NOPTS_VALUE && input->duration > 0) {
                // The container duration is in AV_TIME_BASE units: 12,500,000 is 12.5 s, so a last
                // span at 100 with fileStart 2 ends at 110.5.
                const double fileSeconds = static_cast<double>(input->duration) / AV_TIME_BASE;
                trackEnd = last.at + std::max(fileSeconds - last.fileStart, 0.0);
            }
        }
        end = std::max(end, trackEnd);
    }
    return end;
}

}  // namespace

double ScreenFreezeAsset::duration(const MediaComposition& composition) {
    return std::max(composition.video.end(), composition.audio.end());
}

MediaComposition ScreenFreezeAsset::applying(const std::vector<TimeRange>& ranges, const MediaComposition& screen,
                                             double leadIn, int fps) {
    if (ranges.empty() || screen.video.isEmpty()) return screen;
    const double end = mediaEnd(screen);

    std::vector<TimeRange> sorted = ranges;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    std::vector<TimeRange> spans;
    for (const TimeRange& range : sorted) {
        double start = leadIn + range.start;
        if (std::isnan(start) || start < 0) start = 0;
        const double stop = std::min(leadIn + range.end, end);
        if (!std::isfinite(start) || !std::isfinite(stop) || !(start < stop)) continue;
        // Sorting lets each range check only the last merged span; touching spans (end == start)
        // merge too.
        if (!spans.empty() && spans.back().end >= start)
            spans.back().end = std::max(spans.back().end, stop);
        else
            spans.push_back({start, stop});
    }

    MediaComposition result = screen;
    const std::vector<CompositionSpan>& original = screen.video.spans();  // before any freeze
    const double frame = 1.0 / (fps > 1 ? fps : 1);
    for (const TimeRange& span : spans) {
        // Example at 30 fps: a span starting at 10.0 holds the picture at 9.9667, taken from the
        // latest original span starting at or before that time, or the first span when none does.
        const double hold = std::max(span.start - frame, 0.0);
        const CompositionSpan* source = nullptr;
        for (auto it = original.rbegin(); it != original.rend(); ++it) {
            if (it->at <= hold) {
                source = &*it;
                break;
            }
        }
        if (!source) source = &original.front();
        // A stretched span maps composition offsets to file time by fileDuration/duration: 4 s of
        // file over 2 s gives ratio 2, so 0.5 s into the span is 1 s into the file.
        const double ratio = source->isStretched() && source->duration > 0 ? source->fileDuration / source->duration : 1;
        const double mapped = source->fileStart + ratio * std::max(hold - source->at, 0.0);
        // The piece is one frame period of file, kept inside the source's file span so it neither
        // starts before fileStart nor runs past its end.
        const double piece = std::min(source->fileDuration, frame);
        const double pieceStart =
            std::max(source->fileStart, std::min(source->fileStart + source->fileDuration - piece, mapped));
        // Removing first clears whatever covered the span; the inserted span lasts the whole span
        // but plays only the piece, so that one picture is stretched over it.
        result.video.remove(span.start, span.end);
        result.video.insert({source->file, span.start, span.end - span.start, pieceStart, piece});
    }
    return result;
}

}  // namespace brivel
