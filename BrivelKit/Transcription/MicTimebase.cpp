/*
 * Works out the microphone lead-in for a transcript and moves a transcript's segment and word
 * times onto session time, marking it with the session timebase.
 */
#include "MicTimebase.h"

#include "EditModel/LeadInRecovery.h"

namespace brivel {

double MicTimebase::transcriptLeadIn(const ProjectManifest& manifest, double chunkedAudioStart) {
    // Example: a lead-in of 0.5 s with chunked audio starting at 2.0 s gives −1.5 s.
    if (manifest.hasChunkTimeline(MediaTrackRole::microphone)) return MicLeadIn::of(manifest) - chunkedAudioStart;
    return MicLeadIn::of(manifest);
}

Transcript MicTimebase::shiftedToSessionTime(const Transcript& transcript, double leadIn) {
    Transcript out{transcript.locale, {}, transcript.createdAt, std::string(sessionMarker)};
    out.segments.reserve(transcript.segments.size());
    for (const TranscriptSegment& segment : transcript.segments) {
        // Words start out absent and are filled only when the source has them, so an absent word
        // list stays absent and an empty one stays empty. A word at 3.0 s with a lead-in of 0.5 s
        // lands at 2.5 s.
        TranscriptSegment shifted{segment.start - leadIn, segment.end - leadIn, segment.text, std::nullopt};
        if (segment.words) {
            shifted.words.emplace();
            shifted.words->reserve(segment.words->size());
            for (const TranscriptWord& word : *segment.words)
                shifted.words->push_back(TranscriptWord{word.start - leadIn, word.end - leadIn, word.text});
        }
        out.segments.push_back(std::move(shifted));
    }
    return out;
}

bool MicTimebase::alreadyShifted(const Transcript& transcript) {
    return transcript.timebase && *transcript.timebase == sessionMarker;
}

}  // namespace brivel
