#pragma once
// A rectangle of the screen picture that is blurred or blacked out over a span
// of source time. Used by edits ("privacyRegions" of edit.json) and for the
// live blur rectangles burnt into the screen frames while recording.
//
// The rectangle is in fractions of the frame, measured from its top-left
// corner (y grows downwards). Nothing limits it to the frame; the painter
// clips what lies outside.

#include "Foundation/Json.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brivel {

struct PrivacyRegion {
    enum class Mode { blur, solid };
    static constexpr std::array<Mode, 2> allModes = {Mode::blur, Mode::solid};

    std::string id;
    double x = 0;       // left edge, fraction of the frame width
    double y = 0;       // top edge, fraction of the frame height from the top
    double width = 0;   // fraction of the frame width
    double height = 0;  // fraction of the frame height
    Mode mode = Mode::blur;
    double strength = 0;  // blur strength in pixels of a frame 1080 pixels high (the editor starts at 24)
    double start = 0;     // source second at which the region takes effect, included
    std::optional<double> end;  // source second at which it stops, excluded; absent = until the end

    // start <= t and (no end or t < end).
    bool isActive(double t) const;

    bool operator==(const PrivacyRegion&) const = default;

    // Every key but "end" is required. Numbers no frame can use are made harmless:
    // non-finite fractions become 0 and the rest are kept within ±1000, a non-finite
    // strength becomes 24 and the rest are kept within ±10000, a non-finite start 0,
    // a NaN end none.
    static PrivacyRegion fromJson(const Json& j);
    Json toJson() const;  // "end" only when present
};

template <>
struct JsonCoding<PrivacyRegion::Mode> : JsonEnumCodingBase<PrivacyRegion::Mode, JsonCoding<PrivacyRegion::Mode>> {
    static constexpr std::pair<PrivacyRegion::Mode, std::string_view> table[] = {
        {PrivacyRegion::Mode::blur, "blur"},
        {PrivacyRegion::Mode::solid, "solid"},
    };
};

}  // namespace brivel
