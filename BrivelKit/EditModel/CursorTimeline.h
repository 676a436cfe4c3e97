#pragma once
// The cursor track of a project (cursor.json): where the pointer was and when
// the primary button and the keyboard were used, with the queries the preview,
// the exporter and the auto-zoom planner run on it every frame.
//
// Invariant, kept by the constructor (and so by decoding): every event has a
// finite t, and events are in ascending t; events with equal t keep the order
// they were given in. The queries rely on it for their binary search.
//
// Callers pass source time. Every query is total: a non-finite time, an
// inverted range or an empty track gives no value or an empty list.

#include "CursorClickHighlight.h"
#include "CursorEvent.h"
#include "Geometry.h"
#include "TimeRange.h"

#include <optional>
#include <vector>

namespace brivel {

class CursorTimeline {
public:
    // Drops events whose t is not finite (x and y are not examined), then sorts
    // stably by t.
    explicit CursorTimeline(std::vector<CursorEvent> events = {});

    const std::vector<CursorEvent>& events() const { return eventList; }

    // The pointer position at `time`: linear between the positioned events
    // (move, down, up) around it, the nearest one's position outside them, no
    // value on a track without positioned events. Key events are invisible here.
    std::optional<Point> position(double time) const;

    // The down events with range.start <= t <= range.end, in track order.
    std::vector<CursorEvent> clicks(const TimeRange& range) const;

    // The click ripples visible at `time`, oldest first; radii are scaled by
    // `size`, the cursor size factor.
    std::vector<CursorClickHighlightInstance> clickHighlights(double time, double size) const;

    // Whether any down event was recorded (up and key events do not count).
    bool hasRecordedClicks() const;

    bool operator==(const CursorTimeline&) const = default;

    // {"events":[...]}: "events" and every event key are required; the events
    // are normalised by the constructor after reading.
    static CursorTimeline fromJson(const Json& j);
    Json toJson() const;
    // The same document read from its text within `limits`, the events built as the
    // text is read: a track costs what its events take, not a parsed tree many times
    // its size. Throws JsonDecodingError as fromJson and JsonReader do.
    static CursorTimeline parse(std::string_view text, const JsonLimits& limits);
    // JsonWriter::encode(toJson()), written event by event without the tree. Throws
    // JsonEncodingError for a number that is not finite.
    std::string encoded() const;

private:
    // The first index whose event has t >= time (the event count when none has).
    std::size_t lowerBound(double time) const;

    std::vector<CursorEvent> eventList;
};

}  // namespace brivel
