/*
 * Checks SyncCheck, which compares each recorded track's start with the session start and with its
 * file's measured duration. Track rows come from a manifest's start host times and the edited
 * duration. Chunk rows come from the chunk descriptors of multi-chunk media tracks, and coverage
 * rows test whether a track's sealed chunks cover the recording within a tolerance. Measured
 * durations arrive as a table from path to optional seconds, where a missing entry, nullopt or NaN
 * all count as unmeasured.
 */
#include "EditModel/SyncCheck.h"

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

ProjectManifest manifest(double duration, std::optional<double> session, std::optional<double> screen,
                         bool camera = false, bool mic = false) {
    // Camera and microphone get start host times of 100.25 and 99.75 only when enabled, so
    // enabling them adds their rows.
    return ProjectManifest::standard(duration, 1920, 1080, 30, camera, mic, true, "2026-12-12T03:00:00Z", screen,
                                     camera ? std::optional<double>(100.25) : std::nullopt,
                                     mic ? std::optional<double>(99.75) : std::nullopt, session, {},
                                     RecordingMode::screen, std::nullopt);
}

MediaChunkDescriptor chunk(const char* path, int sequence, double start, double end,
                           MediaChunkState state = MediaChunkState::sealed) {
    // The descriptor's own duration is end − start.
    return {path, sequence, start, end, end - start, state};
}

TEST(SyncCheck, TrackRowsAndTheirLines) {
    struct Case {
        const char* name;
        ProjectManifest manifest;
        SyncCheckFileDurations durations;
        std::vector<std::string> lines;
    };
    // Lead-in is the session start minus the track start, and the mapped range starts at the
    // lead-in floored at 0 and runs for the edited duration. A row reads DESYNC when the measured
    // file is shorter than the mapped end, with no slack: 9.999 against 10.000 fails. In the first
    // case 100.5 − 100 = +0.5 and 0.5 + 9.4 = 9.9, which fits in the 10 s file. An unmeasured file
    // passes, a missing start prints n/a with the range from 0, and rows come out as screen,
    // camera, microphone whatever order the table lists.
    const Case cases[] = {
        {"the worked example", manifest(9.4, 100.5, 100), {{"screen.mp4", 10}},
         {"screen.mp4: fileDuration=10.000s leadIn=+0.500s mappedRange=[0.500, 9.900]s OK"}},
        {"mapped end exactly the file's end", manifest(9.5, 100.5, 100), {{"screen.mp4", 10}},
         {"screen.mp4: fileDuration=10.000s leadIn=+0.500s mappedRange=[0.500, 10.000]s OK"}},
        {"a thousandth short", manifest(9.5, 100.5, 100), {{"screen.mp4", 9.999}},
         {"screen.mp4: fileDuration=9.999s leadIn=+0.500s mappedRange=[0.500, 10.000]s DESYNC"}},
        {"no measured duration", manifest(9.5, 100.5, 100), {{"screen.mp4", std::nullopt}},
         {"screen.mp4: fileDuration=? leadIn=+0.500s mappedRange=[0.500, 10.000]s OK"}},
        {"NaN measurement counts as unknown", manifest(9.5, 100.5, 100),
         {{"screen.mp4", std::numeric_limits<double>::quiet_NaN()}},
         {"screen.mp4: fileDuration=? leadIn=+0.500s mappedRange=[0.500, 10.000]s OK"}},
        {"no session start", manifest(8, std::nullopt, 100), {},
         {"screen.mp4: fileDuration=? leadIn=n/a mappedRange=[0.000, 8.000]s OK"}},
        {"no track start", manifest(8, 100, std::nullopt), {{"screen.mp4", 7}},
         {"screen.mp4: fileDuration=7.000s leadIn=n/a mappedRange=[0.000, 8.000]s DESYNC"}},
        {"negative lead-in keeps its sign, range starts at 0", manifest(8, 99.875, 100), {{"screen.mp4", 8}},
         {"screen.mp4: fileDuration=8.000s leadIn=-0.125s mappedRange=[0.000, 8.000]s OK"}},
        {"camera and microphone rows, in order", manifest(5, 100.5, 100, true, true),
         {{"camera.mp4", 5.2}, {"mic.m4a", 6}, {"screen.mp4", 6}},
         {"screen.mp4: fileDuration=6.000s leadIn=+0.500s mappedRange=[0.500, 5.500]s OK",
          "camera.mp4: fileDuration=5.200s leadIn=+0.250s mappedRange=[0.250, 5.250]s DESYNC",
          "mic.m4a: fileDuration=6.000s leadIn=+0.750s mappedRange=[0.750, 5.750]s OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SyncCheckTrackRow> rows = SyncCheck::rows(c.manifest, c.durations);
        ASSERT_EQ(rows.size(), c.lines.size());
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].verdictLine(), c.lines[i]);
    }
}

TEST(SyncCheck, TrackRowFields) {
    // Built directly from start times, the row keeps the signed lead-in 99.5 − 100 = −0.5 but
    // leaves its mapped range at zero.
    const SyncCheckTrackRow made = SyncCheckTrackRow::make("screen.mp4", 10, 100, 99.5);
    EXPECT_EQ(made.leadIn, -0.5);
    EXPECT_EQ(made.mappedRangeStart, 0);
    EXPECT_EQ(made.mappedRangeEnd, 0);
    EXPECT_FALSE(made.exceedsFileDuration);

    const std::vector<SyncCheckTrackRow> rows = SyncCheck::rows(manifest(9.4, 100.5, 100), {{"screen.mp4", 10}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].trackStartHostTime, 100);
    EXPECT_EQ(rows[0].sessionStartHostTime, 100.5);
    EXPECT_EQ(rows[0].leadIn, 0.5);
    // The mapped end is the sum 0.5 + 9.4, so it is compared within a few units in the last place
    // rather than exactly.
    EXPECT_DOUBLE_EQ(rows[0].mappedRangeEnd, 9.9);
}

TEST(SyncCheck, ChunkRows) {
    ProjectManifest m = manifest(20, 100, 100);
    m.mediaTracks = {
        {MediaTrackRole::screen,
         {chunk("screen/0.mp4", 0, 0, 5), chunk("screen/1.mp4", 1, 5, 10), chunk("screen/2.mp4", 2, 10, 15),
          chunk("screen/3.mp4", 3, 15, 17, MediaChunkState::open)}},
        {MediaTrackRole::microphone, {chunk("mic/0.m4a", 0, 0, 5, MediaChunkState::discarded)}},
        {MediaTrackRole::camera, {chunk("camera/0.mp4", 0, 0, 4)}},
    };
    const SyncCheckFileDurations durations = {
        {"screen/0.mp4", 4.8}, {"screen/1.mp4", 4.7}, {"screen/2.mp4", std::nullopt}, {"screen/3.mp4", 2}};
    const std::vector<SyncCheckChunkRow> rows = SyncCheck::chunkRows(m, durations);
    // Open and discarded chunks give no row, so the microphone track and screen/3.mp4 are absent.
    // The fifth value is the measured duration, or the descriptor's end − start when unmeasured,
    // and the sixth is true where the table gave a number. The seventh flags a chunk that was not
    // measured or whose measured length strays from its descriptor by more than 0.25 s.
    const std::vector<SyncCheckChunkRow> expected = {
        {MediaTrackRole::screen, "screen/0.mp4", 0, 5, 4.8, true, false},  // within 0.25 s
        {MediaTrackRole::screen, "screen/1.mp4", 5, 10, 4.7, true, true},  // 0.3 s short
        {MediaTrackRole::screen, "screen/2.mp4", 10, 15, 5, false, true},  // unreadable: the descriptor's duration
        {MediaTrackRole::camera, "camera/0.mp4", 0, 4, 4, false, true},    // missing from the table
    };
    EXPECT_EQ(rows, expected);
}

TEST(SyncCheck, TrackCoverage) {
    using State = MediaChunkState;
    struct Case {
        const char* name;
        std::vector<MediaChunkDescriptor> chunks;
        std::optional<SyncCheckTrackCoverageRow> expected;
    };
    // Chunks are taken in start order; the first case lists them reversed. The cases fail coverage
    // when the first sealed chunk starts later than 0.25 s, when the widest hole between chunks
    // exceeds 0.25 s, or when the last end falls more than 0.25 s short of the 10 s duration. The
    // first case has a hole of 5.2 − 5 = 0.2 and ends 0.2 s short, so it passes. In the overlap
    // case, a 0..8 contains b and c reaches 10, so the gap is 0.
    const Case cases[] = {
        {"starts at 0.2, small gap, ends within tolerance",
         {chunk("b", 1, 5.2, 9.8), chunk("a", 0, 0.2, 5)},
         SyncCheckTrackCoverageRow{MediaTrackRole::screen, 0.2, 9.8, 0.2, false}},
        {"first chunk at 0.3", {chunk("a", 0, 0.3, 10)}, SyncCheckTrackCoverageRow{MediaTrackRole::screen, 0.3, 10, 0, true}},
        {"a hole over the tolerance", {chunk("a", 0, 0, 5), chunk("b", 1, 5.3, 10)},
         SyncCheckTrackCoverageRow{MediaTrackRole::screen, 0, 10, 0.3, true}},
        {"ends too early", {chunk("a", 0, 0, 9.7)}, SyncCheckTrackCoverageRow{MediaTrackRole::screen, 0, 9.7, 0, true}},
        {"overlaps give no gap; a long chunk carries the end", {chunk("a", 0, 0, 8), chunk("b", 1, 2, 4), chunk("c", 2, 7, 10)},
         SyncCheckTrackCoverageRow{MediaTrackRole::screen, 0, 10, 0, false}},
        {"open and discarded chunks are no coverage",
         {chunk("a", 0, 0, 5, State::open), chunk("b", 1, 5, 10, State::discarded)},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectManifest m = manifest(10, 100, 100);
        m.mediaTracks = {{MediaTrackRole::screen, c.chunks}};
        const std::vector<SyncCheckTrackCoverageRow> rows = SyncCheck::trackCoverageRows(m, 0.25);
        if (!c.expected) {
            EXPECT_TRUE(rows.empty());
            // A track whose chunks are all open or discarded gives neither a coverage row nor any
            // chunk rows.
            EXPECT_TRUE(SyncCheck::chunkRows(m, {}).empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].firstStart, c.expected->firstStart);
        EXPECT_EQ(rows[0].lastEnd, c.expected->lastEnd);
        // The gap is a difference of doubles such as 5.3 − 5, which is not exactly 0.3, so it is
        // compared within a tolerance.
        EXPECT_NEAR(rows[0].maximumGap, c.expected->maximumGap, 1e-12);
        EXPECT_EQ(rows[0].hasCoverageFailure, c.expected->hasCoverageFailure);
    }
    EXPECT_TRUE(SyncCheck::trackCoverageRows(manifest(10, 100, 100), 0.25).empty());  // single-file take
}

}  // namespace
}  // namespace brivel
