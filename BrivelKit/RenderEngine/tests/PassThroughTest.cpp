#include "Foundation/NumberFormat.h"
#include "RenderEngine/Exporter.h"
#include "RenderEngine/MediaAssetBuilderLive.h"
#include "RenderEngine/MediaFileJoiner.h"
#include "RenderEngine/RenderError.h"

#include "ExportTestMedia.h"
#include "TemporaryFolder.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

// A real take's first screen chunk starts a few milliseconds before the session (the
// screen is live before the last track is). An untouched export of such a take must
// still copy the recorded packets instead of encoding them again.
class PassThroughTest : public ::testing::Test {
protected:
    // Two 2 s chunks of numbered 320x240 frames, each closed by one more picture at its
    // end (as the recorder seals a chunk); the first begins `lead` seconds before the
    // session.
    void makePackage(double lead) {
        package = folder / "take.brivelproj";
        test::writeCounterFile(package / "screen.mp4", 0, 61, 320, 240);
        test::writeCounterFile(package / "screen-chunk-0001.mp4", 60, 61, 320, 240);
        manifest.durationSeconds = 4 - lead;
        manifest.width = 320;
        manifest.height = 240;
        manifest.fps = 30;
        manifest.screenFile = "screen.mp4";
        manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
            {MediaTrackRole::screen,
             {{"screen.mp4", 0, -lead, 2 - lead, 2, MediaChunkState::sealed},
              {"screen-chunk-0001.mp4", 1, 2 - lead, 4 - lead, 2, MediaChunkState::sealed}}}};
        state = EditState::initial(manifest.durationSeconds, "2026-12-12T00:00:00Z", std::nullopt, std::nullopt,
                                   std::nullopt);
    }
    static std::vector<std::string> hashes(const std::filesystem::path& file) {
        const Json packets = test::probe(file, "-select_streams v:0 -show_data_hash sha256 -show_entries packet=data_hash");
        std::vector<std::string> list;
        for (const Json& p : packets["packets"]) list.push_back(p["data_hash"].get<std::string>());
        return list;
    }
    // The chunks' packets without their closing pictures, which fall on the next chunk's
    // first picture and on the end of the take.
    std::vector<std::string> sourceHashes() const {
        std::vector<std::string> all = hashes(package / "screen.mp4");
        const std::vector<std::string> second = hashes(package / "screen-chunk-0001.mp4");
        all.pop_back();
        all.insert(all.end(), second.begin(), second.end() - 1);
        return all;
    }

    test::TemporaryFolder folder;
    std::filesystem::path package;
    ProjectManifest manifest;
    EditState state;
};

TEST_F(PassThroughTest, FirstChunkStartingInsideItsFirstPictureIsCopied) {
    makePackage(0.004);
    const auto output = folder / "copy.mp4";
    Exporter().exportVideo({package, state, manifest, output}, {}, {});

    EXPECT_EQ(hashes(output), sourceHashes());
    const Json times = test::probe(output, "-select_streams v:0 -show_entries packet=pts_time");
    ASSERT_EQ(times["packets"].size(), 120u);
    EXPECT_DOUBLE_EQ(*NumberFormat::parse(times["packets"][0]["pts_time"].get<std::string>()), 0.0);
    // Every later picture keeps its place on the session timeline.
    EXPECT_NEAR(*NumberFormat::parse(times["packets"][1]["pts_time"].get<std::string>()), 1.0 / 30 - 0.004, 1e-3);
    EXPECT_NEAR(*NumberFormat::parse(times["packets"][60]["pts_time"].get<std::string>()), 2 - 0.004, 1e-3);
    const std::vector<int> counters = test::countersOf(output);
    ASSERT_EQ(counters.size(), 120u);
    for (int i = 0; i < 120; ++i) ASSERT_EQ(counters[i], i) << "picture " << i;
    // The last picture lasts to the end of the take, not past it.
    const Json streams = test::probe(output, "-select_streams v:0 -show_entries stream=duration");
    EXPECT_NEAR(*NumberFormat::parse(streams["streams"][0]["duration"].get<std::string>()), 4 - 0.004, 1e-3);
}

TEST_F(PassThroughTest, FirstChunkThatLostMoreThanOnePictureIsRendered) {
    makePackage(0.1);
    // The copy itself refuses (and leaves no file) ...
    const std::optional<MediaComposition> screen =
        MediaAssetBuilderLive::build(package, manifest, MediaTrackRole::screen, manifest.screenFile);
    ASSERT_TRUE(screen);
    const auto refused = folder / "refused.mp4";
    EXPECT_THROW(MediaFileJoiner::copyVideo(screen->video, refused), RenderError);
    EXPECT_FALSE(std::filesystem::exists(refused));

    // ... so the export draws the pictures of the session timeline instead.
    const auto output = folder / "render.mp4";
    Exporter().exportVideo({package, state, manifest, output}, {}, {});
    EXPECT_NE(hashes(output), sourceHashes());
    const std::vector<int> counters = test::countersOf(output);
    ASSERT_FALSE(counters.empty());
    EXPECT_EQ(counters.front(), 3);  // 0.1 s into the first chunk
    EXPECT_NEAR(static_cast<double>(counters.size()), manifest.durationSeconds * 30, 1.0);
}

}  // namespace
}  // namespace brivel
