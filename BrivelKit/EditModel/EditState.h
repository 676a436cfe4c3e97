#pragma once
// Everything the user changed about one recorded project, stored as edit.json.
//
// A plain value: the editor replaces it whole on every edit. Times are source
// seconds. An absent optional list means the same as an empty one to every
// reader here; the difference only shows in the file (absent lists are not
// written, present empty ones are written as []).
//
// Reading is all or nothing: a missing required key, a wrong JSON type or an
// unknown enumeration text anywhere fails the whole document. The only
// corrections on read are those of the nested records (segment speed and
// mute, cursor layer defaults, camera layer fallbacks). Unknown keys are
// dropped. "version" is kept as stored; there is no migration.

#include "AudioMixState.h"
#include "BackgroundState.h"
#include "CameraLayer.h"
#include "CursorLayer.h"
#include "EditSegment.h"
#include "PrivacyRegion.h"
#include "TimeRange.h"
#include "TrackMediaEdit.h"
#include "ZoomRegion.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

struct EditState {
    std::int64_t version = 1;  // 1 for every document this system writes
    std::vector<EditSegment> segments;  // play order
    std::vector<ZoomRegion> zoomRegions;
    BackgroundState background;
    double videoPadding = 0;       // percent (the inspector offers 0 ... 100)
    double videoBorderRadius = 0;  // 0 ... 48 in the inspector
    std::optional<CameraLayer> cameraLayer;
    std::optional<CursorLayer> cursorLayer;  // absent: the cursor drawing's own defaults
    std::optional<AudioMixState> audioMix;   // absent: AudioMixState::effective gives the neutral mix
    std::optional<bool> captionsEnabled;     // only a present true turns captions on
    std::optional<std::vector<TimeRange>> screenFreezeRanges;  // screen image held still
    std::optional<std::vector<TrackMediaEdit>> trackMediaEdits;
    std::optional<std::vector<PrivacyRegion>> privacyRegions;
    std::string updatedAt;  // as its writer formatted it; never parsed here

    // The first state of a new recording: version 1, one segment "s1" from 0 to
    // `duration` (not clamped) at speed 1, no zooms, the initial background, no
    // padding or radius, the given layers and captions flag, nothing else.
    static EditState initial(double duration, std::string now, std::optional<CameraLayer> cameraLayer,
                             std::optional<CursorLayer> cursorLayer, std::optional<bool> captionsEnabled);

    // The source time whose screen image shows at source time `t`: inside a frozen
    // span (overlapping or touching freeze ranges merged, start included, end
    // excluded) the frame just before the span, span start - 1/fps (fps below 2
    // counts as 1, never below 0); then the last screen media edit holding that
    // time shifts it onto its own source.
    double screenImageTime(double t, int fps) const;

    // A microphone media edit covers `t` (start included, end excluded).
    bool hasMicrophoneEdit(double t) const;

    // Every field counts, updatedAt included.
    bool operator==(const EditState&) const = default;

    static EditState fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
