#pragma once
// Lead-ins of tracks recorded as one file (the single-file form of the
// manifest). A lead-in is the seconds of the file that lie before the session
// start: file time = session time + lead-in. It follows from the manifest's
// host times; when the screen's start host time is plainly wrong (the raw
// lead-in is below -1 s) it is rebuilt from the files where that is possible.

#include "ProjectManifest.h"

#include <optional>

namespace brivel {

// The microphone's lead-in: the one rule for every reader of its sound (transcripts,
// playback, export, waveform), so a word lies at the time it was spoken everywhere.
// Chunks carry their own session times, so a chunked microphone has none. A single
// file starts where the host clock says its first sound was heard: the session start
// minus the microphone start (0 without both), late starts included.
struct MicLeadIn {
    static double of(const ProjectManifest& manifest);
};

struct ScreenLeadInRecovery {
    // 0 without the session or screen start; the raw lead-in unless it is below
    // -1 s and a finite primary file duration is known; then, when the take has
    // screen continuations, the lead-in at which the primary file ends where the
    // first continuation begins (0 when negative); otherwise the raw value.
    static double leadIn(const ProjectManifest& manifest, std::optional<double> primaryDuration);
};

// Where to seek a single-file track's player for a session time.
struct TrackPlaybackClamp {
    struct Target {
        double fileTime = 0;     // the time to seek to inside the file
        bool exhausted = false;  // the requested time lies at or beyond the file's end
        bool operator==(const Target&) const = default;
    };

    // file time = sessionSource + leadIn, at least 0 (NaN gives 0); with a
    // finite, non-negative duration it is limited to the duration and exhausted
    // when it reaches it.
    static Target target(double sessionSource, double leadIn, std::optional<double> duration);
};

// The start host time a track must have had, given when it stopped, how much
// media it holds and how long it was not recording.
struct AnchorCorrection {
    struct Result {
        double correctedAnchor = 0;  // host time
        double deltaSeconds = 0;     // corrected - claimed; positive when the claim was too early
        bool operator==(const Result&) const = default;
    };

    // inactiveDurationSeconds below 0 or NaN counts as 0.
    static Result correct(double claimedAnchor, double stopHostTime, double fileDurationSeconds,
                          double inactiveDurationSeconds);
};

}  // namespace brivel
