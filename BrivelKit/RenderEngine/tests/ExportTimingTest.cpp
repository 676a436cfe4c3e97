// An exported video lasts exactly its frames: every picture, the last one included,
// is shown for one frame period, whether the screen was copied or re-rendered.
#include "RenderEngine/Exporter.h"
#include "Foundation/FileLog.h"

#include "ExportTestMedia.h"
#include "TemporaryFolder.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Twelve 5 s screen chunks at 30 fps make 60 s, 1800 frames; the same recording is exported once
// by copying and once by rendering.
TEST(ExportTiming, SixtySecondsAtThirtyFramesLastSixtySecondsCopiedOrRendered) {
    FileLog::setEnabled(false);
    test::ensureGuiApplication();
    test::TemporaryFolder folder;
    const auto package = folder / "take.brivelproj";
    constexpr int chunkSeconds = 5, chunks = 12, fps = 30;
    ProjectManifest manifest;
    manifest.durationSeconds = chunkSeconds * chunks;
    manifest.width = 192;
    manifest.height = 108;
    manifest.fps = fps;
    manifest.screenFile = "screen.mp4";
    MediaTrackDescriptor screen{MediaTrackRole::screen, {}};
    for (int i = 0; i < chunks; ++i) {
        const std::string name = "media/screen-" + std::to_string(i) + ".mp4";
        // Chunk i starts its frame counter at i x 150, so the numbers run on across chunks from 0
        // to 1799.
        test::writeCounterFile(package / name, i * chunkSeconds * fps, chunkSeconds * fps, 192, 108, fps);
        screen.chunks.push_back({name, i, double(i * chunkSeconds), double((i + 1) * chunkSeconds),
                                 double(chunkSeconds), MediaChunkState::sealed});
    }
    // One 60 s microphone tone covers the whole recording.
    test::writeTone(package / "media/mic-0.m4a", 1000, manifest.durationSeconds);
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
        screen, {MediaTrackRole::microphone, {{"media/mic-0.m4a", 0, 0, 60, 60, MediaChunkState::sealed}}}};

    struct Case {
        const char* name;
        bool rendered;
    };
    // The two runs differ only in video padding, which is what forces rendering.
    for (const Case c : {Case{"copied", false}, Case{"rendered", true}}) {
        SCOPED_TRACE(c.name);
        EditState state = EditState::initial(60, "2026-12-12T00:00:00Z", std::nullopt, std::nullopt, std::nullopt);
        // The cursor layer is turned off so that, without padding, nothing stops the screen
        // packets from being copied.
        state.cursorLayer = CursorLayer{};
        state.cursorLayer->enabled = false;
        if (c.rendered) state.videoPadding = 2;
        // Asserts that each run really takes the path its name says before its timing is checked.
        ASSERT_EQ(Exporter::canPassThroughVideo(state, manifest, false, CursorTimeline{}, 0), !c.rendered);
        const auto output = folder / (std::string(c.name) + ".mp4");
        Exporter().exportVideo({package, state, manifest, output}, {}, {});
        const Json probe =
            test::probe(output, "-select_streams v:0 -count_packets -show_entries "
                                "stream=duration,nb_frames,nb_read_packets,avg_frame_rate,r_frame_rate");
        ASSERT_EQ(probe["streams"].size(), 1u);
        const Json& stream = probe["streams"][0];
        // 1800 packets at 30/1 and a duration of exactly 60.000000 show the last frame is held for
        // one full period and no longer.
        EXPECT_EQ(stream["nb_read_packets"], "1800");
        EXPECT_EQ(stream["duration"], "60.000000");
        EXPECT_EQ(stream["avg_frame_rate"], "30/1");
        EXPECT_EQ(stream["r_frame_rate"], "30/1");
    }
}

// A still screen is recorded as a few pictures, each held for seconds. Re-rendered, it
// becomes a run of identical frames that the encoder reorders up to the very end, so the
// picture shown last is not the last one stored; joined with the sound, it still lasts
// its frame.
TEST(ExportTiming, StillScreenRenderedWithSoundLastsItsLength) {
    FileLog::setEnabled(false);
    test::ensureGuiApplication();
    test::TemporaryFolder folder;
    const auto package = folder / "take.brivelproj";
    constexpr int seconds = 4, fps = 30;
    ProjectManifest manifest;
    manifest.durationSeconds = seconds;
    manifest.width = 192;
    manifest.height = 108;
    manifest.fps = fps;
    manifest.screenFile = "screen.mp4";
    {
        VideoEncoderSettings settings;
        settings.width = manifest.width;
        settings.height = manifest.height;
        settings.fps = fps;
        settings.bitrate = 2'000'000;
        std::filesystem::create_directories(package / "media");
        // Only two pictures are encoded, far fewer than the 120 frames the export must produce, so
        // the renderer has to repeat them.
        auto encoder = VideoEncoderLive::open(package / "media/screen-0.mp4", settings);
        QImage still(manifest.width, manifest.height, QImage::Format_ARGB32_Premultiplied);
        still.fill(QColor(128, 128, 128));
        encoder->encode(still, 0);
        encoder->encode(still, 2);
        encoder->finish();
    }
    test::writeTone(package / "media/mic-0.m4a", 1000, seconds);
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
        {MediaTrackRole::screen, {{"media/screen-0.mp4", 0, 0, seconds, seconds, MediaChunkState::sealed}}},
        {MediaTrackRole::microphone, {{"media/mic-0.m4a", 0, 0, seconds, seconds, MediaChunkState::sealed}}}};

    EditState state = EditState::initial(seconds, "2026-12-12T00:00:00Z", std::nullopt, std::nullopt, std::nullopt);
    state.cursorLayer = CursorLayer{};
    state.cursorLayer->enabled = false;
    // Padding forces rendering, as the assertion below confirms.
    state.videoPadding = 2;
    ASSERT_FALSE(Exporter::canPassThroughVideo(state, manifest, false, CursorTimeline{}, 0));
    const auto output = folder / "rendered.mp4";
    Exporter().exportVideo({package, state, manifest, output}, {}, {});
    const Json probe = test::probe(output, "-select_streams v:0 -count_packets -show_entries stream=duration,nb_read_packets");
    ASSERT_EQ(probe["streams"].size(), 1u);
    // 4 s at 30 fps gives 120 packets and a duration of exactly 4.000000.
    EXPECT_EQ(probe["streams"][0]["nb_read_packets"], std::to_string(seconds * fps));
    EXPECT_EQ(probe["streams"][0]["duration"], std::to_string(seconds) + ".000000");
}

}  // namespace
}  // namespace brivel
