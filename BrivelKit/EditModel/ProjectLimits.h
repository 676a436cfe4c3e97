#pragma once
// The largest recording the system works on. A document may hold any number,
// but no real take comes near these: work sized from a document's numbers
// (frames to render, samples to decode, silence to write) is refused beyond
// them instead of allocating or running without end.

namespace brivel {

struct ProjectLimits {
    // Twelve hours of recording or of edited video: a take stops when it has recorded this much.
    static constexpr double maximumDurationSeconds = 12 * 60 * 60;
    // The longest recording a document may describe: a take stopped at the limit ends a moment
    // past it, and one made before takes stopped there may be longer. An edit of it no longer
    // than maximumDurationSeconds is still worked on.
    static constexpr double maximumRecordingSeconds = 2 * maximumDurationSeconds;
    // Frames per second of a recording and of an export.
    static constexpr int maximumFrameRate = 240;
    // Pixels along either side of a recording and of an export.
    static constexpr int maximumFrameSide = 16384;
    // Privacy regions of one edit: every frame looks at each region active at its time.
    static constexpr int maximumPrivacyRegions = 1000;
};

}  // namespace brivel
