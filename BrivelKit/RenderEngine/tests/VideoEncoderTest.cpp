#include "Foundation/NumberFormat.h"
#include "RenderEngine/VideoEncoder.h"

#include "ExportTestMedia.h"
#include "TemporaryFolder.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

// A rendered video lasts its frame count over its rate: the last picture is shown for a
// whole frame like every other, so the sound joined to it is not cut short.
TEST(VideoEncoderLive, EveryPictureLastsOneFrameTheLastIncluded) {
    test::TemporaryFolder folder;
    const struct {
        int fps;
        int frames;
    } cases[] = {{30, 30}, {30, 120}, {60, 45}, {24, 7}};
    for (const auto& c : cases) {
        const auto file = folder / ("v" + std::to_string(c.fps) + "-" + std::to_string(c.frames) + ".mp4");
        test::writeCounterFile(file, 0, c.frames, 64, 48, c.fps);
        const Json video = test::probeVideo(file);
        ASSERT_TRUE(video.contains("streams")) << file;
        const Json streams = test::probe(file, "-select_streams v:0 -show_entries stream=duration");
        EXPECT_NEAR(*NumberFormat::parse(streams["streams"][0]["duration"].get<std::string>()), double(c.frames) / c.fps, 1e-3)
            << c.frames << " frames at " << c.fps << " fps";
        EXPECT_EQ(video["streams"][0]["nb_frames"], std::to_string(c.frames));
    }
}

}  // namespace
}  // namespace brivel
