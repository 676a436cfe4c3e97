#pragma once
// Turns one role's chunk files into a gap-aware map of session time: which
// file to read, from which time inside it, for every piece of a range.
//
// Only sealed chunks with finite times, sessionStart < sessionEnd and
// mediaDuration > 0 are kept; they are sorted (stable) by sessionStart, then
// sequence. A chunk plays from sessionStart (included) to its effective end,
// min(sessionStart + mediaDuration, sessionEnd) (excluded). Where kept chunks
// overlap, the one sorted first plays to its effective end and the next
// covering chunk takes over at the matching time inside its file; spans no
// chunk covers become gaps. Comparisons are exact: there is no tolerance.
//
// An immutable value; any thread may use it. It does no I/O: open a chunk's
// relativePath only through PackagePath::resolve.

#include "MediaChunkDescriptor.h"
#include "MediaTrackRole.h"
#include "ProjectManifest.h"
#include "TimeRange.h"

#include <optional>
#include <variant>
#include <vector>

namespace brivel {

// One piece of one chunk file to read.
struct MediaChunkReadRange {
    MediaChunkDescriptor chunk;
    double sessionStart = 0;  // session time at which the piece begins
    double sessionEnd = 0;    // ... and ends
    double localStart = 0;    // time inside the chunk file at which reading begins
    double localEnd = 0;      // ... and ends

    bool operator==(const MediaChunkReadRange&) const = default;
};

// One piece of a track's session timeline: media to read, or a gap without media.
class TrackTimelineSlice {
public:
    struct Gap {
        double sessionStart = 0;
        double sessionEnd = 0;
        bool operator==(const Gap&) const = default;
    };

    static TrackTimelineSlice media(MediaChunkReadRange range) { return TrackTimelineSlice(std::move(range)); }
    static TrackTimelineSlice gap(double sessionStart, double sessionEnd) {
        return TrackTimelineSlice(Gap{sessionStart, sessionEnd});
    }

    bool isGap() const { return std::holds_alternative<Gap>(value); }
    // The read range of a media slice; nullptr for a gap.
    const MediaChunkReadRange* mediaRange() const { return std::get_if<MediaChunkReadRange>(&value); }
    double sessionStart() const;
    double sessionEnd() const;

    bool operator==(const TrackTimelineSlice&) const = default;

private:
    explicit TrackTimelineSlice(std::variant<MediaChunkReadRange, Gap> v) : value(std::move(v)) {}
    std::variant<MediaChunkReadRange, Gap> value;
};

class TrackTimeResolver {
public:
    explicit TrackTimeResolver(const std::vector<MediaChunkDescriptor>& chunks);
    // Over manifest.mediaChunks(role).
    TrackTimeResolver(const ProjectManifest& manifest, MediaTrackRole role);

    // The kept chunks, sorted.
    const std::vector<MediaChunkDescriptor>& sealedChunks() const { return chunks; }

    // The largest effective end of the kept chunks; 0 when none is kept.
    double playableSessionEnd() const;

    struct LocalTime {
        MediaChunkDescriptor chunk;
        double localTime = 0;
        bool operator==(const LocalTime&) const = default;
    };
    // The first kept chunk whose playable span holds `sessionTime`, with the time
    // inside its file (limited to 0 ... mediaDuration); no value for a
    // non-finite time or a time no chunk plays.
    std::optional<LocalTime> localTime(double sessionTime) const;

    // The pieces of the half-open range [range.start, range.end) in increasing
    // session time, without holes or overlaps, no two gaps adjacent. Empty when
    // a bound is not finite or start < end does not hold.
    std::vector<TrackTimelineSlice> slices(TimeRange range) const;

    // The read ranges of the media slices of slices(range), in order.
    std::vector<MediaChunkReadRange> mediaRanges(TimeRange range) const;

private:
    std::vector<MediaChunkDescriptor> chunks;
};

}  // namespace brivel
