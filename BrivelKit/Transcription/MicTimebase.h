#pragma once
// Moves transcripts from microphone-file time onto session time, exactly once.
//
// The lead-in is the session start minus the microphone start on the host
// clock: positive when the microphone started first. A file time t shows at
// session time t - leadIn. A transcript on session time carries the timebase
// "session" and must not be shifted again.

#include "EditModel/ProjectManifest.h"
#include "EditModel/Transcript.h"

namespace brivel {

struct MicTimebase {
    static constexpr const char* sessionMarker = "session";

    // The lead-in to use for a transcript of this project's microphone track, as
    // produced by ProjectMicrophoneAudio: the microphone's own lead-in (MicLeadIn, the
    // rule playback and export follow too). A chunked track is assembled from its
    // chunks' session times, so its audio starts at `chunkedAudioStart` of session
    // time and only that offset applies.
    static double transcriptLeadIn(const ProjectManifest& manifest, double chunkedAudioStart = 0);

    static double sessionTime(double fileTime, double micLeadIn) { return fileTime - micLeadIn; }

    // Every time reduced by leadIn, timebase set to "session". Does not look at the
    // incoming timebase: test alreadyShifted first.
    static Transcript shiftedToSessionTime(const Transcript& transcript, double leadIn);

    static bool alreadyShifted(const Transcript& transcript);
};

}  // namespace brivel
