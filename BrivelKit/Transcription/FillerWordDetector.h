#pragma once
// Finds spoken hesitations (э, эм, мм, um, uh) and words or phrases that are
// often fillers (ну, типа, как бы; like, so, you know) in a transcript. Only a
// hesitation that is the whole of a short segment is certain enough to cut
// without asking (`high`); everything else is for the user to review. Pure:
// no state, no files, never fails.

#include "EditModel/TimeRange.h"
#include "EditModel/Transcript.h"

#include <optional>
#include <string>
#include <vector>

namespace brivel {

enum class FillerWordConfidence { high, review };

template <>
struct JsonCoding<FillerWordConfidence>
    : JsonEnumCodingBase<FillerWordConfidence, JsonCoding<FillerWordConfidence>> {
    static constexpr std::pair<FillerWordConfidence, std::string_view> table[] = {
        {FillerWordConfidence::high, "high"},
        {FillerWordConfidence::review, "review"},
    };
};

struct FillerWordCandidate {
    int segmentIndex = 0;    // position in the list given to analyze
    TimeRange range;         // on the transcript's clock
    std::string matchedText; // the lower-cased token, or a phrase's two tokens joined by a blank
    FillerWordConfidence confidence = FillerWordConfidence::review;
    std::string reason;

    bool operator==(const FillerWordCandidate&) const = default;

    static FillerWordCandidate fromJson(const Json& j);
    Json toJson() const;
};

struct FillerWordAnalysis {
    std::vector<FillerWordCandidate> candidates;  // segment order, then token order
    std::vector<TimeRange> deletionRanges;        // from `high` candidates only, sorted by start

    bool operator==(const FillerWordAnalysis&) const = default;

    static FillerWordAnalysis fromJson(const Json& j);
    Json toJson() const;
};

class FillerWordDetector {
public:
    struct Configuration {
        double padding = 0;                          // widening of each `high` range, both sides
        double mergeGap = 0;                         // largest gap that still merges two deletions
        double maximumAutomaticSegmentDuration = 0;  // longest segment that can be cut automatically
        double maximumDeletionDuration = 0;          // longest deletion, before and after merging

        Configuration() = default;
        // Each value that is negative or not finite becomes 0.
        Configuration(double padding, double mergeGap, double maximumAutomaticSegmentDuration,
                      double maximumDeletionDuration);

        bool operator==(const Configuration&) const = default;
    };

    // Sanitises the fields again: they are writable after construction.
    explicit FillerWordDetector(const Configuration& configuration);

    const Configuration& configuration() const { return config; }

    // `duration`: the recording's length (manifest durationSeconds). Not finite or not
    // positive gives an empty analysis.
    FillerWordAnalysis analyze(const std::vector<TranscriptSegment>& segments, double duration) const;

    // Lower-cased (root locale), every character that is neither a letter nor "-" made a
    // blank, split at blanks: "Ну-ка, don't" -> ["ну-ка", "don", "t"].
    static std::vector<std::string> tokenize(const std::string& text);

private:
    Configuration config;
};

}  // namespace brivel
