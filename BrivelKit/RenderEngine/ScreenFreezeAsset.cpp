#include "RenderEngine/ScreenFreezeAsset.h"

#include <algorithm>
#include <cmath>

namespace brivel {

double ScreenFreezeAsset::duration(const MediaComposition& composition) {
    return std::max(composition.video.end(), composition.audio.end());
}

MediaComposition ScreenFreezeAsset::applying(const std::vector<TimeRange>& ranges, const MediaComposition& screen,
                                             double leadIn, int fps) {
    if (ranges.empty() || screen.video.isEmpty()) return screen;
    const double end = duration(screen);

    std::vector<TimeRange> sorted = ranges;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    std::vector<TimeRange> spans;
    for (const TimeRange& range : sorted) {
        double start = leadIn + range.start;
        if (std::isnan(start) || start < 0) start = 0;
        const double stop = std::min(leadIn + range.end, end);
        if (!std::isfinite(start) || !std::isfinite(stop) || !(start < stop)) continue;
        if (!spans.empty() && spans.back().end >= start)
            spans.back().end = std::max(spans.back().end, stop);
        else
            spans.push_back({start, stop});
    }

    MediaComposition result = screen;
    const std::vector<CompositionSpan>& original = screen.video.spans();  // before any freeze
    const double frame = 1.0 / (fps > 1 ? fps : 1);
    for (const TimeRange& span : spans) {
        const double hold = std::max(span.start - frame, 0.0);
        const CompositionSpan* source = nullptr;
        for (auto it = original.rbegin(); it != original.rend(); ++it) {
            if (it->at <= hold) {
                source = &*it;
                break;
            }
        }
        if (!source) source = &original.front();
        const double ratio = source->isStretched() && source->duration > 0 ? source->fileDuration / source->duration : 1;
        const double mapped = source->fileStart + ratio * std::max(hold - source->at, 0.0);
        const double piece = std::min(source->fileDuration, frame);
        const double pieceStart =
            std::max(source->fileStart, std::min(source->fileStart + source->fileDuration - piece, mapped));
        result.video.remove(span.start, span.end);
        result.video.insert({source->file, span.start, span.end - span.start, pieceStart, piece});
    }
    return result;
}

}  // namespace brivel
