#pragma once
// The text of a project's microphone track: timed phrases with optional timed
// words, stored in the package as "transcript.json".
//
// Times are seconds. Without `timebase` they count from the start of the
// microphone file that was transcribed; with "session" they are session time
// and are never shifted again. Nothing is validated: start may exceed end and
// times may be negative once shifted.

#include "Foundation/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace brivel {

struct TranscriptWord {
    double start = 0;
    double end = 0;
    std::string text;

    // Times compare exactly; texts as Unicode text, so canonically equivalent
    // spellings (composed or decomposed accents) are equal.
    bool operator==(const TranscriptWord& other) const;

    static TranscriptWord fromJson(const Json& j);
    Json toJson() const;
};

struct TranscriptSegment {
    double start = 0;
    double end = 0;
    std::string text;
    // Absent when the engine gave no word timings; an empty list is a different value.
    std::optional<std::vector<TranscriptWord>> words;

    bool operator==(const TranscriptSegment& other) const;

    static TranscriptSegment fromJson(const Json& j);
    Json toJson() const;
};

struct Transcript {
    std::string locale;
    std::vector<TranscriptSegment> segments;
    std::string createdAt;  // ISO 8601 UTC, whole seconds, "Z" (IsoDate)
    std::optional<std::string> timebase;

    bool operator==(const Transcript& other) const;

    static Transcript fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
