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

    // sessionStartHostTime - micStartHostTime when both are known, else 0; not limited.
    static double micLeadIn(const ProjectManifest& manifest);

    // The lead-in to use for a transcript of this project's microphone track, as
    // produced by ProjectMicrophoneAudio. A chunked track is assembled from its
    // chunks' session times, so its audio starts at `chunkedAudioStart` of session
    // time and only that offset applies; the manifest's host-time lead-in must not be
    // applied on top. A single file gets micLeadIn, except that a microphone that
    // started more than a second after the session counts as aligned with it (0).
    static double transcriptLeadIn(const ProjectManifest& manifest, double chunkedAudioStart = 0);

    static double sessionTime(double fileTime, double micLeadIn) { return fileTime - micLeadIn; }

    // Every time reduced by leadIn, timebase set to "session". Does not look at the
    // incoming timebase: test alreadyShifted first.
    static Transcript shiftedToSessionTime(const Transcript& transcript, double leadIn);

    static bool alreadyShifted(const Transcript& transcript);
};

}  // namespace brivel
