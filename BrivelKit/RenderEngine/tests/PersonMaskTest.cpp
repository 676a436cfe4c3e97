// The camera background effect in renders and exports: when person masks are made,
// which mask each frame gets while frames are composed side by side, and what the
// exported bubble shows inside and outside the person.
#include "Foundation/NumberFormat.h"
#include "MediaEffects/FrameAdapter.h"
#include "Foundation/FileLog.h"
#include "RenderEngine/Exporter.h"
#include "RenderEngine/MediaAssetBuilderLive.h"
#include "RenderEngine/PersonSegmentationLive.h"
#include "RenderEngine/RenderLoopLive.h"

#include "ExportTestMedia.h"
#include "TemporaryFolder.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace brivel {
namespace {

using test::TemporaryFolder;

constexpr int width = 320, height = 240;

// The number a camera picture shows in its block row (see TestMedia.h).
int counterOf(const QImage& picture) {
    int value = 0;
    for (int bit = 0; bit < test::counterBits; ++bit) {
        const QColor c = picture.pixelColor(bit * test::blockSize + test::blockSize / 2, test::blockSize / 2);
        if (c.red() + c.green() + c.blue() > 3 * 128) value |= 1 << bit;
    }
    return value;
}

// Segments the pictures it is given by their numbers; the masks it makes are white
// (the whole picture is the person) and black by turns, starting with white, so that
// which mask a frame got shows in the output. Complains when called by two threads at once.
class AlternatingSegmentation : public PersonSegmentation {
public:
    struct Record {
        std::vector<int> calls;  // the numbers of the pictures segmented, in call order
        std::atomic<bool> busy = false;
        bool overlapped = false;
    };
    explicit AlternatingSegmentation(std::shared_ptr<Record> record) : record(std::move(record)) {}
    std::optional<QImage> mask(const QImage& frame) override {
        if (record->busy.exchange(true)) record->overlapped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // a while in which other frames move on
        QImage mask(frame.size(), QImage::Format_Grayscale8);
        mask.fill(record->calls.size() % 2 == 0 ? 255 : 0);
        record->calls.push_back(counterOf(frame));
        record->busy = false;
        return mask;
    }
    std::shared_ptr<Record> record;
};

// A square bubble in the middle of a 320 x 240 frame, half its height, whose background
// is filled with pure green through the person mask.
CameraLayer greenFilledBubble() {
    CameraLayer camera;
    camera.shape = CameraShape::square;
    camera.x = 50;
    camera.y = 50;
    camera.size = 50;
    camera.background = CameraBackgroundEffect::color("#00ff00");
    return camera;
}

// A 3 s take at 30 fps of numbered screen and camera pictures, each showing
// round(session time x 30), with the camera as a square bubble in the middle of the frame.
class PersonMaskCadence : public ::testing::Test {
protected:
    void SetUp() override {
        FileLog::setEnabled(false);
        test::writeCounterFile(folder / "media/screen-0.mp4", 0, 90, width, height);
        test::writeCounterFile(folder / "media/camera-0.mp4", 0, 90, width, height);
        manifest.width = width;
        manifest.height = height;
        manifest.fps = 30;
        manifest.durationSeconds = 3;
        manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
            {MediaTrackRole::screen, {{"media/screen-0.mp4", 0, 0, 3, 3, MediaChunkState::sealed}}},
            {MediaTrackRole::camera, {{"media/camera-0.mp4", 0, 0, 3, 3, MediaChunkState::sealed}}}};
    }

    RenderLoopLive::Request request(const EditState& state) const {
        RenderLoopLive::Request r;
        r.plan = RenderPlan::make(state, manifest);
        r.state = state;
        r.background = BackgroundSpec::parse(state.background, folder.path());
        r.screen = *MediaAssetBuilderLive::build(folder.path(), manifest, MediaTrackRole::screen, std::nullopt);
        r.camera = MediaAssetBuilderLive::build(folder.path(), manifest, MediaTrackRole::camera, std::nullopt);
        r.output = folder / "out/video.mp4";
        std::filesystem::create_directories(r.output.parent_path());
        return r;
    }

    static CameraLayer bubble() { return greenFilledBubble(); }  // 120 x 120 around (160, 120)

    TemporaryFolder folder;
    ProjectManifest manifest;
};

// Mean chroma of the 16 x 16 pixels around the frame's centre: green fill or camera noise.
bool centreIsGreen(const AVFrame& frame) {
    double u = 0, v = 0;
    for (int y = 52; y < 68; ++y)
        for (int x = 72; x < 88; ++x) {
            u += frame.data[1][y * frame.linesize[1] + x];
            v += frame.data[2][y * frame.linesize[2] + x];
        }
    u /= 256;
    v /= 256;
    return u < 90 && v < 80;  // pure green: U 54, V 34; the noise averages near 128
}

TEST_F(PersonMaskCadence, NewMasksFollowOutputTimeJumpsStepsBackAndTheBubbleShowingAgain) {
    struct Case {
        const char* name;
        std::vector<EditSegment> segments;
        std::optional<TimeRange> hidden;
        std::vector<int> newMaskFrames;  // output frames that get a new mask
        bool forwardReading = true;      // the track readers deliver each frame's own picture
    };
    const Case cases[] = {
        // 0.15 s of output at 30 fps: every fifth frame.
        {"smooth", {EditSegment("a", 0, 1, 1, false)}, std::nullopt, {0, 5, 10, 15, 20, 25}},
        // Frame 12 lies 0.07 s of output after the mask of frame 10, but 1.67 s further in the source.
        {"jump", {EditSegment("a", 0, 0.4, 1, false), EditSegment("b", 2.0, 2.6, 1, false)}, std::nullopt,
         {0, 5, 10, 12, 17, 22, 27}},
        // A cut of 0.2 s is within the 0.5 s a mask may stay behind the source.
        {"short jump", {EditSegment("a", 0, 0.4, 1, false), EditSegment("b", 0.6, 1.2, 1, false)}, std::nullopt,
         {0, 5, 10, 15, 20, 25}},
        // (The track readers only read forward: after a step back they hold a later picture.)
        {"step back", {EditSegment("a", 1.0, 1.4, 1, false), EditSegment("b", 0.5, 1.1, 1, false)}, std::nullopt,
         {0, 5, 10, 12, 17, 22, 27}, false},
        // Frames 6 and 7 have no bubble; frame 8 shows it again, only 0.1 s of output after the last mask.
        {"hidden", {EditSegment("a", 0, 1, 1, false)}, TimeRange{0.19, 0.24}, {0, 5, 8, 13, 18, 23, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditState state;
        state.segments = c.segments;
        state.cameraLayer = bubble();
        if (c.hidden) state.cameraLayer->hiddenRanges = {*c.hidden};
        RenderLoopLive::Request r = request(state);
        auto record = std::make_shared<AlternatingSegmentation::Record>();
        int made = 0;
        r.personSegmentation = [&]() {
            ++made;
            return std::make_unique<AlternatingSegmentation>(record);
        };
        RenderLoopLive::Options options;
        options.composeThreads = 4;
        RenderLoopLive::render(r, {}, {}, options);
        EXPECT_EQ(made, 1);

        // Each new mask is made from its own frame's camera picture, in frame order, by one thread at a time.
        std::vector<int> expectedCalls;
        for (int frame : c.newMaskFrames)
            expectedCalls.push_back(
                static_cast<int>(std::floor(r.plan.frames[static_cast<std::size_t>(frame)].sourceTime * 30 + 1e-6)));
        if (c.forwardReading)
            EXPECT_EQ(record->calls, expectedCalls);
        else
            EXPECT_EQ(record->calls.size(), expectedCalls.size());
        EXPECT_FALSE(record->overlapped);

        // Each frame shows the mask the rule gives it, whichever thread composed it:
        // the k-th mask is white (camera) for even k, black (green fill) for odd k.
        auto decoder = VideoFileDecoder::open(r.output);
        ASSERT_TRUE(decoder);
        int frame = 0, masks = 0;
        while (auto picture = decoder->next()) {
            const double t = r.plan.frames[static_cast<std::size_t>(frame)].sourceTime;
            const bool hidden = c.hidden && t >= c.hidden->start && t <= c.hidden->end;
            if (std::find(c.newMaskFrames.begin(), c.newMaskFrames.end(), frame) != c.newMaskFrames.end()) ++masks;
            const bool green = !hidden && masks % 2 == 0;
            EXPECT_EQ(centreIsGreen(*picture->frame), green) << "frame " << frame;
            ++frame;
        }
        EXPECT_EQ(frame, static_cast<int>(r.plan.frames.size()));
    }
}

TEST_F(PersonMaskCadence, NoEffectOrNoSegmenterMakesNoMasksAndShowsThePlainCamera) {
    EditState state;
    state.segments = {EditSegment("a", 0, 0.5, 1, false)};
    state.cameraLayer = bubble();
    for (bool withEffect : {false, true}) {
        SCOPED_TRACE(withEffect);
        if (!withEffect) state.cameraLayer->background.reset();
        RenderLoopLive::Request r = request(state);
        int asked = 0;
        r.personSegmentation = [&]() -> std::unique_ptr<PersonSegmentation> {
            ++asked;
            if (withEffect) return nullptr;  // no model
            return std::make_unique<AlternatingSegmentation>(std::make_shared<AlternatingSegmentation::Record>());
        };
        RenderLoopLive::render(r, {}, {});
        EXPECT_EQ(asked, withEffect ? 1 : 0);
        auto decoder = VideoFileDecoder::open(r.output);
        ASSERT_TRUE(decoder);
        int frames = 0;
        while (auto picture = decoder->next()) {
            EXPECT_FALSE(centreIsGreen(*picture->frame)) << "frame " << frames;
            ++frames;
        }
        EXPECT_EQ(frames, 15);
        state.cameraLayer->background = CameraBackgroundEffect::color("#00ff00");
    }
}

// A segmenter that finds the person in the left half of every picture.
class LeftHalfSegmentation : public PersonSegmentation {
public:
    explicit LeftHalfSegmentation(std::shared_ptr<std::atomic<int>> calls) : calls(std::move(calls)) {}
    std::optional<QImage> mask(const QImage& frame) override {
        ++*calls;
        QImage mask(frame.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        QPainter(&mask).fillRect(0, 0, frame.width() / 2, frame.height(), Qt::white);
        return mask;
    }
    std::shared_ptr<std::atomic<int>> calls;
};

void writeSolidFile(const std::filesystem::path& file, QColor colour, int frames, int w, int h) {
    VideoEncoderSettings settings;
    settings.width = w;
    settings.height = h;
    settings.fps = 30;
    settings.bitrate = 1'000'000;
    settings.preset = "ultrafast";
    std::filesystem::create_directories(file.parent_path());
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(colour);
    auto encoder = VideoEncoderLive::open(file, settings);
    for (int i = 0; i < frames; ++i) encoder->encode(picture, double(i) / 30);
    encoder->finish();
}

// A silent 1 s package: a grey screen and a red 4:3 camera shown as a square bubble in
// the middle of the frame, with a green background effect.
class CameraEffectExport : public ::testing::Test {
protected:
    void SetUp() override {
        FileLog::setEnabled(false);
        package = folder / "take.brivelproj";
        writeSolidFile(package / "media/screen-0.mp4", QColor(128, 128, 128), 30, width, height);
        writeSolidFile(package / "media/camera-0.mp4", QColor(255, 0, 0), 30, 320, 240);
        manifest.durationSeconds = 1;
        manifest.width = width;
        manifest.height = height;
        manifest.fps = 30;
        manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
            {MediaTrackRole::screen, {{"media/screen-0.mp4", 0, 0, 1, 1, MediaChunkState::sealed}}},
            {MediaTrackRole::camera, {{"media/camera-0.mp4", 0, 0, 1, 1, MediaChunkState::sealed}}}};
        const CameraLayer camera = greenFilledBubble();  // 120 x 120 at (100, 60)
        state = EditState::initial(1, "2026-12-12T00:00:00Z", camera, std::nullopt, std::nullopt);
    }

    // The exported frames as pictures.
    std::vector<QImage> exportFrames(const Exporter::Options& options) {
        const std::filesystem::path output = folder / "out.mp4";
        Exporter(std::make_shared<IdGeneratorLive>(), options).exportVideo({package, state, manifest, output}, {}, {});
        std::vector<QImage> frames;
        auto decoder = VideoFileDecoder::open(output);
        if (!decoder) return frames;
        while (auto picture = decoder->next())
            if (std::optional<QImage> image = FrameAdapter::image(*picture->frame)) frames.push_back(*image);
        return frames;
    }

    TemporaryFolder folder;
    std::filesystem::path package;
    ProjectManifest manifest;
    EditState state;
};

// Colours of encoded frames: H.264 at a modest bitrate, 4:2:0.
::testing::AssertionResult near(QColor actual, QColor expected) { return test::near(actual, expected, 40); }

TEST_F(CameraEffectExport, TheBubbleKeepsThePersonAndFillsBehindThem) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    Exporter::Options options;
    options.personSegmentation = [calls] { return std::make_unique<LeftHalfSegmentation>(calls); };
    const std::vector<QImage> frames = exportFrames(options);
    ASSERT_EQ(frames.size(), 30u);
    // The bubble shows the middle 240 x 240 of the camera picture, so the person's half
    // of the picture (x < 160) is the bubble's left half.
    for (std::size_t i : {std::size_t(0), std::size_t(17), std::size_t(29)}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(frames[i].pixelColor(120, 120), QColor(255, 0, 0)));
        EXPECT_TRUE(near(frames[i].pixelColor(150, 80), QColor(255, 0, 0)));
        EXPECT_TRUE(near(frames[i].pixelColor(170, 160), QColor(0, 255, 0)));
        EXPECT_TRUE(near(frames[i].pixelColor(205, 120), QColor(0, 255, 0)));
        EXPECT_TRUE(near(frames[i].pixelColor(60, 120), QColor(128, 128, 128)));
    }
    EXPECT_EQ(*calls, 6);  // every fifth of 30 frames
}

TEST_F(CameraEffectExport, WithoutAModelTheBubbleShowsThePlainCamera) {
    Exporter::Options options;
    int asked = 0;
    options.personSegmentation = [&]() -> std::unique_ptr<PersonSegmentation> {
        ++asked;
        return nullptr;
    };
    const std::vector<QImage> frames = exportFrames(options);
    ASSERT_EQ(frames.size(), 30u);
    EXPECT_EQ(asked, 1);
    for (const QImage& frame : {frames.front(), frames.back()}) {
        EXPECT_TRUE(near(frame.pixelColor(120, 120), QColor(255, 0, 0)));
        EXPECT_TRUE(near(frame.pixelColor(205, 120), QColor(255, 0, 0)));
    }
}

TEST_F(CameraEffectExport, RealModelKeepsThePersonAndTheProfileCountsTheMasks) {
    const std::filesystem::path model = PersonSegmentationLive::defaultModelPath();
    const std::filesystem::path photo = std::filesystem::path(BRIVEL_THIRD_PARTY_CACHE_DIR) / "test-photos/astronaut.png";
    for (const std::filesystem::path& file : {model, photo})
        if (!std::filesystem::exists(file)) GTEST_SKIP() << file.string() << " is missing: run scripts/setup to fetch it";
    // The camera films a person: 512 x 512, face around (230, 90), open sky at the top right.
    const QImage person = QImage(QString::fromStdString(photo.string())).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(person.size(), QSize(512, 512));
    {
        VideoEncoderSettings settings;
        settings.width = 512;
        settings.height = 512;
        settings.fps = 30;
        settings.bitrate = 4'000'000;
        settings.preset = "ultrafast";
        auto encoder = VideoEncoderLive::open(package / "media/camera-0.mp4", settings);
        for (int i = 0; i < 30; ++i) encoder->encode(person, double(i) / 30);
        encoder->finish();
    }
    // The largest bubble, 120 x 120 in the middle of the frame at (100, 60): the picture at 120 / 512.
    state.cameraLayer->size = 50;
    const QPoint face(154, 81), sky(206, 71);

    const std::vector<QImage> filled = exportFrames({});
    ASSERT_EQ(filled.size(), 30u);
    for (const QImage& frame : {filled.front(), filled[17], filled.back()}) {
        EXPECT_TRUE(near(frame.pixelColor(sky), QColor(0, 255, 0)));
        EXPECT_TRUE(near(frame.pixelColor(face), person.pixelColor(230, 90)));
    }

    state.cameraLayer->background = CameraBackgroundEffect::blur(0.7);
    setenv("BRIVEL_EXPORT_PROFILE", "1", 1);
    ::testing::internal::CaptureStderr();
    std::vector<QImage> blurred;
    try {
        blurred = exportFrames({});
    } catch (...) {
        ::testing::internal::GetCapturedStderr();
        unsetenv("BRIVEL_EXPORT_PROFILE");
        throw;
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    unsetenv("BRIVEL_EXPORT_PROFILE");
    ASSERT_EQ(blurred.size(), 30u);
    EXPECT_TRUE(near(blurred[17].pixelColor(face), person.pixelColor(230, 90)));
    const std::size_t line = printed.find("BRIVEL_EXPORT_PROFILE frames=30 ");
    ASSERT_NE(line, std::string::npos) << printed;
    const std::size_t mask = printed.find(" mask=", line);
    ASSERT_NE(mask, std::string::npos) << printed;
    const std::size_t end = printed.find(' ', mask + 6);
    EXPECT_GT(NumberFormat::parse(printed.substr(mask + 6, end - (mask + 6))).value_or(0), 0.0) << printed;
    blurred[17].save(QString::fromStdString((std::filesystem::path(BRIVEL_TEST_OUTPUT_DIR) / "export-camera-blur.png").string()));
}

}  // namespace
}  // namespace brivel
