#include "Timeline.h"

#include <algorithm>

namespace brivel {

namespace {
constexpr double boundaryTolerance = 1e-9;

// e when e >= 0; 0 for negative or NaN.
double lookupTime(double edited) { return edited >= 0 ? edited : 0; }
}  // namespace

double Timeline::editedDuration(const std::vector<EditSegment>& segments) {
    double total = 0;
    for (const EditSegment& s : segments) total += s.editedDuration();
    return total;
}

double Timeline::editedTime(double t, const std::vector<EditSegment>& segments) {
    // Segments play in list order but may come from anywhere in the recording (a replaced
    // or appended take plays between parts recorded before it), so the whole list is looked at.
    double elapsed = 0;
    std::optional<double> nextStart;  // the lowest segment start after t, and where it plays
    double nextEdited = 0;
    for (const EditSegment& s : segments) {
        if (s.start <= t && t < s.end) return elapsed + (t - s.start) / EditSegment::clampedSpeed(s.speed);
        if (s.start > t && (!nextStart || s.start < *nextStart)) {
            nextStart = s.start;
            nextEdited = elapsed;
        }
        elapsed += s.editedDuration();
    }
    return nextStart ? nextEdited : elapsed;
}

double Timeline::sourceTime(double forEdited, const std::vector<EditSegment>& segments) {
    return SourceTimeWalk(segments).sourceTime(forEdited);
}

double Timeline::SourceTimeWalk::sourceTime(double forEdited) {
    const double e = lookupTime(forEdited);
    if (segments.empty()) return 0;
    // The first segment that ends after e holds it. A segment that ends at or before e ends
    // at or before every later time too, so the walk never goes back.
    for (; index < segments.size(); ++index) {
        const EditSegment& s = segments[index];
        const double editedEnd = elapsed + s.editedDuration();
        if (e < editedEnd - boundaryTolerance) {
            const double into = e - elapsed;
            return s.start + EditSegment::clampedSpeed(s.speed) * (into > 0 ? into : 0);
        }
        elapsed = editedEnd;
    }
    return segments.back().end;
}

std::optional<EditSegment> Timeline::segment(double atEdited, const std::vector<EditSegment>& segments) {
    if (segments.empty()) return std::nullopt;
    const double e = lookupTime(atEdited);
    double elapsed = 0;
    for (const EditSegment& s : segments) {
        elapsed += s.editedDuration();
        if (e < elapsed - boundaryTolerance) return s;
    }
    return segments.back();
}

std::vector<Timeline::EditedPiece> Timeline::editedPieces(const TimeRange& span,
                                                           const std::vector<EditSegment>& segments) {
    std::vector<EditedPiece> pieces;
    double elapsed = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const EditSegment& s = segments[i];
        const double from = std::max(span.start, s.start);
        const double to = std::min(span.end, s.end);
        if (from < to) {
            const double speed = EditSegment::clampedSpeed(s.speed);
            pieces.push_back({i, from, to, elapsed + (from - s.start) / speed, (to - from) / speed});
        }
        elapsed += s.editedDuration();
    }
    return pieces;
}

std::optional<TimeRange> Timeline::editedSpan(const TimeRange& span, const std::vector<EditSegment>& segments) {
    std::optional<TimeRange> shown;
    for (const EditedPiece& piece : editedPieces(span, segments)) {
        const double end = piece.editedStart + piece.editedLength;
        if (!shown) shown = TimeRange{piece.editedStart, end};
        shown->start = std::min(shown->start, piece.editedStart);
        shown->end = std::max(shown->end, end);
    }
    return shown;
}

double Timeline::editedLength(const TimeRange& span, const std::vector<EditSegment>& segments) {
    double total = 0;
    for (const EditedPiece& piece : editedPieces(span, segments)) total += piece.editedLength;
    return total;
}

}  // namespace brivel
