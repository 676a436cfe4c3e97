#pragma once
// The bars of the waveform lane: under every kept segment one bar per 3 pt of its
// width, each the loudest microphone value of its share of the segment's source span
// (read through the microphone file's lead-in), scaled so that the segment's loudest
// bar is full height. Every bar lies within its segment. Bars whose centre lies at or
// left of the playhead are "played".
// Pure.

#include "TimelineGeometry.h"

#include <span>
#include <vector>

namespace brivel {

struct WaveformLanePlan {
    static constexpr double height = 28;
    static constexpr double barPitch = 3;
    static constexpr double samplesPerSecond = 100.0 / 3;

    struct Bar {
        double centerX = 0;
        double width = 0;
        double height = 0;  // at least 1
        bool played = false;
        bool operator==(const Bar&) const = default;
    };

    // Only segments whose cell overlaps [visibleFrom, visibleTo) are reduced.
    static std::vector<Bar> bars(const std::vector<EditSegment>& segments, const TimelineGeometry& geometry,
                                 std::span<const float> samples, double micLeadIn, double playheadX,
                                 double visibleFrom = -1e300, double visibleTo = 1e300);
};

}  // namespace brivel
