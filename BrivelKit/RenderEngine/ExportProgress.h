#pragma once
// How one export's progress is shared among its stages: the video up to 0.7, the
// audio mix up to 0.85 and the multiplexing up to 1.0. An export without audio has
// only the video stage and jumps from 0.7 to 1.0 when its file is in place.

#include <optional>

namespace brivel {

struct ProgressRange {
    double lower = 0;
    double upper = 0;
    bool operator==(const ProgressRange&) const = default;
};

struct ExportStagePlan {
    ProgressRange videoRange;
    std::optional<ProgressRange> audioRange;
    std::optional<ProgressRange> muxRange;

    bool hasAudio() const { return audioRange.has_value(); }
    bool operator==(const ExportStagePlan&) const = default;
};

struct ExportStages {
    static constexpr ProgressRange videoRange{0.0, 0.7};
    static constexpr ProgressRange audioRange{0.7, 0.85};
    static constexpr ProgressRange muxRange{0.85, 1.0};

    static ExportStagePlan plan(bool hasAudioInsertions);
};

struct ProgressMap {
    // The overall value of a stage fraction: the fraction clamped to 0 ... 1 (not a
    // number: 0) laid into the range.
    static double stage(double fraction, const ProgressRange& range);
};

}  // namespace brivel
