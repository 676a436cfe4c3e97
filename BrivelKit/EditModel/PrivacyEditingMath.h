#pragma once
// Geometry and timing rules shared by the editor's privacy tools: where the
// video image lies inside the preview, how a rectangle drawn over the preview
// becomes frame fractions, and how a drag of a region's bar on the timeline
// changes its times. Stateless; never fails.

#include "EditSegment.h"
#include "Geometry.h"
#include "PrivacyRegion.h"

#include <vector>

namespace brivel {

struct PrivacyEditingMath {
    // Which part of a region's timeline bar is dragged.
    enum class TimeDrag {
        move,   // both times, keeping the edited length
        start,  // the start only
        end,    // the end only
    };

    // Where a source picture of `sourceSize` lies in the coordinates of `videoRect`
    // when fitted into it (or, with `fill`, made to fill it), scaled by `zoom`
    // about its centre and shifted by `offset`. A source size that is not
    // positive gives `videoRect` back.
    static Rect imageRect(const Rect& videoRect, Size sourceSize, double zoom, Point offset, bool fill);

    // The part of `rect` inside `image` as fractions of `image`, y from its top
    // (view coordinates, y growing downwards). A rectangle drawn from any corner
    // counts the same. An empty image or no overlap gives the zero rectangle.
    static Rect normalized(const Rect& rect, const Rect& image);

    // The region after dragging its bar by `delta` seconds of edited time: never
    // shorter than `minimum` edited seconds (cut down to the timeline's length)
    // and never outside the edited timeline. The result always has an end.
    // No timeline length, or a non-finite delta, gives the region unchanged.
    static PrivacyRegion timing(const PrivacyRegion& region, TimeDrag drag, double delta,
                                const std::vector<EditSegment>& segments, double minimum);
};

}  // namespace brivel
