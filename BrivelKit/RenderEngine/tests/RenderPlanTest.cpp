/*
 * Checks RenderPlan::make, which turns a project manifest and a list of edit segments into an
 * output size made even, a bitrate tier, one frame entry per output frame carrying its output
 * time, source time and segment index, per-track read ranges in file time, track lead-ins, and
 * gap-aware timeline slices for chunked tracks. The helpers build a manifest with only size, rate
 * and duration set, an edit from segments, and sealed chunk descriptors whose length is end minus
 * start, so each test sets just the fields it checks.
 */
#include "RenderEngine/RenderPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brivel {
namespace {

ProjectManifest manifest(int width, int height, int fps, double duration = 10) {
    ProjectManifest m;
    m.screenFile = "screen.mp4";
    m.width = width;
    m.height = height;
    m.fps = fps;
    m.durationSeconds = duration;
    return m;
}

EditState edit(std::vector<EditSegment> segments) {
    EditState s;
    s.segments = std::move(segments);
    return s;
}

MediaChunkDescriptor chunk(int sequence, double start, double end) {
    return {"media/screen-" + std::to_string(sequence) + ".mp4", sequence, start, end, end - start,
            MediaChunkState::sealed};
}

TEST(RenderPlan, SizeIsMadeEvenAndBitrateFollowsTiersThatNeverFall) {
    struct Case { int width, height; std::int64_t bitrate; int evenWidth, evenHeight; };
    const Case cases[] = {
        {1921, 1081, 16'000'000, 1920, 1080},  // 1080 after rounding: the 1080 tier is 8 Mb/s, checked below
        {1280, 720, 4'000'000, 1280, 720},
        {1280, 722, 8'000'000, 1280, 722},
        {2560, 1440, 16'000'000, 2560, 1440},
        {3840, 2160, 16'000'000, 3840, 2160},
        {5120, 2880, 16'000'000, 5120, 2880},  // above 4K: never below the 4K tier
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const RenderPlan plan = RenderPlan::make(edit({}), manifest(c.width, c.height, 30));
        EXPECT_EQ(plan.width, c.evenWidth);
        EXPECT_EQ(plan.height, c.evenHeight);
        EXPECT_EQ(plan.fps, 30);
        // The 1080 row is checked after the loop, where its tier is 8 Mb/s.
        if (c.evenHeight != 1080) {
            EXPECT_EQ(plan.videoBitrate, c.bitrate);
        }
    }
    // bitrate(1081) alone would be 16 Mb/s, so getting 8 Mb/s shows the tier is chosen from the
    // even height 1080.
    EXPECT_EQ(RenderPlan::make(edit({}), manifest(1921, 1081, 30)).videoBitrate, 8'000'000);
    // Heights up to 720, negatives included, take 4 Mb/s; 721 to 1080 take 8 Mb/s; anything higher
    // takes 16 Mb/s.
    EXPECT_EQ(RenderPlan::bitrate(-5), 4'000'000);
    EXPECT_EQ(RenderPlan::bitrate(721), 8'000'000);
    EXPECT_EQ(RenderPlan::bitrate(1081), 16'000'000);
    EXPECT_EQ(RenderPlan::bitrate(4320), 16'000'000);
}

TEST(RenderPlan, TwoSegmentsAtDifferentSpeedsGive180Frames) {
    const RenderPlan plan = RenderPlan::make(
        edit({EditSegment("s1", 0, 4, 1, false), EditSegment("s2", 6, 10, 2, false)}), manifest(1920, 1080, 30));
    // s1 lasts 4 s; s2 covers 4 s at speed 2, so 2 s; 6 s at 30 fps is 180 frames.
    EXPECT_EQ(plan.editedDuration, 6);
    ASSERT_EQ(plan.frames.size(), 180u);
    EXPECT_DOUBLE_EQ(plan.frames[119].outputTime, 119.0 / 30);
    EXPECT_DOUBLE_EQ(plan.frames[119].sourceTime, 119.0 / 30);
    // Frame 120 is the first of s2, at output 4 s, and jumps to source 6 s.
    EXPECT_EQ(plan.frames[120].outputTime, 4.0);
    EXPECT_EQ(plan.frames[120].sourceTime, 6.0);
    // Frame 150 is 1 s into s2, so its source time is 6 + 1 x 2 = 8.
    EXPECT_DOUBLE_EQ(plan.frames[150].sourceTime, 8.0);
    EXPECT_EQ(plan.frames[119].segment, 0u);
    EXPECT_EQ(plan.frames[120].segment, 1u);
    EXPECT_EQ(plan.frames.back().segment, 1u);
    EXPECT_EQ(plan.segmentDurations, (std::vector<double>{4, 2}));
    EXPECT_EQ(plan.screenRanges, (std::vector<SegmentReadRange>{{"s1", 0, 4}, {"s2", 6, 10}}));
}

TEST(RenderPlan, FrameCountRoundsUpAndDegenerateEditsGiveEmptyPlans) {
    EXPECT_EQ(RenderPlan::make(edit({EditSegment("a", 0, 10, 1, false)}), manifest(640, 480, 30)).frames.size(), 300u);
    // 10.01 s at 30 fps is 300.3 frames, which rounds up to 301.
    EXPECT_EQ(RenderPlan::make(edit({EditSegment("a", 0, 10.01, 1, false)}), manifest(640, 480, 30)).frames.size(),
              301u);
    // A rate of 0 gives no frames.
    EXPECT_TRUE(RenderPlan::make(edit({EditSegment("a", 0, 10, 1, false)}), manifest(640, 480, 0)).frames.empty());

    const RenderPlan empty = RenderPlan::make(edit({}), manifest(640, 480, 30));
    EXPECT_EQ(empty.editedDuration, 0);
    EXPECT_TRUE(empty.frames.empty());
    EXPECT_TRUE(empty.segmentDurations.empty());
    EXPECT_TRUE(empty.screenRanges.empty());
    EXPECT_TRUE(empty.cameraRanges.empty());

    // A segment ending before it starts: an empty read range and a negative edited length.
    const RenderPlan inverted = RenderPlan::make(edit({EditSegment("a", 5, 3, 1, false)}), manifest(640, 480, 30));
    // The read range's end is raised to its start of 5, so the range is empty.
    EXPECT_EQ(inverted.screenRanges, (std::vector<SegmentReadRange>{{"a", 5, 5}}));
    EXPECT_TRUE(inverted.screenRanges[0].isEmpty());
    EXPECT_TRUE(inverted.frames.empty());
}

TEST(RenderPlan, SpeedsAreClampedInFramesAndDurations) {
    EditSegment zero("z", 0, 1, 1, false), fast("f", 0, 4, 1, false), odd("n", 0, 1, 1, false);
    // Speeds are clamped to between 0.25 and 4: 1 s at 0.25 lasts 4 s, 4 s at 10 plays at 4 and
    // lasts 1 s, and an infinite speed counts as 1, so 1 s.
    zero.speed = 0;
    fast.speed = 10;
    odd.speed = std::numeric_limits<double>::infinity();
    const RenderPlan plan = RenderPlan::make(edit({zero, fast, odd}), manifest(640, 480, 30));
    EXPECT_EQ(plan.segmentDurations, (std::vector<double>{4, 1, 1}));
    // 4 + 1 + 1 = 6 s of output, 180 frames; the second segment starts at frame 120 and the third
    // at frame 150.
    EXPECT_EQ(plan.frames.size(), 180u);
    EXPECT_DOUBLE_EQ(plan.frames[1].sourceTime, 0.25 / 30);    // speed 0 plays at 0.25
    EXPECT_NEAR(plan.frames[121].sourceTime, 4.0 / 30, 1e-12);  // speed 10 plays at 4
    EXPECT_NEAR(plan.frames[151].sourceTime, 1.0 / 30, 1e-12);  // infinite speed plays at 1
}

TEST(RenderPlan, LeadInsOfSingleFileTracksShiftAndClampTheirRanges) {
    ProjectManifest m = manifest(1920, 1080, 30, 3);
    m.cameraFile = "camera.mp4";
    m.micFile = "mic.m4a";
    m.sessionStartHostTime = 100.0;
    m.screenStartHostTime = 99.5;
    m.cameraStartHostTime = 100.2;
    m.micStartHostTime = 99.9;
    // Each lead-in is the session start minus the track's start: 100 - 99.5 = 0.5 for screen, 100
    // - 100.2 = -0.2 for camera, 100 - 99.9 = 0.1 for mic.
    const RenderPlan plan = RenderPlan::make(edit({EditSegment("s", 0, 3, 1, false)}), m);
    EXPECT_DOUBLE_EQ(plan.leadIns.screen, 0.5);
    EXPECT_NEAR(plan.leadIns.camera, -0.2, 1e-9);
    EXPECT_NEAR(plan.leadIns.mic, 0.1, 1e-9);
    // Lead-ins move the range into file time: screen 0..3 becomes 0.5..3.5, and camera 0..3
    // becomes -0.2..2.8 with its start clamped to 0.
    EXPECT_EQ(plan.screenRanges[0].fileStart, 0.5);
    EXPECT_EQ(plan.screenRanges[0].fileEnd, 3.5);
    EXPECT_EQ(plan.cameraRanges[0].fileStart, 0);
    EXPECT_NEAR(plan.cameraRanges[0].fileEnd, 2.8, 1e-9);
    EXPECT_NEAR(plan.micRanges[0].fileStart, 0.1, 1e-9);
    EXPECT_NEAR(plan.micRanges[0].fileEnd, 3.1, 1e-9);
    EXPECT_TRUE(plan.systemAudioRanges.empty());
    EXPECT_TRUE(plan.usesLegacyEmbeddedScreenAudio);
    EXPECT_TRUE(plan.chunkTimelineSlices.empty());

    // Without a session start no lead-in can be measured, and all of them stay at their defaults.
    m.sessionStartHostTime.reset();
    EXPECT_EQ(RenderPlan::make(edit({EditSegment("s", 0, 3, 1, false)}), m).leadIns, TrackLeadIns{});
}

TEST(RenderPlan, ChunkedTracksHaveNoLeadInAndCarryTheirSlices) {
    ProjectManifest m = manifest(1280, 720, 30, 12);
    m.sessionStartHostTime = 100.0;
    m.screenStartHostTime = 99.0;
    m.mediaTracks = std::vector<MediaTrackDescriptor>{
        {MediaTrackRole::screen, {chunk(0, 0, 5), chunk(1, 5.2, 10)}},
        {MediaTrackRole::systemAudio, {chunk(0, 0, 10)}},
    };
    const RenderPlan plan = RenderPlan::make(edit({EditSegment("s", 1, 4, 1, false)}), m);
    // Host times differ by 1 s, yet chunked media is placed by session time, so the screen range
    // is the segment's own 1..4.
    EXPECT_EQ(plan.leadIns.screen, 0);
    EXPECT_EQ(plan.screenRanges, (std::vector<SegmentReadRange>{{"s", 1, 4}}));
    // No camera or mic file or track is given, so those tracks get no ranges.
    EXPECT_TRUE(plan.cameraRanges.empty());
    EXPECT_TRUE(plan.micRanges.empty());
    EXPECT_EQ(plan.systemAudioRanges, (std::vector<SegmentReadRange>{{"s", 1, 4}}));
    EXPECT_FALSE(plan.usesLegacyEmbeddedScreenAudio);
    // One slice list per chunked track, screen and system audio.
    ASSERT_EQ(plan.chunkTimelineSlices.size(), 2u);
    const std::vector<TrackTimelineSlice>& screen = plan.chunkTimelineSlices.at(MediaTrackRole::screen);
    ASSERT_EQ(screen.size(), 4u);  // media, gap, media, gap up to the 12 s of the take
    EXPECT_FALSE(screen[0].isGap());
    EXPECT_TRUE(screen[1].isGap());
    // The hole between the chunk ending at 5 and the one starting at 5.2 becomes its own gap
    // slice.
    EXPECT_EQ(screen[1].sessionStart(), 5);
    EXPECT_EQ(screen[1].sessionEnd(), 5.2);
    EXPECT_TRUE(screen[3].isGap());
    // The last gap runs from the second chunk's end at 10 to the take's 12 s.
    EXPECT_EQ(screen[3].sessionEnd(), 12);
}

}  // namespace
}  // namespace brivel
