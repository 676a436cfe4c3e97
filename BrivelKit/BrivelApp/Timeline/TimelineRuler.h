#pragma once
// The ruler's plan: a tick for every whole second of the edited timeline (tall at
// multiples of 5 s) and a "mm:ss" label at multiples of 5 s where it has room,
// placed greedily from the left. Stateless.

#include "TimelineGeometry.h"

#include <QString>

#include <vector>

namespace brivel {

struct TimelineRuler {
    static constexpr double height = 16;
    static constexpr double estimatedLabelWidth = 44;
    static constexpr double labelGap = 8;
    static constexpr int labelStep = 5;
    // A Shift-drag shorter than this leaves no range.
    static constexpr double minimumRange = 0.5;

    // The edited duration rounded up to whole seconds; 0 for a negative or non-finite one.
    static int totalSeconds(double editedDuration);
    // The seconds that get a label: {0} for no duration, else multiples of 5 whose x lies at
    // least estimatedLabelWidth + labelGap after the previous label's.
    static std::vector<int> labelSeconds(int totalSeconds, const TimelineGeometry& geometry);
    // "%02d:%02d" of whole minutes and seconds; minutes are not wrapped into hours.
    static QString label(int seconds);
};

}  // namespace brivel
