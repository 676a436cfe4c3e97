// The FFmpeg chunk writers, checked by decoding what they wrote.

#include "Platform/MediaChunkWriter.h"
#include "Platform/SyntheticCameraDevice.h"
#include "MediaInspection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace brivel {
namespace {

using testing::decodeMedia;

// A fresh directory per test, made with mkdtemp so that concurrent runs get different names.
// Everything in it is removed when the object is destroyed.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brivel-platform-test.XXXXXX").string();
        // mkdtemp replaces the six X's inside pattern's own buffer and returns that buffer. root
        // copies the path before pattern goes out of scope.
        root = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() { std::filesystem::remove_all(root); }
    std::filesystem::path operator/(const std::string& name) const { return root / name; }

private:
    std::filesystem::path root;
};

// A 1 kHz tone block of `frames` frames starting at `t` seconds into the file.
MediaSample toneBlock(double t, int frames, int channels, double amplitude = 0.5) {
    auto block = std::make_shared<AudioBlock>();
    block->sampleRate = 48000;
    block->channels = channels;
    // The block's first frame index on the 48 kHz timeline keeps the sine's phase continuous
    // across blocks. For example, block i = 1 at t = 0.01 starts at frame 480, exactly where block
    // 0 ended.
    const auto start = static_cast<std::int64_t>(std::llround(t * 48000));
    for (int i = 0; i < frames; ++i) {
        const float v = static_cast<float>(amplitude * std::sin(2 * M_PI * 1000.0 * double(start + i) / 48000.0));
        // The samples are interleaved: the same value is pushed once per channel for each frame.
        for (int c = 0; c < channels; ++c) block->samples.push_back(v);
    }
    MediaSample sample;
    sample.presentationTime = static_cast<Nanoseconds>(std::llround(t * 1e9));
    // Multiplying before dividing keeps the integer duration exact: 480 frames * 1e9 / 48000 =
    // 10,000,000 ns, which is 10 ms.
    sample.duration = std::int64_t(frames) * nanosecondsPerSecond / 48000;
    sample.audio = block;
    return sample;
}

// The file gets 300 blocks of 480 frames at 10 ms steps, which is 3 s of audio. A sine of
// amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, measured from 0.1 s to 2.9 s, inside the
// tone.
TEST(MediaChunkWriterLive, WritesAnAacFileOfTheAppendedLength) {
    ScratchDir dir;
    const auto file = dir / "mic.m4a";
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        // A new factory and writer for each channel count. Each pass writes the same path again
        // and decodes it before the next pass.
        MediaChunkWriterFactoryLive factory;
        auto writer = factory.create(file, AudioChunkFormat{48000, channels, 128000});
        for (int i = 0; i < 300; ++i) ASSERT_TRUE(writer->append(toneBlock(i * 0.01, 480, channels)));
        // When finish fails, the writer's error message is printed with the failure, or an empty
        // string if it has none.
        ASSERT_TRUE(writer->finish()) << writer->error().value_or("");

        const auto media = decodeMedia(file);
        ASSERT_TRUE(media.opened);
        EXPECT_EQ(media.codec, "aac");
        EXPECT_EQ(media.sampleRate, 48000);
        EXPECT_EQ(media.channels, channels);
        EXPECT_NEAR(media.duration, 3.0, 0.03);
        EXPECT_NEAR(media.rms(0.1, 2.9), 0.5 / std::sqrt(2.0), 0.03);
    }
}

TEST(MediaChunkWriterLive, KeepsAudioOnTheCaptureClockAcrossLostSamples) {
    // 1 s of tone, nothing for 0.5 s, 1 s of tone: the file holds silence where samples were lost.
    ScratchDir dir;
    const auto file = dir / "gap.m4a";
    MediaChunkWriterFactoryLive factory;
    auto writer = factory.create(file, AudioChunkFormat{48000, 1, 128000});
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(writer->append(toneBlock(i * 0.01, 480, 1)));
    // The second run starts at 1.5 s, half a second after the first one ends at 1.0 s. So the file
    // must last 2.5 s, and the RMS window from 1.1 s to 1.4 s falls entirely inside the gap.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(writer->append(toneBlock(1.5 + i * 0.01, 480, 1)));
    ASSERT_TRUE(writer->finish());
    const auto media = decodeMedia(file);
    EXPECT_NEAR(media.duration, 2.5, 0.03);
    EXPECT_GT(media.rms(0.1, 0.9), 0.3);
    EXPECT_LT(media.rms(1.1, 1.4), 0.01);
    EXPECT_GT(media.rms(1.6, 2.4), 0.3);
}

TEST(MediaChunkWriterLive, ASoundDecodesAtTheSampleOfItsCaptureTime) {
    // Silence in 10 ms blocks, with a sine burst from `onset`; blocks from 0.5 s to
    // `resume` are lost. The decoded burst begins at its frame (the sine passes the
    // detector's 0.1 on its third sample): the encoder's 1024 priming samples are
    // skipped and lost blocks are made up with silence.
    struct Case {
        std::int64_t onset;
        double resume;
    };
    for (const Case& c : {Case{7000, 0.5}, Case{12345, 0.5}, Case{40000, 0.75}}) {
        SCOPED_TRACE(c.onset);
        ScratchDir dir;
        const auto file = dir / "onset.m4a";
        MediaChunkWriterFactoryLive factory;
        auto writer = factory.create(file, AudioChunkFormat{48000, 1, 128000});
        for (int b = 0; b < 100; ++b) {
            const std::int64_t first = b * 480;
            // Drops blocks that start at frame 24000 (0.5 s) or later but before the resume frame.
            // With resume 0.75 that is frames 24000 to 35999, so blocks 50 to 74 are lost. With
            // resume 0.5 the range is empty and nothing is lost.
            if (first >= 24000 && first < std::llround(c.resume * 48000)) continue;
            auto block = std::make_shared<AudioBlock>();
            block->sampleRate = 48000;
            block->channels = 1;
            for (std::int64_t n = first; n < first + 480; ++n) {
                // k counts samples from the onset, so the burst starts at phase zero and lasts
                // 2400 samples (50 ms). At k = 1 the value is 0.5 * sin(2π/48), about 0.065; at k
                // = 2 it is about 0.129, the first above 0.1.
                const std::int64_t k = n - c.onset;
                block->samples.push_back(k >= 0 && k < 2400 ? float(0.5 * std::sin(2 * M_PI * 1000.0 * double(k) / 48000)) : 0.0f);
            }
            MediaSample sample;
            // The time comes from the frame index: block 1 (first = 480) gets 10,000,000 ns.
            sample.presentationTime = first * nanosecondsPerSecond / 48000;
            sample.duration = std::chrono::milliseconds(10);
            sample.audio = block;
            ASSERT_TRUE(writer->append(sample));
        }
        ASSERT_TRUE(writer->finish());
        const auto media = decodeMedia(file);
        ASSERT_TRUE(media.firstTime);
        EXPECT_NEAR(*media.firstTime, 0.0, 1e-6);
        const auto loud = std::find_if(media.mono.begin(), media.mono.end(), [](float v) { return std::fabs(v) > 0.1f; });
        ASSERT_NE(loud, media.mono.end());
        // The first loud sample must sit at onset + 2 within one sample. Any priming left in the
        // output, or silence missing from a gap, would shift it by hundreds of samples.
        EXPECT_NEAR(double(loud - media.mono.begin()), double(c.onset + 2), 1.0);
    }
}

TEST(MediaChunkWriterLive, WritesH264WithAKeyFrameFirstAndEveryFrameKept) {
    ScratchDir dir;
    const auto file = dir / "camera.mp4";
    SyntheticCameraDevice camera;
    std::vector<MediaSample> frames;
    camera.start([&](MediaSample s) {
        // Only the first 45 frames are kept; later deliveries are ignored.
        if (frames.size() < 45) frames.push_back(std::move(s));
    });
    while (camera.deliveredFrames() < 46) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    camera.stop();

    MediaChunkWriterFactoryLive factory;
    auto writer = factory.create(file, VideoChunkFormat{1280, 720, 9216000, 30, 60});
    const Nanoseconds origin = *frames.front().presentationTime;
    // Times are made relative to the first frame, so the file starts at 0, as checked further
    // down.
    for (const MediaSample& f : frames) ASSERT_TRUE(writer->append(*f.shifted(origin)));
    ASSERT_TRUE(writer->finish());

    const auto media = decodeMedia(file);
    ASSERT_TRUE(media.opened);
    EXPECT_EQ(media.codec, "h264");
    EXPECT_EQ(media.profile, "High");
    EXPECT_EQ(media.width, 1280);
    EXPECT_EQ(media.height, 720);
    ASSERT_EQ(media.frames.size(), 45u);
    EXPECT_TRUE(media.frames.front().keyFrame);
    EXPECT_NEAR(*media.firstTime, 0.0, 1e-6);
    // The span runs from the first frame to the last plus one frame's duration at 30 fps: 44
    // intervals plus 1/30 s.
    const double span = secondsOf(*frames.back().presentationTime - origin) + 1.0 / 30;
    EXPECT_NEAR(media.duration, span, 0.02);
    // The numbers drawn into the pictures must read back as 0 to 44 in order, so no frame is
    // dropped, duplicated or reordered.
    for (std::size_t i = 0; i < media.frames.size(); ++i) EXPECT_EQ(media.frames[i].number, int(i));
}

TEST(MediaChunkWriterLive, ConsecutiveVideoFilesEachDecodeOnTheirOwnFromAKeyFrame) {
    // As a track rotates its chunks: the next file is made before the last one
    // finishes and carries on with its encoder, from a key frame. A file of
    // another size or speed opens an encoder of its own.
    ScratchDir dir;
    // The pictures come five times faster than the chunks' 30 a second, and are timed as a
    // 30 fps camera times them: five seconds of frames without waiting five seconds.
    SyntheticCameraDevice camera(SyntheticCameraDevice::Options{.framesPerSecond = 150});
    std::vector<MediaSample> frames;
    std::mutex lock;
    camera.start([&](MediaSample s) {
        std::lock_guard guard(lock);
        // Collection stops at 150 frames, which makes five 30-frame files. The wait below asks for
        // one delivery more.
        if (frames.size() >= 150) return;
        constexpr Nanoseconds period = nanosecondsPerSecond / 30;
        // Every frame after the first is retimed to the first frame's time plus n periods of
        // 33,333,333 ns. Frame 30 lands 999,999,990 ns after frame 0, whatever the camera's real
        // pace was.
        if (!frames.empty()) s.presentationTime = *frames.front().presentationTime + period * std::int64_t(frames.size());
        s.duration = period;
        frames.push_back(std::move(s));
    });
    while (camera.deliveredFrames() < 151) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    camera.stop();

    MediaChunkWriterFactoryLive factory;
    const VideoChunkFormat format{1280, 720, 9216000, 30, 60};
    // Writes 30 frames starting at `from`, shifted so that each file's first frame is at time 0.
    const auto write = [&](MediaChunkWriter& writer, int from) {
        const Nanoseconds origin = *frames[std::size_t(from)].presentationTime;
        for (int i = from; i < from + 30; ++i) ASSERT_TRUE(writer.append(*frames[std::size_t(i)].shifted(origin)));
    };
    auto a = factory.create(dir / "a.mp4", format);
    write(*a, 0);
    // b is created while a is still open, so the factory can carry a's encoder over to b. b gets
    // its frames only after a has finished.
    auto b = factory.create(dir / "b.mp4", format);
    ASSERT_TRUE(a->finish());
    write(*b, 30);
    auto c = factory.create(dir / "c.mp4", format);
    ASSERT_TRUE(b->finish());
    write(*c, 60);
    ASSERT_TRUE(c->finish());
    // A different size and bitrate, so this file must open an encoder of its own.
    auto d = factory.create(dir / "d.mp4", VideoChunkFormat{640, 360, 2000000, 30, 60});
    write(*d, 90);
    ASSERT_TRUE(d->finish());
    // A file a step faster (a busy machine) on few threads: an encoder of its
    // own, with less work per frame.
    VideoChunkFormat faster = format;
    faster.speedStep = VideoChunkFormat::maxSpeedStep;
    faster.threads = 2;
    auto e = factory.create(dir / "e.mp4", faster);
    write(*e, 120);
    ASSERT_TRUE(e->finish());
    // Three encoders in all: one shared by a, b and c, and one each for d and e.
    EXPECT_EQ(factory.encodersOpened(), 3) << "a, b and c on one encoder, d and e on their own";

    const struct {
        const char* file;
        int from;
        int width;
        const char* settings;  // as x264 describes itself in the stream
    } cases[] = {{"a.mp4", 0, 1280, "bitrate=9216 "},
                 {"b.mp4", 30, 1280, "bitrate=9216 "},
                 {"c.mp4", 60, 1280, "bitrate=9216 "},
                 {"a.mp4", 0, 1280, "subme=2 "},
                 {"d.mp4", 90, 640, "bitrate=2000 "},
                 {"e.mp4", 120, 1280, "subme=0 "},
                 {"e.mp4", 120, 1280, " threads=2 "}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        const auto media = decodeMedia(dir / k.file);
        ASSERT_TRUE(media.opened);
        EXPECT_EQ(media.width, k.width);
        std::ifstream in(dir / k.file, std::ios::binary);
        // The whole file is read as raw bytes so the encoder's settings text can be searched for.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(bytes.find(k.settings), std::string::npos);
        // find and rfind agree only when the text occurs exactly once in the file.
        EXPECT_EQ(bytes.find(k.settings), bytes.rfind(k.settings)) << "described once, at the start";
        ASSERT_EQ(media.frames.size(), 30u);
        EXPECT_TRUE(media.frames.front().keyFrame);
        EXPECT_NEAR(*media.firstTime, 0.0, 1e-6);
        // The span covers the 29 intervals between a file's first and last frame; the final
        // frame's 1/30 s is added below.
        const Nanoseconds span = *frames[std::size_t(k.from + 29)].presentationTime - *frames[std::size_t(k.from)].presentationTime;
        EXPECT_NEAR(media.duration, secondsOf(span) + 1.0 / 30, 0.02);
        if (k.width != 1280) continue;  // the frame numbers are drawn for the camera's own size
        for (std::size_t i = 0; i < media.frames.size(); ++i)
            EXPECT_EQ(media.frames[i].number, SyntheticCameraDevice::readFrameNumber(*frames[k.from + i].video)) << i;
    }
}

TEST(MediaChunkWriterLive, RefusesTimeThatDoesNotAdvanceAndCancelRemovesTheFile) {
    ScratchDir dir;
    const auto file = dir / "camera.mp4";
    SyntheticCameraDevice camera;
    MediaSample frame;
    camera.start([&](MediaSample s) {
        if (!frame.video) frame = std::move(s);
    });
    while (camera.deliveredFrames() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    camera.stop();

    MediaChunkWriterFactoryLive factory;
    auto writer = factory.create(file, VideoChunkFormat{});
    // The first append at time 0 succeeds. The identical second one does not move time forward, so
    // it is refused and an error is recorded.
    frame.presentationTime = Nanoseconds(0);
    EXPECT_TRUE(writer->append(frame));
    EXPECT_FALSE(writer->append(frame));
    EXPECT_TRUE(writer->error().has_value());
    // The file already exists after a failed append; only cancel removes it.
    EXPECT_TRUE(std::filesystem::exists(file));
    writer->cancel();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(MediaChunkWriterLive, FailsToCreateWhereNoFileCanBeMade) {
    MediaChunkWriterFactoryLive factory;
    try {
        // The parent directory does not exist, so create must throw. FAIL is reached only if it
        // returns instead.
        factory.create("/nonexistent-folder/mic.m4a", AudioChunkFormat{});
        FAIL() << "created";
    } catch (const MediaChunkWriterError& e) {
        EXPECT_EQ(e.stage, MediaChunkWriterError::Stage::creation);
    }
}

}  // namespace
}  // namespace brivel
