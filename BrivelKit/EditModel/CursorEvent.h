#pragma once
// One sample of the cursor track.

#include "Foundation/RawValue.h"

#include <string_view>

namespace brivel {

enum class CursorEventType {
    move,  // a pointer position sample
    down,  // the primary button was pressed here (a click)
    up,    // the primary button was released here
    key,   // keyboard activity; x and y are 0 and mean nothing
};

template <>
struct JsonCoding<CursorEventType> : JsonEnumCodingBase<CursorEventType, JsonCoding<CursorEventType>> {
    static constexpr std::pair<CursorEventType, std::string_view> table[] = {
        {CursorEventType::move, "move"},
        {CursorEventType::down, "down"},
        {CursorEventType::up, "up"},
        {CursorEventType::key, "key"},
    };
};

struct CursorEvent {
    double t = 0;  // source-time seconds; for a single take, seconds since it started
    double x = 0;  // fraction of the frame width from the left edge (the recorder clamps to 0...1; any value is kept)
    double y = 0;  // fraction of the frame height from the TOP edge
    CursorEventType type = CursorEventType::move;

    bool operator==(const CursorEvent&) const = default;

    // All four keys are required on read and always written.
    static CursorEvent fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
