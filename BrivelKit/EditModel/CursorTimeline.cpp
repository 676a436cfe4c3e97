/*
 * Holds a project's cursor track as events sorted by time and answers questions about it: the
 * pointer position at a time, the clicks in a range and the ripples to draw. The constructor drops
 * non-finite times and sorts the events, so every query can binary-search through lowerBound.
 * Alongside the Json-based fromJson and toJson, encoded writes the text directly. parse reads it
 * through CursorEventsReader, a SAX handler that builds events one at a time instead of a whole
 * Json tree.
 */
#include "CursorTimeline.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace brivel {

CursorTimeline::CursorTimeline(std::vector<CursorEvent> events) : eventList(std::move(events)) {
    // Events whose times are NaN or infinite are removed first, because the sort and the binary
    // searches need every t to be comparable.
    std::erase_if(eventList, [](const CursorEvent& e) { return !std::isfinite(e.t); });
    // The sort is stable, so events with equal times, such as a down and an up at the same t, keep
    // their recorded order.
    std::stable_sort(eventList.begin(), eventList.end(),
                     [](const CursorEvent& a, const CursorEvent& b) { return a.t < b.t; });
}

std::size_t CursorTimeline::lowerBound(double time) const {
    // Returns the index of the first event with t >= time, or eventList.size() when every event is
    // earlier.
    const auto it = std::lower_bound(eventList.begin(), eventList.end(), time,
                                     [](const CursorEvent& e, double t) { return e.t < t; });
    return static_cast<std::size_t>(it - eventList.begin());
}

std::optional<Point> CursorTimeline::position(double time) const {
    if (!std::isfinite(time)) return std::nullopt;
    const std::size_t lo = lowerBound(time);

    const CursorEvent* prev = nullptr;  // last positioned event strictly before `time`
    // The form i-- > 0 counts down from lo - 1 to 0 without unsigned wraparound. Key events carry
    // no position and are passed over in both directions.
    for (std::size_t i = lo; i-- > 0;) {
        if (eventList[i].type != CursorEventType::key) {
            prev = &eventList[i];
            break;
        }
    }
    const CursorEvent* next = nullptr;  // first positioned event at or after `time`
    for (std::size_t i = lo; i < eventList.size(); ++i) {
        if (eventList[i].type != CursorEventType::key) {
            next = &eventList[i];
            break;
        }
    }

    if (!prev && !next) return std::nullopt;
    // Before the first positioned event the pointer stays at that event; after the last one it
    // stays at the last.
    if (!prev) return Point{next->x, next->y};
    if (!next) return Point{prev->x, prev->y};
    if (!(prev->t < next->t)) return Point{next->x, next->y};
    // Linear interpolation: prev at t 1 with x 0.2 and next at t 3 with x 0.6 give, at time 2, f =
    // 0.5 and x = 0.4.
    const double f = (time - prev->t) / (next->t - prev->t);
    return Point{prev->x + (next->x - prev->x) * f, prev->y + (next->y - prev->y) * f};
}

std::vector<CursorEvent> CursorTimeline::clicks(const TimeRange& range) const {
    // A reversed or non-finite range has no clicks.
    if (!std::isfinite(range.start) || !std::isfinite(range.end) || range.start > range.end) return {};
    std::vector<CursorEvent> out;
    // Starts at the first event with t >= range.start and stops past range.end, so both ends are
    // included.
    for (std::size_t i = lowerBound(range.start); i < eventList.size() && eventList[i].t <= range.end; ++i)
        if (eventList[i].type == CursorEventType::down) out.push_back(eventList[i]);
    return out;
}

std::vector<CursorClickHighlightInstance> CursorTimeline::clickHighlights(double time, double size) const {
    if (!std::isfinite(time)) return {};
    std::vector<CursorClickHighlightInstance> out;
    // Only clicks within the last duration seconds can still show a ripple: at time 2.0 the clicks
    // from 1.65 to 2.0 are checked.
    for (const CursorEvent& click : clicks(TimeRange{time - CursorClickHighlight::duration, time})) {
        // state() repeats the 0 ... duration test against rounding at the range's edge.
        if (const auto state = CursorClickHighlight::state(time - click.t, size))
            out.push_back(CursorClickHighlightInstance{click.x, click.y, state->radius, state->alpha});
    }
    return out;
}

// Scans the whole list with no time limit; any down event counts.
bool CursorTimeline::hasRecordedClicks() const {
    return std::any_of(eventList.begin(), eventList.end(),
                       [](const CursorEvent& e) { return e.type == CursorEventType::down; });
}

// The events pass through the constructor, so the timeline may hold fewer events, or the same
// events in another order, than the JSON array.
CursorTimeline CursorTimeline::fromJson(const Json& j) {
    json::expectObject(j, "CursorTimeline");
    return CursorTimeline(json::required<std::vector<CursorEvent>>(j, "events"));
}

Json CursorTimeline::toJson() const {
    Json j = Json::object();
    // Writes eventList as stored, which is the filtered and sorted list.
    json::put(j, "events", eventList);
    return j;
}

namespace {

// Reads {"events":[{"t":..,"x":..,"y":..,"type":".."},...]} event by event, with the
// rules of fromJson (required keys, numbers, a known type; other keys ignored) and
// the counting of JsonReader's limits.
class CursorEventsReader {
public:
    // Keeps a reference to the limits, not a copy, so they must outlive the reader; parse creates
    // the reader and uses it within a single call.
    explicit CursorEventsReader(const JsonLimits& limits) : limits(limits) {}

    // An event is appended each time its object closes; parse moves the list out at the end.
    std::vector<CursorEvent> events;
    // Set when an "events" array opens at the top level; parse fails if this never happens.
    bool sawEvents = false;

    // Each callback counts its value against maximumValues before checking where it stands; true
    // lets parsing continue.
    bool null() { return count() && scalar(Kind::null); }
    bool boolean(bool) { return count() && scalar(Kind::other); }
    // Integers are read as doubles, like floats; integers beyond 2^53 lose precision.
    bool number_integer(Json::number_integer_t v) { return number(static_cast<double>(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return number(static_cast<double>(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return number(v); }
    // The length is checked before counting. A "type" value inside an event is decoded here, and
    // an unknown name fails immediately.
    bool string(Json::string_t& v) {
        within(v);
        count();
        if (!placed()) return true;
        if (depth == 3 && field == Field::type) {
            type = JsonCoding<CursorEventType>::fromRawText(v);
            if (!type) json::fail("\"events\": \"type\": unknown value \"" + v + "\"");
            return true;
        }
        return scalar(Kind::other);
    }
    bool binary(Json::binary_t&) { return count() && scalar(Kind::other); }
    bool start_object(std::size_t) { return open(true); }
    bool end_object() { return close(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(false); }
    // A key sets the field that the next value belongs to: at depth 1 only "events" matters, and
    // at depth 3 only the four event keys do. Keys inside skipped values leave field untouched.
    bool key(Json::string_t& k) {
        within(k);
        if (skipping > 0) return true;
        if (depth == 1) field = k == "events" ? Field::events : Field::ignored;
        if (depth == 3) field = k == "t" ? Field::t : k == "x" ? Field::x : k == "y" ? Field::y
                               : k == "type" ? Field::type : Field::ignored;
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw JsonDecodingError(std::string("malformed JSON: ") + error.what());
    }

private:
    enum class Kind { null, number, other };
    enum class Field { none, events, t, x, y, type, ignored };

    // Every value counts, containers included, and going past maximumValues fails through
    // json::fail.
    bool count() {
        if (++values > limits.maximumValues)
            json::fail("the document holds more than " + std::to_string(limits.maximumValues) + " values");
        return true;
    }
    void within(const Json::string_t& text) const {
        if (text.size() > limits.maximumStringBytes)
            json::fail("a text is longer than " + std::to_string(limits.maximumStringBytes) + " bytes");
    }
    // Whether the value in hand is one this reader looks at (not inside an ignored one).
    bool placed() const { return skipping == 0; }

    // t, x and y inside an event are stored. Any other number goes to scalar, which fails where an
    // object, an array or the "type" string was expected.
    bool number(double v) {
        count();
        if (!placed()) return true;
        if (depth == 3 && (field == Field::t || field == Field::x || field == Field::y)) {
            (field == Field::t ? t : field == Field::x ? x : y) = v;
            return true;
        }
        return scalar(Kind::number);
    }
    // A value that is not a container, at the current place.
    bool scalar(Kind kind) {
        if (!placed()) return true;
        if (depth == 0) json::fail("CursorTimeline: expected an object");
        if (depth == 1 && field == Field::events) {
            if (kind == Kind::null) return true;  // absent: reported at the end
            json::fail("\"events\": expected an array");
        }
        if (depth == 2) json::fail("\"events\": CursorEvent: expected an object");
        if (depth == 3 && field != Field::ignored) {
            // The field stays unset, so close reports it as missing.
            if (kind == Kind::null) return true;  // a null required key counts as missing
            json::fail("\"events\": \"" + fieldName() + "\": expected " +
                       (field == Field::type ? "a string" : "a number"));
        }
        return true;
    }
    // Because ++depth counts this container, `at` is the depth of the place where it opens.
    bool open(bool object) {
        count();
        if (static_cast<std::size_t>(++depth) > limits.maximumDepth)
            json::fail("arrays and objects are nested more than " + std::to_string(limits.maximumDepth) + " deep");
        // Inside an ignored value only the nesting is tracked, so its matching close can be found.
        if (skipping > 0) {
            ++skipping;
            return true;
        }
        const int at = depth - 1;  // where the container stands
        if (at == 0) {
            if (!object) json::fail("CursorTimeline: expected an object");
        } else if (at == 1) {
            if (field == Field::events) {
                if (object) json::fail("\"events\": expected an array");
                sawEvents = true;
                // A repeated "events" key starts the list over, so the last array read wins.
                events.clear();
            } else {
                // Containers under any other top-level key are skipped whole.
                skipping = 1;
            }
        } else if (at == 2) {
            if (!object) json::fail("\"events\": CursorEvent: expected an object");
            // Each event starts with no fields set, so values never carry over from the previous
            // event.
            t.reset(), x.reset(), y.reset(), type.reset();
        } else if (at == 3 && field != Field::ignored) {
            // An object or array given for t, x, y or type fails.
            json::fail("\"events\": \"" + fieldName() + "\": expected " + (field == Field::type ? "a string" : "a number"));
        } else {
            // Containers under unknown event keys are skipped.
            skipping = 1;
        }
        return true;
    }
    bool close(bool) {
        // Depth drops first, so closing an event object leaves depth at 2. When a skipped
        // container closes, skipping drops with it back to 0.
        --depth;
        if (skipping > 0) {
            --skipping;
            return true;
        }
        if (depth == 2) {
            // Keys are checked in the order t, x, y, type, and only the first missing one is
            // named. A key given as null also ends up here.
            const char* missing = !t ? "t" : !x ? "x" : !y ? "y" : !type ? "type" : nullptr;
            if (missing) json::fail(std::string("\"events\": missing required key \"") + missing + "\"");
            events.push_back({*t, *x, *y, *type});
        }
        return true;
    }
    std::string fieldName() const {
        switch (field) {
            case Field::t: return "t";
            case Field::x: return "x";
            case Field::y: return "y";
            case Field::type: return "type";
            default: return "";
        }
    }

    const JsonLimits& limits;
    std::size_t values = 0;
    // The top object is depth 1, the events array depth 2 and an event object depth 3.
    int depth = 0;     // containers open around the current place
    int skipping = 0;  // containers open inside an ignored value
    Field field = Field::none;
    // These hold the fields of the event being read and are reset when its object opens.
    std::optional<double> t, x, y;
    std::optional<CursorEventType> type;
};

}  // namespace

// Builds the same shape that toJson writes, but directly as text, with the keys in the fixed order
// t, type, x, y.
std::string CursorTimeline::encoded() const {
    const auto number = [](std::string& out, double value) {
        // A NaN or infinite value fails the whole encoding. t is always finite after construction,
        // so only x or y can cause this.
        if (!std::isfinite(value)) throw JsonEncodingError("cannot encode a non-finite number");
        out += JsonWriter::formatDouble(value);
    };
    std::string out = "{\"events\":[";
    // Reserves room using a per-event estimate; the string still grows if an event needs more.
    out.reserve(out.size() + eventList.size() * 48 + 2);
    for (std::size_t i = 0; i < eventList.size(); ++i) {
        const CursorEvent& e = eventList[i];
        out += i == 0 ? "{\"t\":" : ",{\"t\":";
        number(out, e.t);
        out += ",\"type\":\"";
        out += JsonCoding<CursorEventType>::rawText(e.type);
        out += "\",\"x\":";
        number(out, e.x);
        out += ",\"y\":";
        number(out, e.y);
        out += '}';
    }
    out += "]}";
    return out;
}

// Streams the text through CursorEventsReader under the given limits, then builds the timeline
// through the constructor, so the events come out sorted by t.
CursorTimeline CursorTimeline::parse(std::string_view text, const JsonLimits& limits) {
    CursorEventsReader reader(limits);
    try {
        Json::sax_parse(text.begin(), text.end(), &reader);
    } catch (const Json::exception& e) {
        throw JsonDecodingError(std::string("malformed JSON: ") + e.what());
    }
    // A document that never opens an "events" array, for example one where "events" is absent or
    // null, fails here.
    if (!reader.sawEvents) json::fail("missing required key \"events\"");
    return CursorTimeline(std::move(reader.events));
}

}  // namespace brivel
