#pragma once
// Screen freezes: over each freeze range the screen composition shows the picture
// that was on screen one frame period before the range begins, held for the whole
// range; everything after the range keeps its time, and the audio is untouched.
//
// Ranges are source seconds; composition time = source time + lead-in (0 for a
// composition built from chunks). Overlapping or touching ranges are merged, and
// ranges are clipped to the composition's end. The held picture always comes from
// the unfrozen media, also when a hold time falls inside an earlier freeze.

#include "EditModel/TimeRange.h"
#include "RenderEngine/MediaComposition.h"

#include <vector>

namespace brivel {

struct ScreenFreezeAsset {
    // `fps` above 1 is the recording's frame rate; anything else counts as 1, so a
    // second of video before the freeze is stretched over it.
    static MediaComposition applying(const std::vector<TimeRange>& ranges, const MediaComposition& screen,
                                     double leadIn, int fps);

    // How long a composition lasts: the later end of its two tracks.
    static double duration(const MediaComposition& composition);
};

}  // namespace brivel
