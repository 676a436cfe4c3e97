/*
 * Converts one cursor sample to and from a JSON object with the keys t, x, y and type. Reading
 * requires all four keys and keeps the numbers exactly as given.
 */
#include "CursorEvent.h"

namespace brivel {

CursorEvent CursorEvent::fromJson(const Json& j) {
    json::expectObject(j, "CursorEvent");
    CursorEvent e;
    e.t = json::required<double>(j, "t");
    e.x = json::required<double>(j, "x");
    e.y = json::required<double>(j, "y");
    e.type = json::required<CursorEventType>(j, "type");
    return e;
}

Json CursorEvent::toJson() const {
    Json j = Json::object();
    json::put(j, "t", t);
    json::put(j, "x", x);
    json::put(j, "y", y);
    json::put(j, "type", type);
    return j;
}

}  // namespace brivel
