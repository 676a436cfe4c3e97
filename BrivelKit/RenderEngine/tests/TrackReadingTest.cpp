// Compositions built from chunk files, and the pictures read from them segment by segment.
#include "RenderEngine/MediaAssetBuilderLive.h"
#include "RenderEngine/SegmentFrameCursor.h"
#include "Foundation/FileLog.h"
#include "TemporaryFolder.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

#include <fstream>

namespace brivel {
namespace {

using test::TemporaryFolder;

MediaChunkDescriptor chunk(const std::string& path, int sequence, double start, double end, double media) {
    return {path, sequence, start, end, media, MediaChunkState::sealed};
}

ProjectManifest chunkedManifest(MediaTrackRole role, std::vector<MediaChunkDescriptor> chunks, double duration) {
    ProjectManifest m;
    m.screenFile = "screen.mp4";
    m.width = 64;
    m.height = 48;
    m.fps = 30;
    m.durationSeconds = duration;
    m.mediaTracks = std::vector<MediaTrackDescriptor>{{role, std::move(chunks)}};
    return m;
}

class TrackReading : public ::testing::Test {
protected:
    void SetUp() override { FileLog::setEnabled(false); }
    // A chunk of `frames` counter frames at 30 fps beginning with `first`.
    void writeChunk(const std::string& name, int first, int frames) {
        test::writeCounterFile(folder / name, first, frames, 192, 48);
    }
    TemporaryFolder folder;
};

TEST_F(TrackReading, ChunksSitAtTheirSessionTimesAndScreenHolesHoldTheLastPicture) {
    writeChunk("media/s0.mp4", 0, 30);   // 1 s of media, from session 0.4
    writeChunk("media/s1.mp4", 42, 30);  // from 1.6 s: a 0.2 s hole before it
    std::ofstream(folder / "media/broken.mp4") << "not a video";
    writeChunk("media/s3.mp4", 120, 12);  // its descriptor claims 1 s; the file has 0.4 s

    const ProjectManifest manifest = chunkedManifest(
        MediaTrackRole::screen,
        {chunk("media/s0.mp4", 0, 0.4, 1.4, 1.0), chunk("media/s1.mp4", 1, 1.6, 2.6, 1.0),
         chunk("media/broken.mp4", 2, 2.6, 3.6, 1.0), chunk("media/s3.mp4", 3, 3.6, 4.6, 1.0),
         chunk("../outside.mp4", 4, 5, 6, 1.0)},
        2.0);
    const std::optional<MediaComposition> screen =
        MediaAssetBuilderLive::build(folder.path(), manifest, MediaTrackRole::screen, std::nullopt);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->audio.isEmpty());
    const std::vector<CompositionSpan>& spans = screen->video.spans();
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_EQ(spans[0].at, 0.4);  // nothing before the first chunk
    EXPECT_EQ(screen->video.spanAt(0.2), nullptr);
    EXPECT_TRUE(spans[1].isStretched());  // the 0.2 s hole holds the last 1/30 s of the first chunk
    EXPECT_NEAR(spans[1].at, 1.4, 1e-9);
    EXPECT_NEAR(spans[1].duration, 0.2, 1e-9);
    EXPECT_NEAR(spans[1].fileStart, 1.0 - 1.0 / 30, 1e-9);
    EXPECT_EQ(spans[2].at, 1.6);
    EXPECT_TRUE(spans[3].isStretched());  // the broken chunk's second holds the second chunk's end
    EXPECT_EQ(spans[3].file, spans[2].file);
    // The short chunk gives what it has (0.4 s), past the manifest's shorter duration.
    EXPECT_NEAR(screen->video.end(), 4.0, 1e-9);

    // The same holes on a camera track stay empty.
    ProjectManifest camera = manifest;
    (*camera.mediaTracks)[0].role = MediaTrackRole::camera;
    const std::optional<MediaComposition> cameraTracks =
        MediaAssetBuilderLive::build(folder.path(), camera, MediaTrackRole::camera, std::nullopt);
    ASSERT_TRUE(cameraTracks);
    EXPECT_EQ(cameraTracks->video.spans().size(), 3u);
    EXPECT_EQ(cameraTracks->video.spanAt(1.5), nullptr);

    // Read back through the composition: counters by session time, held over the hole and the broken chunk.
    SegmentFrameCursor cursor(screen->video, {{"a", 0, 4}});
    struct Probe { double time; std::optional<int> counter; };
    const Probe probes[] = {{0.2, std::nullopt}, {0.4, 0}, {0.9, 15}, {1.4 - 0.001, 29}, {1.5, 29},
                            {1.6, 42}, {2.0, 54}, {2.7, 71}, {3.59, 71}, {3.6, 120}, {3.9, 129}, {3.99, 131}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.time);
        const PicturePtr picture = cursor.advance(0, p.time);
        if (!p.counter) {
            EXPECT_EQ(picture, nullptr);
            continue;
        }
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(test::counterOf(*picture), *p.counter);
    }
    EXPECT_EQ(cursor.failedReads(), 0);  // the broken chunk never reached the composition
}

TEST_F(TrackReading, NoChunksGiveTheSingleFileOrNothing) {
    ProjectManifest manifest;
    manifest.screenFile = "screen.mp4";
    const auto legacy = MediaAssetBuilderLive::build(folder.path(), manifest, MediaTrackRole::screen, "screen.mp4");
    ASSERT_TRUE(legacy);
    ASSERT_EQ(legacy->video.spans().size(), 1u);
    EXPECT_EQ(legacy->video.spans()[0].file.filename(), "screen.mp4");  // need not exist yet
    EXPECT_FALSE(MediaAssetBuilderLive::build(folder.path(), manifest, MediaTrackRole::camera, std::nullopt));
    // A role whose chunks are all unsealed counts as chunked and has two empty tracks.
    ProjectManifest open = chunkedManifest(MediaTrackRole::camera, {chunk("c.mp4", 0, 0, 1, 1)}, 1);
    (*open.mediaTracks)[0].chunks[0].state = MediaChunkState::open;
    EXPECT_EQ(MediaAssetBuilderLive::build(folder.path(), open, MediaTrackRole::camera, "camera.mp4"),
              MediaComposition{});
}

TEST_F(TrackReading, CursorReadsEachSegmentForwardAndHoldsAcrossFailures) {
    writeChunk("whole.mp4", 0, 150);  // 5 s
    const CompositionTrack track = CompositionTrack::wholeFile(folder / "whole.mp4");

    // Two segments 0..2 and 3..5 of a 30 fps file, targets on an edited timeline of 1/30 s steps.
    SegmentFrameCursor cursor(track, {{"a", 0, 2}, {"b", 3, 5}});
    std::vector<int> seen;
    for (int i = 0; i < 120; ++i) {
        const double target = i < 60 ? i / 30.0 : 3 + (i - 60) / 30.0;
        const PicturePtr picture = cursor.advance(i < 60 ? 0 : 1, target);
        ASSERT_NE(picture, nullptr) << i;
        seen.push_back(test::counterOf(*picture));
    }
    for (int i = 0; i < 120; ++i) EXPECT_EQ(seen[i], i < 60 ? i : 90 + (i - 60)) << i;
    // Between two pictures the earlier one; after the last reader, the last picture.
    SegmentFrameCursor between(track, {{"a", 0, 1}});
    EXPECT_EQ(test::counterOf(*between.advance(0, 0.05)), 1);
    EXPECT_EQ(test::counterOf(*between.advance(0, 0.5)), 15);
    EXPECT_EQ(test::counterOf(*between.advance(0, 4.0)), 29);
    EXPECT_TRUE(between.isExhausted());

    // Empty ranges make no readers; a first segment whose file is missing yields nothing
    // until the second delivers, and is counted as a failed read.
    SegmentFrameCursor none(track, {{"a", 1, 1}});
    EXPECT_FALSE(none.hasMedia());
    EXPECT_EQ(none.advance(0, 1), nullptr);
    CompositionTrack mixed;
    mixed.insert({folder / "missing.mp4", 0, 1, 0, 1});
    mixed.insert({folder / "whole.mp4", 1, 1, 2, 1});
    SegmentFrameCursor failing(mixed, {{"a", 0, 1}, {"b", 1, 2}});
    EXPECT_EQ(failing.advance(0, 0.5), nullptr);
    EXPECT_EQ(test::counterOf(*failing.advance(1, 1.5)), 75);
    EXPECT_EQ(failing.failedReads(), 1);
    EXPECT_TRUE(failing.hasDeliveredPicture());
}

TEST(CompositionTrack, RemoveCutsSpansAndStretchedSpansKeepTheirRate) {
    CompositionTrack track;
    ASSERT_TRUE(track.insert({"a.mp4", 0, 4, 10, 4}));
    ASSERT_TRUE(track.insert({"b.mp4", 6, 2, 0, 0.5}));  // 0.5 s of file over 2 s
    EXPECT_FALSE(track.insert({"c.mp4", 3, 2, 0, 2}));    // overlaps
    EXPECT_EQ(track.spanAt(5), nullptr);
    EXPECT_EQ(track.spanAt(4), nullptr);  // end excluded
    EXPECT_EQ(track.spanAt(7)->fileTime(7), 0.25);
    track.remove(2, 7);
    ASSERT_EQ(track.spans().size(), 2u);
    EXPECT_EQ(track.spans()[0], (CompositionSpan{"a.mp4", 0, 2, 10, 2}));
    EXPECT_EQ(track.spans()[1], (CompositionSpan{"b.mp4", 7, 1, 0.25, 0.25}));
}

}  // namespace
}  // namespace brivel
