/*
 * Maps composition time to file time for single spans, and keeps a track's spans sorted by `at`
 * and never overlapping. The lookups (`spanAt`, `heldSpan`) depend on that order, which `insert`
 * keeps by refusing overlaps and placing each span by binary search. `remove` cuts spans at the
 * range edges and recomputes their file times through `fileTime`.
 */
#include "RenderEngine/MediaComposition.h"

#include <algorithm>
#include <cmath>

namespace brivel {

// A stretched span scales the offset by fileDuration/duration: at 10, duration 4, fileStart 2,
// fileDuration 1 gives t=12 → 2 + 2·0.25 = 2.5. A zero or NaN duration falls back to the plain
// offset rather than dividing.
double CompositionSpan::fileTime(double t) const {
    if (!isStretched() || !(duration > 0)) return fileStart + (t - at);
    return fileStart + (t - at) * (fileDuration / duration);
}

double CompositionSpan::compositionTime(double f) const {
    if (!isStretched() || !(fileDuration > 0)) return at + (f - fileStart);
    return at + (f - fileStart) * (duration / fileDuration);
}

CompositionTrack CompositionTrack::wholeFile(std::filesystem::path file) {
    CompositionTrack track;
    const double forever = std::numeric_limits<double>::infinity();
    // Both lengths are infinite and equal, so the span counts as unstretched and file time equals
    // composition time.
    track.spanList.push_back({std::move(file), 0, forever, 0, forever});
    return track;
}

double CompositionTrack::end() const { return spanList.empty() ? 0 : spanList.back().end(); }

const CompositionSpan* CompositionTrack::spanAt(double t) const {
    // Because spans never overlap, only the last span starting at or before t can hold it; with
    // spans at 0 and 5, t=5 finds the one at 5.
    auto it = std::upper_bound(spanList.begin(), spanList.end(), t,
                               [](double time, const CompositionSpan& s) { return time < s.at; });
    if (it == spanList.begin()) return nullptr;
    --it;
    return t < it->end() ? &*it : nullptr;
}

std::vector<CompositionSpan> CompositionTrack::spans(double start, double end) const {
    std::vector<CompositionSpan> result;
    for (const CompositionSpan& s : spanList)
        if (s.at < end && start < s.end()) result.push_back(s);
    return result;
}

bool CompositionTrack::insert(CompositionSpan span) {
    // The negated comparisons also refuse NaN lengths.
    if (!(span.duration > 0) || !(span.fileDuration > 0)) return false;
    for (const CompositionSpan& s : spanList)
        if (s.at < span.end() && span.at < s.end()) return false;
    auto it = std::upper_bound(spanList.begin(), spanList.end(), span.at,
                               [](double time, const CompositionSpan& s) { return time < s.at; });
    spanList.insert(it, std::move(span));
    return true;
}

void CompositionTrack::remove(double start, double end) {
    if (!(start < end)) return;
    std::vector<CompositionSpan> kept;
    for (const CompositionSpan& s : spanList) {
        if (!(s.at < end && start < s.end())) {
            kept.push_back(s);
            continue;
        }
        if (s.at < start) {  // the piece before the removed range
            CompositionSpan before = s;
            before.duration = start - s.at;
            // For an unstretched span this equals start − s.at; for a stretched one it is the
            // scaled file time up to the cut.
            before.fileDuration = s.fileTime(start) - s.fileStart;
            kept.push_back(before);
        }
        if (end < s.end()) {  // the piece after it
            CompositionSpan after = s;
            after.at = end;
            after.fileStart = s.fileTime(end);
            after.duration = s.end() - end;
            // A stretched tail keeps the file time from the cut to the piece's end, so the rate is
            // unchanged.
            after.fileDuration = s.isStretched() ? s.fileStart + s.fileDuration - after.fileStart : after.duration;
            kept.push_back(after);
        }
    }
    spanList = std::move(kept);
}

std::optional<CompositionSpan> CompositionTrack::heldSpan(double start, double end, double holdSeconds) const {
    if (!(start < end)) return std::nullopt;
    for (auto it = spanList.rbegin(); it != spanList.rend(); ++it) {
        if (!(it->end() <= start)) continue;
        // An endless span, such as a whole file, has no last picture to hold.
        if (!std::isfinite(it->fileDuration)) return std::nullopt;
        // A span with less file time than `holdSeconds` is held whole.
        const double frame = std::min(holdSeconds, it->fileDuration);
        return CompositionSpan{it->file, start, end - start, it->fileStart + it->fileDuration - frame, frame};
    }
    return std::nullopt;
}

}  // namespace brivel
