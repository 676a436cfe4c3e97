// Whole renders of projects made from chunked H.264 files, read back frame by frame.
#include "Foundation/NumberFormat.h"
#include "RenderEngine/MediaAssetBuilderLive.h"
#include "RenderEngine/RenderError.h"
#include "RenderEngine/RenderLoopLive.h"
#include "RenderEngine/VideoFileDecoder.h"
#include "Foundation/FileLog.h"
#include "TemporaryFolder.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <thread>
#include <utility>

namespace brivel {
namespace {

using test::TemporaryFolder;

// Shared by the chunk files, the manifest and the checks on decoded output; the blur test samples
// rows counted up from height.
constexpr int width = 320, height = 240;

// A take of 3.2 s at 30 fps in three chunks: [0, 1), [1, 2) and, after a 0.2 s hole, [2.2, 3.2).
// Every picture shows round(session time x 30).
class RenderLoop : public ::testing::Test {
protected:
    // The three files carry counters 0..29, 30..59 and 66..95; the third starts at 66 because its
    // first picture sits at session 2.2 s and 2.2 x 30 is 66, so counters 60..65 are never
    // recorded.
    void SetUp() override {
        FileLog::setEnabled(false);
        test::writeCounterFile(folder / "media/screen-0.mp4", 0, 30, width, height);
        test::writeCounterFile(folder / "media/screen-1.mp4", 30, 30, width, height);
        test::writeCounterFile(folder / "media/screen-2.mp4", 66, 30, width, height);
        manifest.screenFile = "screen.mp4";
        manifest.width = width;
        manifest.height = height;
        manifest.fps = 30;
        manifest.durationSeconds = 3.2;
        // Each chunk gives its file, its sequence, its session start and end, and its own length;
        // the third begins at 2.2 rather than 2.0, which leaves the 0.2 s hole in session time.
        manifest.mediaTracks = std::vector<MediaTrackDescriptor>{{MediaTrackRole::screen,
                                                                  {{"media/screen-0.mp4", 0, 0, 1, 1, MediaChunkState::sealed},
                                                                   {"media/screen-1.mp4", 1, 1, 2, 1, MediaChunkState::sealed},
                                                                   {"media/screen-2.mp4", 2, 2.2, 3.2, 1, MediaChunkState::sealed}}}};
    }

    // Builds a complete request from an edit: the plan from edit and manifest, the background
    // resolved against the project folder, and the screen asset from the chunk list. The build
    // result is dereferenced without a check, so the chunk files must be readable when this is
    // called.
    RenderLoopLive::Request request(const EditState& state) const {
        RenderLoopLive::Request r;
        r.plan = RenderPlan::make(state, manifest);
        r.state = state;
        r.background = BackgroundSpec::parse(state.background, folder.path());
        r.screen = *MediaAssetBuilderLive::build(folder.path(), manifest, MediaTrackRole::screen, manifest.screenFile);
        r.output = folder / "out/video.mp4";
        // The render writes to out/video.mp4, so its folder is created first.
        std::filesystem::create_directories(r.output.parent_path());
        return r;
    }

    // The picture that shows at a source time: the recorded one, the held one over the hole.
    static int expectedCounter(double source) {
        // Times in the hole show counter 59, the last picture of the second chunk; the bounds are
        // pulled in by 1e-9 so a time that should be exactly 2.2 but computes a hair below it
        // counts as after the hole.
        if (source >= 2.0 - 1e-9 && source < 2.2 - 1e-9) return 59;
        // The 1e-6 keeps 1.5 x 30 from flooring to 44 when it computes as 44.9999...; for example
        // 2.5 gives 75, and 3.2 gives 96, which is clamped to 95.
        return std::min(static_cast<int>(std::floor(source * 30 + 1e-6)), 95);  // the last picture holds
    }

    TemporaryFolder folder;
    ProjectManifest manifest;
};

TEST_F(RenderLoop, EveryOutputFrameShowsTheSourceFrameOfItsTime) {
    // Across a chunk boundary at speed 1, a cut, a hold at speed 2, and a slow piece at the end.
    EditState state;
    // a lasts 1 s at speed 1 and crosses the 1 s chunk boundary; b covers 1 s at speed 2, so 0.5 s
    // of output, and runs through the 2.0 to 2.2 hole; c covers 0.2 s at speed 0.5, so 0.4 s.
    state.segments = {EditSegment("a", 0.5, 1.5, 1, false), EditSegment("b", 1.9, 2.9, 2, false),
                      EditSegment("c", 3.0, 3.2, 0.5, false)};
    const RenderLoopLive::Request r = request(state);
    const std::size_t n = r.plan.frames.size();  // 1 s + 0.5 s + 0.4 s at 30 fps, rounded up
    // 1.9 s at 30 fps is exactly 57 frames; rounding up may add one more.
    ASSERT_GE(n, 57u);

    std::vector<double> progress;
    // The cancel check always answers false, so the render runs to the end.
    RenderLoopLive::render(r, [&](double p) { progress.push_back(p); }, [] { return false; });

    const Json probe = test::probeVideo(r.output);
    ASSERT_TRUE(probe.is_object()) << "ffprobe gave no answer";
    const Json& stream = probe["streams"][0];
    EXPECT_EQ(stream["codec_name"], "h264");
    EXPECT_EQ(stream["profile"], "High");
    EXPECT_EQ(stream["pix_fmt"], "yuv420p");
    EXPECT_EQ(stream["width"], width);
    EXPECT_EQ(stream["height"], height);
    // ffprobe reports the frame count as a string, so n is converted before comparing.
    EXPECT_EQ(stream["nb_frames"], std::to_string(n));
    EXPECT_EQ(stream["time_base"], "1/600");

    const std::vector<int> counters = test::countersOf(r.output);
    ASSERT_EQ(counters.size(), n);
    for (std::size_t i = 0; i < counters.size(); ++i)
        EXPECT_EQ(counters[i], expectedCounter(r.plan.frames[i].sourceTime)) << "output frame " << i;

    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_EQ(progress.size(), n);  // n / 33 is 1: a report after every frame
}

TEST_F(RenderLoop, SegmentsInAnyOrderOfTheRecordingShowTheirOwnPictures) {
    // Each segment shows its own span, wherever it lies in the recording relative to the
    // one before: later, earlier, overlapping or the very same span again.
    struct Case {
        const char* name;
        std::vector<EditSegment> segments;
    };
    const Case cases[] = {
        {"ascending", {EditSegment("a", 0.2, 0.8, 1, false), EditSegment("b", 1.2, 1.8, 1, false),
                       EditSegment("c", 2.4, 3.0, 1, false)}},
        {"descending", {EditSegment("a", 2.4, 3.0, 1, false), EditSegment("b", 1.2, 1.8, 2, false),
                        EditSegment("c", 0.2, 0.8, 1, false)}},
        {"interleaved", {EditSegment("a", 1.5, 2.1, 1, false), EditSegment("b", 0.3, 0.9, 1, false),
                         EditSegment("c", 2.5, 3.1, 0.5, false), EditSegment("d", 1.0, 1.4, 1, false)}},
        {"repeated", {EditSegment("a", 0.5, 1.2, 1, false), EditSegment("b", 0.5, 1.2, 1, false),
                      EditSegment("c", 0.8, 1.5, 1, false), EditSegment("d", 0.9, 1.0, 1, false)}},
        {"a part placed back in the middle", {EditSegment("a", 0.0, 1.0, 1, false), EditSegment("b", 2.3, 3.2, 1, false),
                                              EditSegment("c", 1.0, 2.0, 1, false)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditState state;
        state.segments = c.segments;
        const RenderLoopLive::Request r = request(state);
        RenderLoopLive::render(r, [](double) {}, [] { return false; });
        const std::vector<int> counters = test::countersOf(r.output);
        // The file must hold exactly one picture per planned frame, even when spans repeat or run
        // backwards.
        ASSERT_EQ(counters.size(), r.plan.frames.size());
        for (std::size_t i = 0; i < counters.size(); ++i) {
            // A frame on the end of the edit shows the segment's last picture, before its end.
            const FrameSpec& frame = r.plan.frames[i];
            // A frame exactly on a segment's end is moved just inside it; an end of 0.8 gives
            // 0.799999, and floor(23.99997 + 1e-6) is 23, not 24.
            const double shown = std::min(frame.sourceTime, c.segments[frame.segment].end - 1e-6);
            EXPECT_EQ(counters[i], expectedCounter(shown)) << "output frame " << i << " at source " << frame.sourceTime;
        }
    }
}

TEST_F(RenderLoop, BitrateFollowsThePlanTier) {
    EditState state;
    // One segment over the whole 3.2 s take at speed 1 gives 96 frames.
    state.segments = {EditSegment("a", 0, 3.2, 1, false)};
    const RenderLoopLive::Request r = request(state);
    // Empty progress and cancel functions are passed; the render must accept them.
    RenderLoopLive::render(r, {}, {});
    const Json probe = test::probeVideo(r.output);
    const double bitrate = *NumberFormat::parse(probe["streams"][0]["bit_rate"].get<std::string>());
    // The measured stream bitrate must be within 10 % of the plan's tier.
    EXPECT_NEAR(bitrate, r.plan.videoBitrate, 0.1 * r.plan.videoBitrate);
    EXPECT_EQ(probe["streams"][0]["nb_frames"], "96");
}

TEST_F(RenderLoop, ComposedProjectWithCameraCursorAndBackground) {
    // Counters from 1000 keep camera pictures apart from screen counters; the camera runs 96
    // frames at 160 x 120 over the whole take.
    test::writeCounterFile(folder / "media/camera-0.mp4", 1000, 96, 160, 120);
    manifest.mediaTracks->push_back(
        {MediaTrackRole::camera, {{"media/camera-0.mp4", 0, 0, 3.2, 3.2, MediaChunkState::sealed}}});
    EditState state;
    state.segments = {EditSegment("a", 0, 1, 1, false)};
    state.videoPadding = 20;
    state.videoBorderRadius = 24;
    state.background.type = BackgroundType::solid;
    state.background.color = "#0000ff";
    CameraLayer camera;
    camera.shape = CameraShape::circle;
    camera.x = 85;
    camera.y = 80;
    camera.size = 30;
    state.cameraLayer = camera;
    RenderLoopLive::Request r = request(state);
    r.camera = MediaAssetBuilderLive::build(folder.path(), manifest, MediaTrackRole::camera, std::nullopt);
    // Two move events holding the cursor at the centre of the picture, at 0 s and 1 s.
    r.cursorTimeline = CursorTimeline({{0, 0.5, 0.5, CursorEventType::move}, {1, 0.5, 0.5, CursorEventType::move}});
    RenderLoopLive::render(r, {}, {});

    auto decoder = VideoFileDecoder::open(r.output);
    ASSERT_TRUE(decoder);
    int frames = 0;
    // Only the first second of the take is used, so 30 frames are expected.
    while (auto picture = decoder->next()) {
        ++frames;
        const AVFrame& f = *picture->frame;
        // Top-left padding is the blue canvas: low luma, high blue chroma.
        EXPECT_LT(f.data[0][4 * f.linesize[0] + 4], 60);
        // Chroma planes are half size in yuv420p, so chroma sample (2, 2) covers luma pixel (4, 4)
        // checked above.
        EXPECT_GT(f.data[1][2 * f.linesize[1] + 2], 200);
    }
    EXPECT_EQ(frames, 30);
}

// A blurred background exports the screen's own picture, blurred, around the framed video:
// not the dark grey, and smoother the stronger the blur.
TEST_F(RenderLoop, BlurredBackgroundShowsTheScreenPictureBlurred) {
    EditState state;
    state.segments = {EditSegment("a", 0, 0.3, 1, false)};
    state.videoPadding = 60;  // inset 36 pixels on every side
    state.background.type = BackgroundType::blur;
    struct Padding {
        double luma = 0;       // mean over the bottom padding
        double roughness = 0;  // mean difference between neighbouring pixels there
    };
    // Renders the edit with one blur amount and measures the first decoded frame. If the file
    // cannot be decoded, zeros come back and the luma checks below fail.
    const auto exported = [&](double amount) {
        state.background.blurAmount = amount;
        const RenderLoopLive::Request r = request(state);
        RenderLoopLive::render(r, {}, {});
        auto decoder = VideoFileDecoder::open(r.output);
        Padding padding;
        if (!decoder) return padding;
        const auto picture = decoder->next();
        if (!picture) return padding;
        const AVFrame& f = *picture->frame;
        int count = 0;
        // Rows 210 to 233 lie inside the bottom inset of 36 pixels, which starts at row 204;
        // columns 8 to 311 avoid the side edges, and row[x + 1] stays within the 320 pixel row.
        for (int y = height - 30; y < height - 6; ++y) {
            const std::uint8_t* row = f.data[0] + y * f.linesize[0];
            for (int x = 8; x < width - 8; ++x, ++count) {
                padding.luma += row[x];
                padding.roughness += std::abs(int(row[x + 1]) - int(row[x]));
            }
        }
        padding.luma /= count;
        padding.roughness /= count;
        return padding;
    };
    // Amounts 5 and 50 are compared, so a stronger blur must give a smoother band.
    const Padding soft = exported(5), strong = exported(50);
    // The noise of the screen picture averages to a middle grey; #141418 is luma 30 or so.
    EXPECT_GT(soft.luma, 80);
    EXPECT_GT(strong.luma, 80);
    EXPECT_LT(strong.roughness, 1.5);
    EXPECT_LT(strong.roughness, soft.roughness);
}

TEST_F(RenderLoop, UnreadableScreenMediaFailsInsteadOfExportingAnEmptyCanvas) {
    // Each chunk file is overwritten with a few bytes of text that no decoder can read.
    for (int i = 0; i < 3; ++i)
        std::ofstream(folder / ("media/screen-" + std::to_string(i) + ".mp4"), std::ios::trunc) << "broken";
    EditState state;
    state.segments = {EditSegment("a", 0, 1, 1, false)};
    RenderLoopLive::Request r = request(state);
    // The chunks were probed before they broke: the composition names them, decoding fails.
    r.screen.video = CompositionTrack();
    ASSERT_TRUE(r.screen.video.insert({folder / "media/screen-0.mp4", 0, 1, 0, 1}));
    try {
        RenderLoopLive::render(r, {}, {});
        FAIL() << "the render succeeded";
    } catch (const RenderError& e) {
        EXPECT_EQ(e.message(), "screen video could not be read");
        EXPECT_EQ(e.failure(), FailureKind::mediaDamaged) << "the user is told the recording cannot be read";
    }
    // A failed render must not leave a partial output file.
    EXPECT_FALSE(std::filesystem::exists(r.output));
}

TEST_F(RenderLoop, CancellingLeavesNoFile) {
    EditState state;
    state.segments = {EditSegment("a", 0, 3, 1, false)};
    const RenderLoopLive::Request r = request(state);
    int asked = 0;
    // The cancel check returns true from its eleventh call on; the render must throw
    // RenderCancelled and remove what it wrote.
    EXPECT_THROW(RenderLoopLive::render(r, {}, [&] { return ++asked > 10; }), RenderCancelled);
    EXPECT_FALSE(std::filesystem::exists(r.output));
}

TEST_F(RenderLoop, PlanWithoutFramesFinishesTheWriterAtOnce) {
    // An edit with no segments gives a plan with no frames.
    const RenderLoopLive::Request r = request(EditState{});
    ASSERT_TRUE(r.plan.frames.empty());
    std::vector<double> progress;
    try {
        // Whether this throws or returns depends on the writer's outcome for an empty file; either
        // is accepted as long as nothing crashes.
        RenderLoopLive::render(r, [&](double p) { progress.push_back(p); }, {});
    } catch (const RenderError& e) {
        // What the writer reports for an empty file is the outcome; it must be a writer failure, not a crash.
        EXPECT_FALSE(e.message().empty());
    }
    // With no frames there is nothing to report, so the progress callback is never called.
    EXPECT_TRUE(progress.empty());
}

TEST(RenderLoopSchedule, ProgressReportsAndProfileLine) {
    std::vector<std::int64_t> reported;
    for (std::int64_t i = 0; i < 300; ++i)
        if (RenderLoopLive::reportsProgress(i, 300)) reported.push_back(i);
    ASSERT_EQ(reported.size(), 35u);
    EXPECT_EQ(reported[1], 9);
    EXPECT_EQ(reported[33], 297);
    EXPECT_EQ(reported[34], 299);
    // With 20 frames, 20 / 33 is 0, and every frame reports.
    for (std::int64_t i = 0; i < 20; ++i) EXPECT_TRUE(RenderLoopLive::reportsProgress(i, 20));
    // Times keep at least one decimal, so 0 is printed as 0.0, while 1.25 and 7.75 keep two.
    EXPECT_EQ(RenderLoopLive::profileLine(300, 1.25, 0, 3.5, 7.75),
              "BRIVEL_EXPORT_PROFILE frames=300 read=1.25 mask=0.0 compose=3.5 append=7.75\n");
}

// Encoders that misbehave behind the writer's queue.
class StuckEncoder : public VideoEncoder {
public:
    // The release flag is shared so the test can free the encoder after the writer has taken
    // ownership of it.
    explicit StuckEncoder(std::shared_ptr<std::atomic<bool>> release) : release(std::move(release)) {}
    // Each call blocks, checking the flag every 5 ms, until the flag is set.
    void encode(const QImage&, double) override {
        while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Frames given as AVFrame take the same blocking path.
    void encode(const AVFrame&, double) override { encode(QImage(), 0); }
    void finish() override {}
    std::shared_ptr<std::atomic<bool>> release;
};

class FailingEncoder : public VideoEncoder {
public:
    // Every call fails with the writer error the test expects to see again.
    void encode(const QImage&, double) override { throw RenderError::writerFailed("disk full"); }
    void encode(const AVFrame&, double) override { encode(QImage(), 0); }
    void finish() override {}
};

TEST(VideoWriter, StuckEncoderFailedEncoderAndCancelledWaitEndTheWait) {
    QImage frame(16, 16, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::red);
    VideoWriter::Options options;
    // A queue of two frames and a 200 ms stall limit make a blocked encoder end the wait quickly.
    options.capacity = 2;
    options.stallLimit = std::chrono::milliseconds(200);

    auto release = std::make_shared<std::atomic<bool>>(false);
    {
        VideoWriter stuck(std::make_unique<StuckEncoder>(release), options);
        const auto start = std::chrono::steady_clock::now();
        try {
            // The first call blocks the encoder and the queue fills, so a later append waits;
            // after 200 ms with no progress it must throw.
            for (int i = 0; i < 10; ++i) stuck.append(frame, i / 30.0, {});
            FAIL() << "a stuck encoder took every frame";
        } catch (const RenderError& e) {
            EXPECT_EQ(e.message(), "video writer stopped");
        }
        // The stall limit, not some longer timeout, must end the wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        *release = true;  // the writer's end waits for the encoder's call to return
    }

    // The encoder's error may surface from an append or from finish; either way its own message
    // must reach the caller.
    VideoWriter failing(std::make_unique<FailingEncoder>(), options);
    try {
        for (int i = 0; i < 10; ++i) failing.append(frame, i / 30.0, {});
        failing.finish();
        FAIL() << "the encoder's failure was lost";
    } catch (const RenderError& e) {
        EXPECT_EQ(e.message(), "disk full");
    }

    auto hold = std::make_shared<std::atomic<bool>>(false);
    // With a 60 s stall limit only the cancel check can end the wait; it answers true from its
    // fourth poll on.
    options.stallLimit = std::chrono::seconds(60);
    VideoWriter busy(std::make_unique<StuckEncoder>(hold), options);
    int polls = 0;
    EXPECT_THROW(
        for (int i = 0; i < 10; ++i) busy.append(frame, i / 30.0, [&] { return ++polls > 3; }), RenderCancelled);
    *hold = true;
}

// An encoder that writes its file at the end of each call, slowly; `entered` is kept once the
// first call has begun.
class SlowFileEncoder : public VideoEncoder {
public:
    // The promise is kept by pointer so the first call can fulfil it and clear the pointer.
    SlowFileEncoder(std::filesystem::path file, std::promise<void>& entered) : file(std::move(file)), entered(&entered) {}
    void encode(const QImage&, double) override {
        // The pointer is cleared as the promise is set, so later calls don't set it again, which a
        // promise would reject.
        if (entered) std::exchange(entered, nullptr)->set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the slow encoding itself
        // The file is appended only after the sleep, so a call still running when cancel returns
        // would write here late.
        std::ofstream(file, std::ios::app) << "frame";
    }
    void encode(const AVFrame&, double) override { encode(QImage(), 0); }
    void finish() override {}
    std::filesystem::path file;
    std::promise<void>* entered;
};

TEST(VideoWriter, CancelReturnsOnlyWhenTheFileIsNoLongerWritten) {
    TemporaryFolder folder;
    const auto file = folder / "out.mp4";
    QImage frame(16, 16, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::red);
    std::promise<void> entered;
    // Default options are used; only one frame is appended.
    VideoWriter writer(std::make_unique<SlowFileEncoder>(file, entered), {});
    writer.append(frame, 0, {});
    entered.get_future().wait();  // the encoder is inside its call
    // Cancel must not return while the encoder's call is still able to write the file.
    writer.cancel();
    // Removing the file now means any later write would recreate it.
    std::filesystem::remove(file);
    // Longer than the call that was under way: a write after the cancel would have come by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(std::filesystem::exists(file)) << "the encoding thread wrote after cancel returned";
}

TEST(VideoEncoderLive, OutputTimesAreHeldToTheSixHundredthTimeBase) {
    TemporaryFolder folder;
    for (int fps : {24, 25, 30, 60}) {
        SCOPED_TRACE(fps);
        const auto file = folder / ("rate-" + std::to_string(fps) + ".mp4");
        // Half a second of counter pictures at each rate.
        test::writeCounterFile(file, 0, fps / 2, 64, 48, fps);
        auto decoder = VideoFileDecoder::open(file);
        ASSERT_TRUE(decoder);
        int i = 0;
        while (auto picture = decoder->next()) {
            // 600 is divisible by 24, 25, 30 and 60, so every frame time is a whole number of
            // 1/600 ticks; at 24 fps each frame is 25 ticks, and decoded times match i / fps
            // within 1e-9.
            EXPECT_NEAR(picture->time, double(i) / fps, 1e-9);
            ++i;
        }
        EXPECT_EQ(i, fps / 2);
    }
    // A picture tall enough to be converted in bands keeps every row in its place.
    QImage ramp(640, 480, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 480; ++y) {
        // Integer division gives each row a grey from 0 at row 0 to 255 at row 479.
        const int v = y * 255 / 479;
        for (int x = 0; x < 640; ++x) ramp.setPixel(x, y, qRgb(v, v, v));
    }
    VideoEncoderSettings tall;
    tall.width = 640;
    tall.height = 480;
    tall.bitrate = 8'000'000;
    tall.preset = "ultrafast";
    {
        auto encoder = VideoEncoderLive::open(folder / "ramp.mp4", tall);
        encoder->encode(ramp, 0);
        encoder->finish();
    }
    auto rampDecoder = VideoFileDecoder::open(folder / "ramp.mp4");
    ASSERT_TRUE(rampDecoder);
    const auto picture = rampDecoder->next();
    ASSERT_TRUE(picture);
    // The rows sampled include both sides of 120, 240 and 360, and both ends of the picture;
    // column 320 is the middle.
    for (int y : {2, 100, 119, 120, 121, 200, 240, 300, 361, 420, 477}) {
        // Limited-range luma maps 0..255 to 16..235; row 240 has grey 127, which gives about
        // 125.1.
        const double expected = 16 + 219.0 * (y * 255 / 479) / 255;
        EXPECT_NEAR(picture->frame->data[0][y * picture->frame->linesize[0] + 320], expected, 6) << "row " << y;
    }

    VideoEncoderSettings odd;
    odd.width = 63;
    odd.height = 48;
    // An odd width is rejected when the encoder is opened, since 4:2:0 chroma halves each
    // dimension.
    EXPECT_THROW(VideoEncoderLive::open(folder / "odd.mp4", odd), RenderError);
}

}  // namespace
}  // namespace brivel
