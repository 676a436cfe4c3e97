/*
 * Turns a render plan, its edit segments and the microphone edits into timed audio insertions for
 * the mixer. insertions walks the kept segments in order, adding up an output position from their
 * durations, and gives each segment a system-audio piece, a microphone piece and the narration
 * pieces under it. narration builds the CompositionTrack that the other two consult.
 * addAroundNarration cuts a microphone piece wherever that track has spans. sourceTimeMicrophone
 * maps the same narration back onto source time and cuts it out of one whole-file microphone
 * piece.
 */
#include "RenderEngine/AudioMixPlanner.h"

#include "EditModel/Timeline.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// Shorter pieces are float noise where two spans meet, not sound.
constexpr double shortestPiece = 1e-9;

// `whole` without the output time that the narration's spans take.
void addAroundNarration(std::vector<AudioInsertion>& result, const AudioInsertion& whole,
                        const CompositionTrack& narration) {
    const double end = whole.at + whole.outputDuration;
    const std::vector<CompositionSpan> spans = narration.spans(whole.at, end);
    if (spans.empty()) {
        result.push_back(whole);
        return;
    }
    // File seconds read per output second, kept so every cut piece reads its share of file, e.g. 4
    // s of file over 2 s of output gives 2, so a 0.5 s output gap reads 1 s of file.
    const double fileSecondsPerOutput = whole.duration / whole.outputDuration;
    const auto add = [&](double from, double to) {
        // The negated test also drops a NaN length.
        if (!(to - from > shortestPiece)) return;
        result.emplace_back(whole.track, whole.fileStart + (from - whole.at) * fileSecondsPerOutput,
                            (to - from) * fileSecondsPerOutput, from, to - from, whole.muted);
    };
    // Cuts from left to right: for `whole` at 10 s lasting 5 s and one span 12 to 13, it adds 10
    // to 12, moves `from` to 13, then adds 13 to 15. A span starting before 10 gives an empty
    // first piece, which add drops.
    double from = whole.at;
    for (const CompositionSpan& span : spans) {
        add(from, std::min(span.at, end));
        // max keeps `from` from moving backwards when a span ends inside time already passed.
        from = std::max(from, span.end());
    }
    add(from, end);
}

}  // namespace

// A mic range shorter than its segment ends at the segment's end: for a 2 s segment at speed 2 (4
// s of source) and 3 s of file, at = position + (4 - 3) / 2 = position + 0.5 and it lasts 1.5 s.
std::vector<AudioInsertion> AudioMixPlanner::insertions(const RenderPlan& plan,
                                                        const std::optional<std::vector<EditSegment>>& segments,
                                                        const CompositionTrack& narration) {
    std::vector<AudioInsertion> result;
    double position = 0;
    for (std::size_t i = 0; i < plan.screenRanges.size(); ++i) {
        // A segment without a duration counts as 0 s: its pieces get no output time and `position`
        // does not move.
        const double segmentLength = i < plan.segmentDurations.size() ? plan.segmentDurations[i] : 0;
        double speed = 1;
        bool muted = false;
        if (segments && i < segments->size()) {
            const EditSegment& segment = (*segments)[i];
            // A NaN or infinite speed keeps the default 1.
            if (std::isfinite(segment.speed)) speed = std::clamp(segment.speed, 0.25, 4.0);
            muted = segment.muted;
        }
        const double sourceLength = segmentLength * speed;
        const auto add = [&](AudioTrackKind kind, const SegmentReadRange& range) {
            const double d = range.fileEnd - range.fileStart;
            if (!(d > 0)) return;
            const AudioInsertion insertion(kind, range.fileStart, d,
                                           position + std::max(sourceLength - d, 0.0) / speed, d / speed, muted);
            if (kind == AudioTrackKind::mic) {
                addAroundNarration(result, insertion, narration);
            } else {
                result.push_back(insertion);
            }
        };
        // A per-segment system-audio range wins; only without one does the legacy flag read the
        // screen file's own range.
        if (i < plan.systemAudioRanges.size())
            add(AudioTrackKind::screenAudio, plan.systemAudioRanges[i]);
        else if (plan.usesLegacyEmbeddedScreenAudio)
            add(AudioTrackKind::screenAudio, plan.screenRanges[i]);
        if (i < plan.micRanges.size()) add(AudioTrackKind::mic, plan.micRanges[i]);
        // The narration plays at edited time itself: read as long as it plays.
        const double segmentEnd = position + segmentLength;
        // Narration pieces use edited time as both file time and output time, at speed 1, so
        // fileStart equals at.
        for (const CompositionSpan& span : narration.spans(position, segmentEnd)) {
            const double from = std::max(position, span.at);
            const double to = std::min(segmentEnd, span.end());
            if (to - from > shortestPiece)
                result.emplace_back(AudioTrackKind::narration, from, to - from, from, to - from, muted);
        }
        position += segmentLength;
    }
    return result;
}

// Microphone edits are applied in order. remove runs before insert, so a later edit over the same
// edited time replaces what earlier ones put there. An edit not at edited speed has no file, so it
// only clears its pieces.
CompositionTrack AudioMixPlanner::narration(const std::vector<TrackMediaEdit>& edits,
                                            const std::vector<EditSegment>& segments,
                                            const std::filesystem::path& projectDirectory) {
    CompositionTrack track;
    for (const TrackMediaEdit& edit : edits) {
        if (edit.role != MediaTrackRole::microphone) continue;
        const std::optional<std::filesystem::path> file =
            edit.atEditedSpeed ? edit.file(projectDirectory) : std::nullopt;
        double fileTime = edit.sourceStart.value_or(0);
        for (const Timeline::EditedPiece& piece : Timeline::editedPieces(edit.range, segments)) {
            const double end = piece.editedStart + piece.editedLength;
            track.remove(piece.editedStart, end);
            if (file) track.insert({*file, piece.editedStart, piece.editedLength, fileTime, piece.editedLength});
            // fileTime advances even across removed gaps, so each piece reads the file where the
            // previous piece stopped.
            fileTime += piece.editedLength;
        }
    }
    return track;
}

// Each narration span in a segment goes to source time at leadIn + segment.start + offset x speed,
// e.g. leadIn 1, segment start 10, speed 2, offset 3 gives 17. It lasts its edited length x speed.
std::vector<AudioInsertion> AudioMixPlanner::sourceTimeMicrophone(double seconds, double leadIn,
                                                                  const CompositionTrack& narration,
                                                                  const std::vector<EditSegment>& segments) {
    std::vector<AudioInsertion> spoken;
    CompositionTrack taken;  // file time the narration takes from the microphone
    double position = 0;
    for (const EditSegment& segment : segments) {
        const double length = segment.editedDuration();
        const double speed = EditSegment::clampedSpeed(segment.speed);
        for (const CompositionSpan& span : narration.spans(position, position + length)) {
            double from = std::max(position, span.at);
            const double to = std::min(position + length, span.end());
            double at = leadIn + segment.start + (from - position) * speed;
            // Moves the piece's start forward by the edited time that covers the negative part,
            // e.g. at -1 at speed 2 drops 0.5 s.
            if (at < 0) {  // before the file's start (a microphone that began after the session)
                from -= at / speed;
                at = 0;
            }
            if (!(to - from > shortestPiece)) continue;
            const double sourceLength = (to - from) * speed;
            // A piece that taken.insert refuses is not spoken either, so `spoken` and `taken` stay
            // in step.
            if (!taken.insert({span.file, at, sourceLength, 0, sourceLength})) continue;
            spoken.emplace_back(AudioTrackKind::narration, from, to - from, at, sourceLength, false);
        }
        position += length;
    }
    std::vector<AudioInsertion> result;
    if (seconds > 0)
        addAroundNarration(result, AudioInsertion(AudioTrackKind::mic, 0, seconds, 0, std::nullopt, false), taken);
    result.insert(result.end(), spoken.begin(), spoken.end());
    // In time order, so that the mix is written as it goes.
    std::stable_sort(result.begin(), result.end(),
                     [](const AudioInsertion& a, const AudioInsertion& b) { return a.at < b.at; });
    return result;
}

}  // namespace brivel
