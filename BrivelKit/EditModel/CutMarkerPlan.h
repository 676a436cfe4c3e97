#pragma once
// Where on the edited timeline material was cut away, how much, and the short
// text shown at each such place.

#include "EditSegment.h"

#include <string>
#include <vector>

namespace brivel {

struct CutMarker {
    double editedTime = 0;      // seconds on the edited timeline
    double removedSeconds = 0;  // source seconds removed there

    bool operator==(const CutMarker&) const = default;
};

struct CutMarkerPlan {
    enum class Language { english, russian };

    // Gaps of more than a millisecond before the first segment, between segments and
    // after the last one (up to sourceDuration), in that order, that skip recording the
    // edit plays nowhere: where the next segment lies earlier in the recording, or the
    // skipped part plays elsewhere (a take played between earlier parts), nothing was cut.
    static std::vector<CutMarker> markers(const std::vector<EditSegment>& segments, double sourceDuration);

    // "−2,5с" in Russian (the default), "−2.5s" in English: the minus sign U+2212, the
    // seconds with one decimal, no spaces.
    static std::string label(double removedSeconds, Language language = Language::russian);
};

}  // namespace brivel
