/*
 * Builds the first edit state, answers which screen frame and which microphone edits apply at a
 * source time, and maps the whole state to and from JSON key by key. screenImageTime works in
 * three steps: it sorts and merges the freeze ranges, holds the image from before a frozen span,
 * then shifts the result through the last matching screen media edit.
 */
#include "EditState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivel {

EditState EditState::initial(double duration, std::string now, std::optional<CameraLayer> cameraLayer,
                             std::optional<CursorLayer> cursorLayer, std::optional<bool> captionsEnabled) {
    EditState s;
    s.version = 1;
    s.segments = {EditSegment("s1", 0, duration, 1, false)};
    s.background = BackgroundState::initial();
    s.videoPadding = 0;
    s.videoBorderRadius = 0;
    s.cameraLayer = std::move(cameraLayer);
    s.cursorLayer = cursorLayer;
    s.captionsEnabled = captionsEnabled;
    s.updatedAt = std::move(now);
    return s;
}

double EditState::screenImageTime(double t, int fps) const {
    // Works on a copy, so the stored ranges keep their order; an absent list counts as empty.
    std::vector<TimeRange> ranges = screenFreezeRanges.value_or(std::vector<TimeRange>{});
    // NaN starts sort last, so the ordering stays strict and weak.
    const auto key = [](double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; };
    std::stable_sort(ranges.begin(), ranges.end(),
                     [&](const TimeRange& a, const TimeRange& b) { return key(a.start) < key(b.start); });

    std::vector<TimeRange> spans;
    for (const TimeRange& r : ranges) {
        // Merges ranges that overlap or touch: [0,2) and [2,3) become [0,3), and a range lying
        // inside the previous span leaves its end unchanged.
        if (!spans.empty() && r.start <= spans.back().end) {
            if (r.end > spans.back().end) spans.back().end = r.end;
        } else {
            spans.push_back(r);
        }
    }

    double time = t;
    for (const TimeRange& span : spans) {
        // Start included, end excluded: with a span [2,3) at 30 fps, t=2 shows 2 - 1/30 ≈ 1.967,
        // while t=3 shows itself.
        if (span.start <= t && t < span.end) {
            // An fps of 1 or less counts as 1, so a span starting at 0.5 holds at 0 rather than at
            // -0.5.
            const double rate = fps > 1 ? fps : 1;
            const double held = span.start - 1.0 / rate;
            time = held < 0 ? 0 : held;
            break;
        }
    }

    if (trackMediaEdits) {
        // Searching from the back gives later edits priority where edits overlap; the test uses
        // the held time, not t.
        for (auto it = trackMediaEdits->rbegin(); it != trackMediaEdits->rend(); ++it) {
            if (it->role != MediaTrackRole::screen) continue;
            // Without sourceStart the time is unchanged; with it, for example a range [10,20) with
            // sourceStart 40, time 12 maps to 42.
            if (it->range.start <= time && time < it->range.end)
                return it->sourceStart ? time + *it->sourceStart - it->range.start : time;
        }
    }
    return time;
}

bool EditState::hasMicrophoneEdit(double t) const {
    if (!trackMediaEdits) return false;
    // Any one matching microphone edit is enough, so the order of the edits does not matter here.
    return std::any_of(trackMediaEdits->begin(), trackMediaEdits->end(), [t](const TrackMediaEdit& e) {
        return e.role == MediaTrackRole::microphone && e.range.start <= t && t < e.range.end;
    });
}

EditState EditState::fromJson(const Json& j) {
    json::expectObject(j, "EditState");
    // Absent optional keys leave their fields empty.
    EditState s;
    s.version = json::required<std::int64_t>(j, "version");
    s.segments = json::required<std::vector<EditSegment>>(j, "segments");
    s.zoomRegions = json::required<std::vector<ZoomRegion>>(j, "zoomRegions");
    s.background = json::required<BackgroundState>(j, "background");
    s.videoPadding = json::required<double>(j, "videoPadding");
    s.videoBorderRadius = json::required<double>(j, "videoBorderRadius");
    s.cameraLayer = json::optional<CameraLayer>(j, "cameraLayer");
    s.cursorLayer = json::optional<CursorLayer>(j, "cursorLayer");
    s.audioMix = json::optional<AudioMixState>(j, "audioMix");
    s.captionsEnabled = json::optional<bool>(j, "captionsEnabled");
    s.screenFreezeRanges = json::optional<std::vector<TimeRange>>(j, "screenFreezeRanges");
    s.trackMediaEdits = json::optional<std::vector<TrackMediaEdit>>(j, "trackMediaEdits");
    s.privacyRegions = json::optional<std::vector<PrivacyRegion>>(j, "privacyRegions");
    s.updatedAt = json::required<std::string>(j, "updatedAt");
    return s;
}

// Writes the keys in the same order fromJson reads them.
Json EditState::toJson() const {
    Json j = Json::object();
    json::put(j, "version", version);
    json::put(j, "segments", segments);
    json::put(j, "zoomRegions", zoomRegions);
    json::put(j, "background", background);
    json::put(j, "videoPadding", videoPadding);
    json::put(j, "videoBorderRadius", videoBorderRadius);
    json::put(j, "cameraLayer", cameraLayer);
    json::put(j, "cursorLayer", cursorLayer);
    json::put(j, "audioMix", audioMix);
    json::put(j, "captionsEnabled", captionsEnabled);
    json::put(j, "screenFreezeRanges", screenFreezeRanges);
    json::put(j, "trackMediaEdits", trackMediaEdits);
    json::put(j, "privacyRegions", privacyRegions);
    json::put(j, "updatedAt", updatedAt);
    return j;
}

}  // namespace brivel
