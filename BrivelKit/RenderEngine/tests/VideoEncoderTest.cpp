#include "Foundation/NumberFormat.h"
#include "RenderEngine/RenderError.h"
#include "RenderEngine/VideoEncoder.h"

#include "ExportTestMedia.h"
#include "TemporaryFolder.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

#include <QImage>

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

// A disk that refuses the bytes is told as a full disk, not as the encoder's failure.
TEST(VideoEncoderLive, AFullDiskIsToldAsSuch) {
    VideoEncoderSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.fps = 30;
    settings.preset = "ultrafast";
    QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::gray);
    try {
        auto encoder = VideoEncoderLive::open("/dev/full", settings);
        for (int i = 0; i < 300; ++i) encoder->encode(picture, double(i) / 30);
        encoder->finish();
        ADD_FAILURE() << "written";
    } catch (const RenderError& error) {
        EXPECT_EQ(FailureKinds::name(error.failure()), "diskFull") << error.what();
    }
}

}  // namespace
}  // namespace brivel
