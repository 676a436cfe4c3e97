/*
 * Reduces the per-track stop results to one verdict and words a partial verdict as English
 * sentences for the log. verdict() first makes one pass to learn whether every result succeeded
 * and whether any is usable, then makes a second pass to fill the field that kind needs.
 * warningMessage() reads the verdict alone.
 */
#include "RecordingOutcomeAggregator.h"

namespace brivel {
namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    // {"a", "b"} gives "[a, b]", and an empty list gives "[]".
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return "[" + out + "]";
}

std::string failedLabel(const std::string& name) {
    if (name == "screen.mp4") return "Screen";
    if (name == "camera.mp4") return "Camera";
    if (name == "mic.m4a") return "Sound";
    // Any other name is shown as given.
    return name;
}

std::string succeededSentence(const std::string& name) {
    return failedLabel(name) + " was recorded whole.";
}

std::string trimmedSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    // Only spaces and tabs are stripped, so "  x \t" gives "x" and an all-blank text gives an
    // empty string.
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string RecordingStopVerdict::description() const {
    switch (kind) {
    case Kind::success: return "success";
    case Kind::partial:
        return "partial(failedTracks: " + joined(failedTracks) + ", succeededTracks: " + joined(succeededTracks) + ")";
    case Kind::totalFailure: return "totalFailure(reason: " + reason + ")";
    }
    return {};
}

RecordingStopVerdict RecordingOutcomeAggregator::verdict(const std::vector<TrackStopResult>& results) {
    bool allSucceeded = true;
    bool anyUsable = false;
    for (const auto& r : results) {
        if (r.outcome.kind != TrackOutcome::Kind::success) allSucceeded = false;
        if (r.outcome.isUsable()) anyUsable = true;
    }
    RecordingStopVerdict v;
    // Checked before usability, so an all-success list never reaches the partial or failure
    // branches.
    if (allSucceeded) return v;
    if (anyUsable) {
        v.kind = RecordingStopVerdict::Kind::partial;
        for (const auto& r : results)
            (r.outcome.kind == TrackOutcome::Kind::success ? v.succeededTracks : v.failedTracks).push_back(r.name);
        return v;
    }
    v.kind = RecordingStopVerdict::Kind::totalFailure;
    // Every result adds its name and reason here, whatever its outcome, in result order.
    for (const auto& r : results) v.reason += (v.reason.empty() ? "" : "; ") + r.name + ": " + r.outcome.reason;
    return v;
}

std::optional<std::string> RecordingOutcomeAggregator::warningMessage(const RecordingStopVerdict& verdict,
                                                                      const FileDurations&) {
    if (verdict.kind != RecordingStopVerdict::Kind::partial) return std::nullopt;
    std::vector<std::string> sentences;
    for (const auto& name : verdict.failedTracks)
        sentences.push_back(failedLabel(name) +
                            ": part of the recording was lost or not saved. Check the chunks before exporting.");
    for (const auto& name : verdict.succeededTracks) sentences.push_back(succeededSentence(name));
    std::string text;
    for (const auto& s : sentences) text += (text.empty() ? "" : " ") + s;
    // Failed sentences come first, then succeeded ones, joined by single spaces. A partial verdict
    // with both lists empty gives an empty string, not an absent one.
    return trimmedSpacesAndTabs(text);
}

}  // namespace brivel
