#include "TrackTimeResolver.h"

#include <algorithm>
#include <cmath>

namespace brivel {

double TrackTimelineSlice::sessionStart() const {
    if (const auto* range = mediaRange()) return range->sessionStart;
    return std::get<Gap>(value).sessionStart;
}

double TrackTimelineSlice::sessionEnd() const {
    if (const auto* range = mediaRange()) return range->sessionEnd;
    return std::get<Gap>(value).sessionEnd;
}

namespace {

bool isPlayable(const MediaChunkDescriptor& c) {
    return c.state == MediaChunkState::sealed && std::isfinite(c.sessionStart) && std::isfinite(c.sessionEnd) &&
           std::isfinite(c.mediaDuration) && c.sessionStart < c.sessionEnd && c.mediaDuration > 0;
}

bool plays(const MediaChunkDescriptor& c, double t) { return c.sessionStart <= t && t < c.effectiveEnd(); }

// Appends a gap, merging it into a gap that ends exactly where it starts.
void appendGap(std::vector<TrackTimelineSlice>& result, double start, double end) {
    if (!(start < end)) return;
    if (!result.empty() && result.back().isGap() && result.back().sessionEnd() == start) {
        result.back() = TrackTimelineSlice::gap(result.back().sessionStart(), end);
        return;
    }
    result.push_back(TrackTimelineSlice::gap(start, end));
}

}  // namespace

TrackTimeResolver::TrackTimeResolver(const std::vector<MediaChunkDescriptor>& all) {
    for (const MediaChunkDescriptor& c : all)
        if (isPlayable(c)) chunks.push_back(c);
    std::stable_sort(chunks.begin(), chunks.end(), [](const MediaChunkDescriptor& a, const MediaChunkDescriptor& b) {
        if (a.sessionStart != b.sessionStart) return a.sessionStart < b.sessionStart;
        return a.sequence < b.sequence;
    });
}

TrackTimeResolver::TrackTimeResolver(const ProjectManifest& manifest, MediaTrackRole role)
    : TrackTimeResolver(manifest.mediaChunks(role)) {}

double TrackTimeResolver::playableSessionEnd() const {
    double end = 0;
    bool any = false;
    for (const MediaChunkDescriptor& c : chunks) {
        const double e = c.effectiveEnd();
        if (!any || e > end) end = e;
        any = true;
    }
    return end;
}

std::optional<TrackTimeResolver::LocalTime> TrackTimeResolver::localTime(double t) const {
    if (!std::isfinite(t)) return std::nullopt;
    for (const MediaChunkDescriptor& c : chunks) {
        if (!plays(c, t)) continue;
        double local = t - c.sessionStart;
        if (local < 0) local = 0;
        if (local > c.mediaDuration) local = c.mediaDuration;
        return LocalTime{c, local};
    }
    return std::nullopt;
}

std::vector<TrackTimelineSlice> TrackTimeResolver::slices(TimeRange range) const {
    const double a = range.start;
    const double b = range.end;
    std::vector<TrackTimelineSlice> result;
    if (!std::isfinite(a) || !std::isfinite(b) || !(a < b)) return result;

    // One sweep over the chunks, sorted by start: `first` is the lowest index
    // whose chunk may still play at or after the time reached. A chunk whose
    // effective end lies at or before that time never plays again, so the
    // index only moves forward and the whole walk is linear in the chunks.
    std::size_t first = 0;
    double d = a;
    while (true) {
        while (first < chunks.size() && chunks[first].effectiveEnd() <= d) ++first;
        // Every chunk before `first` has ended and every chunk after it starts no
        // earlier than it, so it alone can be the first kept chunk playing at d.
        double o = b;
        if (first == chunks.size()) {
            appendGap(result, d, b);
            return result;
        }
        const MediaChunkDescriptor& c = chunks[first];
        if (plays(c, d)) {
            o = std::min(c.effectiveEnd(), b);
            result.push_back(TrackTimelineSlice::media({c, d, o, std::max(d - c.sessionStart, 0.0),
                                                        std::min(o - c.sessionStart, c.mediaDuration)}));
        } else {
            o = std::min(c.sessionStart, b);
            appendGap(result, d, o);
        }
        if (!(o < b)) return result;
        d = o;
    }
}

std::vector<MediaChunkReadRange> TrackTimeResolver::mediaRanges(TimeRange range) const {
    std::vector<MediaChunkReadRange> out;
    for (const TrackTimelineSlice& slice : slices(range))
        if (const auto* media = slice.mediaRange()) out.push_back(*media);
    return out;
}

}  // namespace brivel
