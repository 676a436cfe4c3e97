/*
 * Turns manifest host times into per-track lead-ins, maps a session time onto a seek position
 * inside a single file, and recomputes a track's start host time from its stop time and media
 * length. Each function depends only on its arguments.
 */
#include "LeadInRecovery.h"

#include <cmath>

namespace brivel {

namespace {

// A raw lead-in below minus this many seconds counts as invalid.
constexpr double invalidNegativeTolerance = 1.0;

// Comparisons are written so that NaN takes the documented side: a NaN lead-in
// is "not below" the bound, a NaN time is "not at least 0".
bool isBelowTolerance(double rawLeadIn) { return rawLeadIn < -invalidNegativeTolerance; }

double zeroIfNegative(double value) { return value < 0 ? 0 : value; }

}  // namespace

double MicLeadIn::of(const ProjectManifest& manifest) {
    if (manifest.hasChunkTimeline(MediaTrackRole::microphone)) return 0;
    if (!manifest.sessionStartHostTime || !manifest.micStartHostTime) return 0;
    const double leadIn = *manifest.sessionStartHostTime - *manifest.micStartHostTime;
    // A non-finite difference yields 0 instead.
    return std::isfinite(leadIn) ? leadIn : 0;
}

double ScreenLeadInRecovery::leadIn(const ProjectManifest& manifest, std::optional<double> primaryDuration) {
    if (!manifest.sessionStartHostTime || !manifest.screenStartHostTime) return 0;
    const double raw = *manifest.sessionStartHostTime - *manifest.screenStartHostTime;
    // A plausible raw value or an unknown duration returns the raw lead-in as computed, NaN
    // included.
    if (!isBelowTolerance(raw) || !primaryDuration || !std::isfinite(*primaryDuration)) return raw;
    if (manifest.screenContinuations && !manifest.screenContinuations->empty()) {
        const double firstContinuationSessionTime =
            manifest.screenContinuations->front().startHostTime - *manifest.sessionStartHostTime;
        // For example, with a 30 s primary file and a first continuation starting 25 s after the
        // session start, the lead-in is 5 s, so the primary file's end maps to session time 25.
        return zeroIfNegative(*primaryDuration - firstContinuationSessionTime);
    }
    return raw;
}

TrackPlaybackClamp::Target TrackPlaybackClamp::target(double sessionSource, double leadIn,
                                                      std::optional<double> duration) {
    const double t = sessionSource + leadIn;
    const double fileTime = t >= 0 ? t : 0;
    if (!duration || !std::isfinite(*duration) || *duration < 0) return {fileTime, false};
    // With a duration of 10, file time 12 seeks to 10 and is exhausted; exactly 10 is exhausted
    // too.
    return {fileTime < *duration ? fileTime : *duration, fileTime >= *duration};
}

AnchorCorrection::Result AnchorCorrection::correct(double claimedAnchor, double stopHostTime,
                                                   double fileDurationSeconds, double inactiveDurationSeconds) {
    const double inactive = inactiveDurationSeconds >= 0 ? inactiveDurationSeconds : 0;
    // For example, a stop at 1000 with 2 s inactive and 30 s of media gives an anchor of 968; a
    // claim of 965 gives a delta of 3.
    const double corrected = stopHostTime - inactive - fileDurationSeconds;
    return {corrected, corrected - claimedAnchor};
}

}  // namespace brivel
