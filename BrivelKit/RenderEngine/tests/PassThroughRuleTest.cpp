// When an export may copy the screen's packets instead of rendering: only an
// edit that changes no pixel of the screen does. One row per rule, each with the
// value that just passes and the one that just fails.
#include "RenderEngine/Exporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace brivel {
namespace {

// Holds every input Exporter::canPassThroughVideo reads, so each case can change one thing in an
// untouched take.
struct Inputs {
    EditState state;
    ProjectManifest manifest;
    bool hasCamera = false;
    CursorTimeline cursor;
    double leadIn = 0;
};

// A 10 s take left as recorded, with the cursor drawing turned off.
Inputs untouched() {
    Inputs in;
    in.manifest.durationSeconds = 10;
    in.manifest.width = 1920;
    in.manifest.height = 1080;
    in.manifest.fps = 30;
    in.manifest.screenFile = "screen.mp4";
    in.state = EditState::initial(10, "2026-12-12T00:00:00Z", std::nullopt, std::nullopt, std::nullopt);
    // The cursor layer is present but disabled, so the untouched take copies even when cursor
    // events exist, and the cases can switch it on or remove it.
    in.state.cursorLayer = CursorLayer{};
    in.state.cursorLayer->enabled = false;
    return in;
}

TEST(PassThroughRule, EveryRowOfTheRule) {
    const CursorTimeline withEvents({CursorEvent{1, 0.5, 0.5, CursorEventType::move}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // name labels a failing row through SCOPED_TRACE, change alters a fresh untouched take, and
    // copies is the expected verdict.
    struct Case {
        const char* name;
        std::function<void(Inputs&)> change;
        bool copies;
    };
    // The rows pin these limits down. A lead-in copies while its size is under 0.001 s, and NaN
    // never copies. The segment end may be 0.0005 s off 10 either way but not 0.002 short, while
    // the start must be exactly 0. An empty list copies like an absent one, but one entry blocks.
    // Sound-only changes, such as a microphone edit or a muted segment, keep the copy.
    const Case cases[] = {
        {"untouched", [](Inputs&) {}, true},
        // privacy regions
        {"privacy regions: an empty list", [](Inputs& in) { in.state.privacyRegions.emplace(); }, true},
        {"privacy regions: one", [](Inputs& in) { in.state.privacyRegions = std::vector<PrivacyRegion>{PrivacyRegion{}}; }, false},
        // screen freezes
        {"freezes: an empty list", [](Inputs& in) { in.state.screenFreezeRanges.emplace(); }, true},
        {"freezes: one", [](Inputs& in) { in.state.screenFreezeRanges = std::vector<TimeRange>{{1, 2}}; }, false},
        // track media edits
        {"media edits: microphone only",
         [](Inputs& in) { in.state.trackMediaEdits = std::vector<TrackMediaEdit>{{"E", MediaTrackRole::microphone, {1, 2}, 0.0, std::nullopt}}; },
         true},
        {"media edits: the screen",
         [](Inputs& in) { in.state.trackMediaEdits = std::vector<TrackMediaEdit>{{"E", MediaTrackRole::screen, {1, 2}, 0.0, std::nullopt}}; },
         false},
        // recording mode
        {"mode: screen", [](Inputs& in) { in.manifest.recordingMode = RecordingMode::screen; }, true},
        {"mode: camera only", [](Inputs& in) { in.manifest.recordingMode = RecordingMode::cameraOnly; }, false},
        // camera
        {"a camera", [](Inputs& in) { in.hasCamera = true; }, false},
        // screen lead-in
        {"lead-in 0.0009 s", [](Inputs& in) { in.leadIn = 0.0009; }, true},
        {"lead-in -0.0009 s", [](Inputs& in) { in.leadIn = -0.0009; }, true},
        {"lead-in 0.001 s", [](Inputs& in) { in.leadIn = 0.001; }, false},
        {"lead-in -0.001 s", [](Inputs& in) { in.leadIn = -0.001; }, false},
        {"lead-in not a number", [nan](Inputs& in) { in.leadIn = nan; }, false},
        // zoom
        {"a zoom region", [](Inputs& in) { in.state.zoomRegions.push_back(ZoomRegion{"Z", 1, 2, 2, 50, 50, 0, 0}); }, false},
        // padding and corners
        {"padding", [](Inputs& in) { in.state.videoPadding = 0.5; }, false},
        {"corner radius", [](Inputs& in) { in.state.videoBorderRadius = 1; }, false},
        // captions
        {"captions off", [](Inputs& in) { in.state.captionsEnabled = false; }, true},
        {"captions on", [](Inputs& in) { in.state.captionsEnabled = true; }, false},
        // segments
        {"end 0.0005 s short", [](Inputs& in) { in.state.segments[0].end = 9.9995; }, true},
        {"end 0.0005 s past", [](Inputs& in) { in.state.segments[0].end = 10.0005; }, true},
        {"end 0.002 s short", [](Inputs& in) { in.state.segments[0].end = 9.998; }, false},
        {"start not 0", [](Inputs& in) { in.state.segments[0].start = 0.0001; }, false},
        {"speed 2", [](Inputs& in) { in.state.segments[0].speed = 2; }, false},
        {"muted: sound only", [](Inputs& in) { in.state.segments[0].muted = true; }, true},
        {"two segments",
         [](Inputs& in) { in.state.segments = {EditSegment("a", 0, 5, 1, false), EditSegment("b", 5, 10, 1, false)}; },
         false},
        {"no segment", [](Inputs& in) { in.state.segments.clear(); }, false},
        // cursor
        {"cursor on, no events", [](Inputs& in) { in.state.cursorLayer->enabled = true; }, true},
        {"cursor off, events", [&](Inputs& in) { in.cursor = withEvents; }, true},
        {"cursor on, events",
         [&](Inputs& in) {
             // Only an enabled layer with events blocks the copy, and either one alone still
             // copies.
             in.state.cursorLayer->enabled = true;
             in.cursor = withEvents;
         },
         false},
        {"cursor layer absent, no events", [](Inputs& in) { in.state.cursorLayer.reset(); }, true},
        {"cursor layer absent, events",
         [&](Inputs& in) {
             // An absent layer is treated like an enabled one, so with events it blocks the copy.
             in.state.cursorLayer.reset();
             in.cursor = withEvents;
         },
         false},
        // what the rule does not read
        {"a background image and the audio mix",
         [](Inputs& in) {
             // The background and the audio mix are not among the rule's inputs, so the take still
             // copies.
             in.state.background.type = BackgroundType::image;
             in.state.background.imageUrl = "assets/backgrounds/bg.png";
             in.state.audioMix = AudioMixState{};
             in.state.audioMix->systemMuted = true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new untouched take, so no change carries over to the next row.
        Inputs in = untouched();
        c.change(in);
        EXPECT_EQ(Exporter::canPassThroughVideo(in.state, in.manifest, in.hasCamera, in.cursor, in.leadIn), c.copies);
    }
}

}  // namespace
}  // namespace brivel
