// Pictures read at any composition time, in any order, agree with the export's forward reader.
#include "RenderEngine/CompositionFrameReader.h"
#include "RenderEngine/MediaAssetBuilderLive.h"
#include "RenderEngine/SegmentFrameCursor.h"
#include "Foundation/FileLog.h"
#include "TemporaryFolder.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace brivel {
namespace {

using test::TemporaryFolder;

std::optional<int> counterAt(CompositionFrameReader& reader, double t) {
    const PicturePtr picture = reader.pictureAt(t);
    if (!picture) return std::nullopt;
    return test::counterOf(*picture);
}

class CompositionFrameReading : public ::testing::Test {
protected:
    void SetUp() override { FileLog::setEnabled(false); }
    TemporaryFolder folder;
};

TEST_F(CompositionFrameReading, AnyOrderShowsWhatTheExportShowsAtTheSameTime) {
    // Chunks with a hole (held), a broken chunk (held) and a short chunk, as the recorder leaves them.
    test::writeCounterFile(folder / "media/s0.mp4", 0, 30, 192, 48);
    test::writeCounterFile(folder / "media/s1.mp4", 42, 30, 192, 48);
    std::ofstream(folder / "media/broken.mp4") << "not a video";
    test::writeCounterFile(folder / "media/s3.mp4", 120, 12, 192, 48);
    ProjectManifest manifest;
    manifest.fps = 30;
    manifest.durationSeconds = 2.0;
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
        {MediaTrackRole::screen,
         {{"media/s0.mp4", 0, 0.4, 1.4, 1.0, MediaChunkState::sealed},
          {"media/s1.mp4", 1, 1.6, 2.6, 1.0, MediaChunkState::sealed},
          {"media/broken.mp4", 2, 2.6, 3.6, 1.0, MediaChunkState::sealed},
          {"media/s3.mp4", 3, 3.6, 4.6, 1.0, MediaChunkState::sealed}}}};
    const std::optional<MediaComposition> screen =
        MediaAssetBuilderLive::build(folder.path(), manifest, MediaTrackRole::screen, std::nullopt);
    ASSERT_TRUE(screen);

    // The export's view: every 1/30 s from 0 to 4.5 s, read forwards.
    std::vector<double> times;
    for (int i = 0; i <= 135; ++i) times.push_back(i / 30.0);
    std::vector<std::optional<int>> exported;
    SegmentFrameCursor cursor(screen->video, {{"a", 0, 4.5}});
    for (double t : times) {
        const PicturePtr picture = cursor.advance(0, t);
        exported.push_back(picture ? std::optional<int>(test::counterOf(*picture)) : std::nullopt);
    }

    // Forwards, backwards and shuffled, the seekable reader agrees at every time.
    std::vector<std::size_t> order(times.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<std::vector<std::size_t>> orders{order, std::vector<std::size_t>(order.rbegin(), order.rend())};
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    orders.push_back(order);
    for (int kept : {0, 2}) {
        for (const std::vector<std::size_t>& sequence : orders) {
            CompositionFrameReader reader(screen->video, "screen", kept);
            for (std::size_t i : sequence)
                EXPECT_EQ(counterAt(reader, times[i]), exported[i]) << "t=" << times[i] << " kept " << kept;
        }
    }
}

TEST_F(CompositionFrameReading, KeptFilesAreNeitherReopenedNorSoughtAgain) {
    test::writeCounterFile(folder / "a.mp4", 0, 30, 192, 48);
    test::writeCounterFile(folder / "b.mp4", 30, 30, 192, 48);
    CompositionTrack track;
    track.insert({folder / "a.mp4", 0, 1, 0, 1});
    track.insert({folder / "b.mp4", 1, 1, 0, 1});
    struct Case { int kept; int seeksAfterReturning; };
    for (const Case& c : {Case{0, 3}, Case{1, 2}}) {
        SCOPED_TRACE(c.kept);
        CompositionFrameReader reader(track, "screen", c.kept);
        EXPECT_EQ(counterAt(reader, 0.5), 15);
        EXPECT_EQ(counterAt(reader, 1.5), 45);
        EXPECT_EQ(counterAt(reader, 0.5), 15);  // back in the first file, at the same picture
        EXPECT_EQ(counterAt(reader, 0.6), 18);  // and reading on from there
        EXPECT_EQ(reader.seeks(), c.seeksAfterReturning);
    }
}

TEST_F(CompositionFrameReading, SeeksOnlyWhenReadingOnCannotReachTheTarget) {
    test::writeCounterFile(folder / "whole.mp4", 0, 150, 192, 48);  // 5 s, a key frame every second
    CompositionFrameReader reader(CompositionTrack::wholeFile(folder / "whole.mp4"), "screen");
    struct Step { double time; int counter; int seeks; };
    const Step steps[] = {
        {0.0, 0, 1},     // the first read opens and seeks
        {0.5, 15, 1},    // forwards within a second: read on
        {0.51, 15, 1},   // the same picture again costs nothing
        {0.2, 6, 2},     // backwards: an exact seek
        {3.0, 90, 3},    // far ahead: a seek
        {2.99, 89, 4},   // one frame back: a seek, and the exact picture
        {3.5, 105, 4},   // read on
        {4.999, 149, 5}, // more than a second ahead: a seek
        {9.0, 149, 5},   // past the end: the last picture holds
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        EXPECT_EQ(counterAt(reader, step.time), step.counter);
        EXPECT_EQ(reader.seeks(), step.seeks);
    }
    EXPECT_EQ(counterAt(reader, std::nan("")), std::nullopt);

    // A missing file gives nothing, is counted once and not opened again at every frame.
    CompositionTrack missing;
    missing.insert({folder / "missing.mp4", 0, 1, 0, 1});
    CompositionFrameReader broken(missing, "camera");
    EXPECT_EQ(counterAt(broken, 0.5), std::nullopt);
    EXPECT_EQ(counterAt(broken, 0.6), std::nullopt);
    EXPECT_EQ(broken.failedReads(), 1);
}

}  // namespace
}  // namespace brivel
