#pragma once
// A track's media as one timeline: an ordered list of file spans, each placed
// at a composition time, with empty time between them. For tracks built from a
// recording, composition time is session time.
//
// This is the one place that decides which file and which file time shows at
// a composition time: the export's frame readers and the editor's player both
// ask it. A span may play its file time stretched (a held picture over a gap
// or a freeze plays a short piece of file time over a longer composition span).
//
// Plain values; edits return or change copies, never shared state.

#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

namespace brivel {

struct CompositionSpan {
    std::filesystem::path file;
    double at = 0;            // composition time at which the span begins
    double duration = 0;      // composition seconds it lasts (infinite: to the end of the file)
    double fileStart = 0;     // file time shown at `at`
    double fileDuration = 0;  // file seconds played over `duration`; equal to it unless stretched

    double end() const { return at + duration; }
    bool isStretched() const { return fileDuration != duration; }
    // The file time shown at composition time t (inside the span).
    double fileTime(double t) const;
    // The composition time at which file time f shows (inside the span's file piece).
    double compositionTime(double f) const;

    bool operator==(const CompositionSpan&) const = default;
};

class CompositionTrack {
public:
    CompositionTrack() = default;
    // A whole file from composition time 0 with no known end.
    static CompositionTrack wholeFile(std::filesystem::path file);

    const std::vector<CompositionSpan>& spans() const { return spanList; }
    bool isEmpty() const { return spanList.empty(); }
    // Where the last span ends; 0 when empty.
    double end() const;

    // The span showing composition time t: start included, end excluded. None in a gap.
    const CompositionSpan* spanAt(double t) const;
    // The spans overlapping the half-open range [start, end), in order.
    std::vector<CompositionSpan> spans(double start, double end) const;

    // Places a span into empty time. Refused (false) when it is empty or overlaps a span.
    bool insert(CompositionSpan span);
    // Empties [start, end): spans inside it are removed, spans across its edges are cut.
    void remove(double start, double end);
    // The spans of the previous picture, for holding over [start, end): the last
    // `holdSeconds` (at most) of file time of the span ending at or before `start`.
    std::optional<CompositionSpan> heldSpan(double start, double end, double holdSeconds) const;

    bool operator==(const CompositionTrack&) const = default;

private:
    std::vector<CompositionSpan> spanList;  // ordered by `at`, never overlapping
};

// The two tracks of one recorded media role.
struct MediaComposition {
    CompositionTrack video;
    CompositionTrack audio;

    bool operator==(const MediaComposition&) const = default;
};

}  // namespace brivel
