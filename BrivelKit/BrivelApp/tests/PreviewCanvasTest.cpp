// The preview canvas: where the recording's frame lies in the view, what a click and a bubble
// drag change, that the picture with its caption is the frame the export writes, and how the
// camera moves to a new layout or corner.
#include "BrivelApp/Editor/PreviewCanvas.h"
#include "BrivelApp/Inspectors/CameraLayoutSectionModel.h"
#include "CounterProject.h"
#include "EventLoopWait.h"

#include "Foundation/FileLog.h"
#include "EditModel/Timeline.h"
#include "RenderEngine/Exporter.h"
#include "RenderEngine/FrameLayout.h"
#include "RenderEngine/PersonSegmentationLive.h"
#include "RenderEngine/VideoEncoder.h"
#include "RenderEngine/VideoFileDecoder.h"

#include <QPainter>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace brivel {
namespace {

namespace fs = std::filesystem;

TEST(PreviewCanvasFrame, LetterboxesTheRecordingIntoTheView) {
    struct Case {
        int width, height;
        QSizeF area;
        QRectF expected;
    };
    const Case cases[] = {
        {1920, 1080, {1000, 1000}, {0, 218.75, 1000, 562.5}},
        {1920, 1080, {1600, 600}, {266.6666666, 0, 1066.6666666, 600}},
        {0, 1080, {800, 600}, {0, 0, 800, 600}},
        {1920, 1080, {0, 600}, {0, 0, 0, 600}},
    };
    for (const Case& c : cases) {
        const QRectF r = PreviewCanvas::outputFrame(c.width, c.height, c.area);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-4);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-4);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-4);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-4);
    }
}

constexpr int width = 320;
constexpr int height = 180;

// Two seconds of counter frames with a transcript whose words are spoken from 0.5 s to 1.7 s.
class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        FileLog::setEnabled(false);
        package = fs::path(folder.path().toStdString()) / "take.brivelproj";
        test::writeCounterProject(package, 2, width, height);
        ProjectStore store;
        std::vector<TranscriptWord> words{{0.5, 0.9, "hello"}, {0.9, 1.3, "brave"}, {1.3, 1.7, "world"}};
        store.saveTranscript(Transcript{"en", {{0.5, 1.7, "hello brave world", words}}, "2026-01-01T00:00:00Z", "session"},
                             package);
        editor = EditorViewModel::load(package);
        player = test::playerOver(*editor, package);
        transcription = std::make_unique<TranscriptionViewModel>(package, editor->manifest(), store, nullptr, "auto",
                                                                 std::nullopt);
        transcription->reloadSavedTranscript();
        ASSERT_TRUE(waitFor([&] { return transcription->phase() == TranscriptionViewModel::Phase::done; }));
        canvas.setEditor(editor.get());
        canvas.setPlayer(player.get());
        canvas.setTranscription(transcription.get());
        canvas.setSize(QSizeF(640, 480));
    }

    QTemporaryDir folder;
    fs::path package;
    std::unique_ptr<EditorViewModel> editor;
    std::unique_ptr<PlayerController> player;
    std::unique_ptr<TranscriptionViewModel> transcription;
    PreviewCanvas canvas;
};

TEST_F(Preview, TheCaptionedPictureIsTheExportedFrame) {
    editor->setCaptionsEnabled(true);
    editor->setPadding(20);
    const fs::path output = fs::path(folder.path().toStdString()) / "out.mp4";
    Exporter().exportVideo({package, editor->state(), editor->manifest(), output}, {}, {});
    std::vector<PicturePtr> exported;
    auto decoder = VideoFileDecoder::open(output);
    ASSERT_TRUE(decoder);
    while (auto picture = decoder->next()) exported.push_back(picture->frame);

    for (double edited : {0.2, 1.0, 1.5}) {  // without a caption, then two words highlighted in turn
        SCOPED_TRACE(edited);
        player->seek(edited, true);
        ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == edited && !player->currentFrame().isNull(); }));
        ASSERT_NO_FATAL_FAILURE(test::expectShownAsExported(canvas.composedFrame(), exported, edited));
    }
    // The caption is really there: the captioned picture differs from the bare one.
    EXPECT_NE(canvas.composedFrame(), player->currentFrame().convertToFormat(QImage::Format_RGB32));

    // On screen, the canvas shows that captioned picture, made at the canvas's size by the player.
    const QRect area = canvas.canvasRect().toRect();
    ASSERT_TRUE(waitFor([&] { return player->currentDisplayFrame().size() == area.size(); }));
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(int(canvas.width()), int(canvas.height()));
    canvas.setParentItem(window.contentItem());
    window.show();
    const QImage expected = canvas.composedFrame().scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(test::meanDifference(window.grabWindow().copy(area), expected), 8.0);
    canvas.setParentItem(nullptr);
}

// Writes 2 s of `picture` at 30 fps into `file`, nearly losslessly.
void writeStill(const fs::path& file, const QImage& picture) {
    VideoEncoderSettings settings;
    settings.width = picture.width();
    settings.height = picture.height();
    settings.bitrate = 8'000'000;
    settings.preset = "ultrafast";
    fs::create_directories(file.parent_path());
    auto encoder = VideoEncoderLive::open(file, settings);
    const QImage frame = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 60; ++i) encoder->encode(frame, i / 30.0);
    encoder->finish();
}

// A screen of soft colours, `width` x `height`.
QImage softScreen(int width, int height) {
    QImage screen(width, height, QImage::Format_RGB32);
    QPainter painter(&screen);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(58, 110, 165));
    gradient.setColorAt(1, QColor(240, 194, 123));
    painter.fillRect(screen.rect(), gradient);
    return screen;
}

// A project at `package` of 2 s whose screen shows `screen` and whose camera shows `camera`.
void writeStillProject(const fs::path& package, const QImage& screen, const QImage& camera) {
    writeStill(package / "media/screen-0.mp4", screen);
    writeStill(package / "media/camera-0.mp4", camera);
    ProjectManifest manifest = ProjectManifest::standard(2, screen.width(), screen.height(), 30, true, false, false,
                                                         "2026-01-01T00:00:00Z", std::nullopt, std::nullopt,
                                                         std::nullopt, std::nullopt, {}, RecordingMode::screen,
                                                         std::nullopt);
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
        {MediaTrackRole::screen, {{"media/screen-0.mp4", 0, 0, 2, 2, MediaChunkState::sealed}}},
        {MediaTrackRole::camera, {{"media/camera-0.mp4", 0, 0, 2, 2, MediaChunkState::sealed}}}};
    ProjectStore().create(package, manifest, std::nullopt, std::nullopt, std::nullopt);
}

// A camera films a person beside a screen of soft colours. With every effect the editor draws
// on the picture (the camera's background blurred or filled, a zoom, privacy blur and black,
// captions, a segment at 1.5x), the preview at fixed moments is the frame the export writes
// there, camera effect included.
TEST(PreviewOfEffects, EveryEffectShowsAsTheExportWritesIt) {
    constexpr int frameWidth = 640, frameHeight = 360;
    const fs::path photo = fs::path(BRIVEL_THIRD_PARTY_CACHE_DIR) / "test-photos/astronaut.png";
    for (const fs::path& file : {PersonSegmentationLive::defaultModelPath(), photo})
        if (!fs::exists(file)) GTEST_SKIP() << file.string() << " is missing: run scripts/setup to fetch it";
    FileLog::setEnabled(false);
    QTemporaryDir folder;
    const fs::path package = fs::path(folder.path().toStdString()) / "take.brivelproj";
    QImage screen = softScreen(frameWidth, frameHeight);
    {
        QPainter painter(&screen);
        painter.fillRect(QRect(60, 60, 200, 120), QColor(250, 250, 245));
        painter.fillRect(QRect(380, 220, 180, 90), QColor(40, 44, 52));
    }
    writeStillProject(package, screen,
                      QImage(QString::fromStdString(photo.string()))
                          .scaled(256, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    ProjectStore store;
    std::vector<TranscriptWord> words{{0.5, 0.9, "hello"}, {0.9, 1.3, "brave"}, {1.3, 1.7, "world"}};
    store.saveTranscript(Transcript{"en", {{0.5, 1.7, "hello brave world", words}}, "2026-01-01T00:00:00Z", "session"},
                         package);

    auto editor = EditorViewModel::load(package);
    auto player = test::playerOver(*editor, package);
    TranscriptionViewModel transcription(package, editor->manifest(), store, nullptr, "auto", std::nullopt);
    transcription.reloadSavedTranscript();
    ASSERT_TRUE(waitFor([&] { return transcription.phase() == TranscriptionViewModel::Phase::done; }));
    PreviewCanvas canvas;
    canvas.setEditor(editor.get());
    canvas.setPlayer(player.get());
    canvas.setTranscription(&transcription);
    canvas.setSize(QSizeF(640, 480));

    EditState state = editor->state();
    state.segments = {EditSegment("a", 0, 1, 1, false), EditSegment("b", 1, 2, 1.5, false)};
    CameraLayer camera;
    camera.x = 75;
    camera.y = 60;
    camera.size = 60;
    camera.shape = CameraShape::rounded;
    state.cameraLayer = camera;
    state.captionsEnabled = true;
    state.privacyRegions = std::vector<PrivacyRegion>{
        {"blur", 0.05, 0.55, 0.3, 0.3, PrivacyRegion::Mode::blur, 24, 0, std::nullopt},
        {"black", 0.4, 0.05, 0.2, 0.2, PrivacyRegion::Mode::solid, 24, 0.5, std::nullopt}};
    editor->commit(state);
    ASSERT_TRUE(editor->createZoomRegion(0.3, 1.5));

    for (const CameraBackgroundEffect& effect : {CameraBackgroundEffect::blur(0.5), CameraBackgroundEffect::color("#00ff00")}) {
        editor->setCameraBackground(effect);
        const fs::path output = fs::path(folder.path().toStdString()) / "out.mp4";
        Exporter().exportVideo({package, editor->state(), editor->manifest(), output}, {}, {});
        std::vector<QImage> exported;
        auto decoder = VideoFileDecoder::open(output);
        ASSERT_TRUE(decoder);
        while (auto picture = decoder->next())
            if (std::optional<QImage> image = FrameAdapter::image(*picture->frame))
                exported.push_back(image->convertToFormat(QImage::Format_RGB32));

        // Before the zoom and the caption; in the zoom's way in, the first word; the last word,
        // sped up; zoomed out again.
        for (double edited : {0.2, 0.6, 1.2, 1.5}) {
            SCOPED_TRACE(::testing::Message() << (effect.asBlur() ? "blur" : "colour")
                                              << " at " << edited);
            player->seek(edited, true);
            ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == edited && !player->currentFrame().isNull(); }));
            const auto index = static_cast<std::size_t>(std::lround(edited * 30));
            ASSERT_LT(index, exported.size());
            const QImage shown = canvas.composedFrame().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), exported[index].size());
            EXPECT_LE(test::meanDifference(shown, exported[index]), 3.0);
            const FrameLayout layout = LayoutMath::frameLayout(Timeline::sourceTime(edited, editor->state().segments),
                                                               editor->state(), frameWidth, frameHeight);
            ASSERT_TRUE(layout.bubbleRect);
            const QRect bubble = QRectF(layout.bubbleRect->x, layout.bubbleRect->y, layout.bubbleRect->width,
                                        layout.bubbleRect->height).toAlignedRect().intersected(shown.rect());
            EXPECT_LE(test::meanDifference(shown.copy(bubble), exported[index].copy(bubble)), 3.0) << "the camera";
            if (effect.asColor()) {
                int filled = 0;
                for (int y = bubble.top(); y <= bubble.bottom(); ++y)
                    for (int x = bubble.left(); x <= bubble.right(); ++x)
                        filled += test::near(shown.pixelColor(x, y), QColor(0, 255, 0), 12) ? 1 : 0;
                EXPECT_GT(filled, bubble.width() * bubble.height() / 10) << "the sky behind the person is filled";
            }
        }
    }
}

// The scene graph gets the player's picture as it is: the GUI thread neither paints nor
// copies a picture to show it. Only the rounded corners are drawn, and they are round. Each later
// picture is drawn where the canvas lies in the window, as the first is.
TEST_F(Preview, ShowsThePlayersOwnPictureWithRoundCorners) {
    QQuickWindow window;
    window.setColor(Qt::magenta);
    const QPoint offset(40, 30);
    window.resize(int(canvas.width()) + 2 * offset.x(), int(canvas.height()) + 2 * offset.y());
    canvas.setParentItem(window.contentItem());
    canvas.setPosition(offset);
    canvas.setCornerRadius(24);
    window.show();
    const QRect area = canvas.canvasRect().toRect().translated(offset);
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 24;
    };
    for (const double edited : {0.2, 1.0}) {
        SCOPED_TRACE(edited);
        player->seek(edited, true);
        ASSERT_TRUE(waitFor([&] {
            return player->currentFrameEdited() == edited && player->currentDisplayFrame().size() == area.size() &&
                   canvas.shownPicture().cacheKey() == player->currentDisplayFrame().cacheKey();
        }));
        const QImage shown = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        const QImage expected = player->currentDisplayFrame().convertToFormat(QImage::Format_RGB32);
        // Outside the rounding, the window; inside, the picture, corners included, without seams.
        for (const QPoint corner : {area.topLeft(), QPoint(area.right() - 1, area.top() + 1),
                                    QPoint(area.left() + 1, area.bottom() - 1), QPoint(area.right() - 1, area.bottom() - 1)})
            EXPECT_EQ(shown.pixel(corner), QColor(Qt::magenta).rgb()) << corner.x() << "," << corner.y();
        int wrong = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const double dx = std::max({0.0, 24.0 - x, x - (area.width() - 1 - 24.0)});
                const double dy = std::max({0.0, 24.0 - y, y - (area.height() - 1 - 24.0)});
                if (std::hypot(dx, dy) > 22) continue;  // the rounded edge itself, blended
                if (!near(shown.pixel(area.x() + x, area.y() + y), expected.pixel(x, y))) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
    canvas.setParentItem(nullptr);
}

TEST_F(Preview, AZoomClickIsInPercentOfTheCanvasAndOnlyWhileCreatingZooms) {
    // The 320 x 180 frame lies in the 640 x 480 view at (0, 60, 640, 360).
    canvas.tap(320, 240);
    EXPECT_TRUE(editor->state().zoomRegions.empty());
    editor->setCreatingZoom(true);
    canvas.tap(-50, 240);  // left of the canvas: x = 0
    ASSERT_EQ(editor->state().zoomRegions.size(), 1u);
    EXPECT_EQ(editor->state().zoomRegions[0].x, 0);
    EXPECT_NEAR(editor->state().zoomRegions[0].y, 50, 1e-9);
}

TEST_F(Preview, DraggingTheBubbleMovesItInOverlayLayoutOnly) {
    CameraLayer layer;
    layer.enabled = true;
    layer.x = 80;
    layer.y = 70;
    layer.size = 20;
    editor->setCameraLayer(layer);
    ASSERT_FALSE(canvas.bubbleRect().isEmpty());
    canvas.dragBubble(64, -36);  // 10 % of the canvas each way
    canvas.dragBubble(128, -72);
    canvas.endBubbleDrag();
    EXPECT_NEAR(editor->state().cameraLayer->x, 100, 1e-9);
    EXPECT_NEAR(editor->state().cameraLayer->y, 50, 1e-9);
    canvas.dragBubble(640, 0);  // past the edge: clamped
    canvas.endBubbleDrag();
    EXPECT_EQ(editor->state().cameraLayer->x, 100);

    layer = *editor->state().cameraLayer;
    layer.layout = CameraLayout::left;
    editor->setCameraLayer(layer);
    canvas.dragBubble(-320, 0);
    canvas.endBubbleDrag();
    EXPECT_EQ(editor->state().cameraLayer->x, 100);
}

// A camera of one plain colour beside a screen of soft colours, for following where the
// camera is drawn from picture to picture.
class CameraPlacement : public ::testing::Test {
protected:
    static constexpr int frameWidth = 640, frameHeight = 360;

    void SetUp() override {
        FileLog::setEnabled(false);
        package = fs::path(folder.path().toStdString()) / "take.brivelproj";
        QImage camera(256, 256, QImage::Format_RGB32);
        camera.fill(QColor(255, 0, 255));
        writeStillProject(package, softScreen(frameWidth, frameHeight), camera);
        editor = EditorViewModel::load(package);
        CameraLayer layer;
        layer.x = 85;
        layer.y = 85;
        layer.size = 30;
        layer.shape = CameraShape::square;
        EditState state = editor->state();
        state.cameraLayer = layer;
        editor->commit(state);
        // The player's clock stands between the moments the tests look at, so each picture is the
        // one of its moment however long the machine takes to draw it.
        player = test::playerOver(*editor, package, [] { return std::make_unique<test::SilentOutput>(); }, 0, 0,
                                  time.source());
        canvas.setEditor(editor.get());
        canvas.setPlayer(player.get());
        canvas.setSize(QSizeF(frameWidth, frameHeight));
        section.setEditor(editor.get());
        QObject::connect(player.get(), &PlayerController::frameChanged, [this] { ++made; });
    }

    // Paused: the first picture drawn after `change` (none when none comes).
    QImage firstPictureAfter(const std::function<void()>& change) {
        made = 0;
        change();
        if (!waitFor([&] { return made > 0; })) return {};
        return player->currentFrame().copy();
    }
    // Paused: the picture on show after `change`, then drawn again at moments well inside the
    // spring's motion, then long after it rests.
    std::vector<QImage> springFrames(const std::function<void()>& change) {
        std::vector<QImage> frames;
        const QImage first = firstPictureAfter(change);  // where the motion starts
        if (first.isNull()) return frames;
        frames.push_back(first);
        for (const double step : {0.05, 0.05, 0.05, 0.05, 2.0}) {
            time.advance(step);
            if (!waitFor([&] { return player->currentFramePlacedAt() >= time.seconds(); })) break;
            frames.push_back(player->currentFrame().copy());
        }
        return frames;
    }
    // Playing: the frame of each moment for a second and a half of the play (the frames made ahead
    // before the change show first), then paused, and the clock moved on past any motion.
    std::vector<QImage> playingFrames(const std::function<void()>& change) {
        std::vector<QImage> frames;
        const double from = player->clockEdited();
        change();
        for (int step = 1; step <= 45; ++step) {
            time.advance(1.0 / 30);
            if (!waitFor([&] { return player->currentFrameEdited() >= from + step / 30.0 - 1e-6; })) break;
            frames.push_back(player->currentFrame().copy());
        }
        player->pause();
        time.advance(2.0);
        return frames;
    }

    // The centre of the camera's colour in a picture; none when it is not drawn.
    static std::optional<QPointF> cameraCentre(const QImage& picture) {
        const QImage image = picture.convertToFormat(QImage::Format_RGB32);
        double x = 0, y = 0, n = 0;
        for (int row = 0; row < image.height(); ++row)
            for (int column = 0; column < image.width(); ++column)
                if (const QRgb p = image.pixel(column, row); qRed(p) > 200 && qGreen(p) < 70 && qBlue(p) > 200) {
                    x += column;
                    y += row;
                    ++n;
                }
        if (n < 50) return std::nullopt;
        return QPointF(x / n, y / n);
    }

    // The exported frame at `edited` (the export of an edit is made once).
    QImage exportedAt(double edited) {
        if (!exported || exported->first != editor->state()) {
            const fs::path output = fs::path(folder.path().toStdString()) / "out.mp4";
            Exporter().exportVideo({package, editor->state(), editor->manifest(), output}, {}, {});
            auto decoder = VideoFileDecoder::open(output);
            exported.emplace(editor->state(), std::vector<QImage>{});
            while (auto picture = decoder->next())
                if (std::optional<QImage> image = FrameAdapter::image(*picture->frame))
                    exported->second.push_back(image->convertToFormat(QImage::Format_RGB32));
        }
        const auto index = static_cast<std::size_t>(std::lround(edited * 30));
        return index < exported->second.size() ? exported->second[index] : QImage();
    }

    // Pictures whose camera lies on the way from `from` to `to`, clear of both ends.
    static int inBetween(const std::vector<QImage>& frames, QPointF from, QPointF to) {
        const QPointF way = to - from;
        const double length = std::hypot(way.x(), way.y());
        int count = 0;
        for (const QImage& frame : frames) {
            const std::optional<QPointF> c = cameraCentre(frame);
            if (!c) continue;
            const double along = QPointF::dotProduct(*c - from, way) / length;
            if (along > 5 && along < length - 5) ++count;
        }
        return count;
    }

    QTemporaryDir folder;
    fs::path package;
    std::unique_ptr<EditorViewModel> editor;
    std::unique_ptr<PlayerController> player;
    PreviewCanvas canvas;
    CameraLayoutSectionModel section;
    test::ManualTime time;
    int made = 0;  // pictures shown since the count was last cleared
    std::optional<std::pair<EditState, std::vector<QImage>>> exported;
};

// A corner chosen in the inspector, then undone: paused and playing, the camera passes through
// places in between and comes to rest where the export draws it. The player's clock stands between
// the moments the test looks at, so each picture is the one of its moment however long the
// machine takes to draw it.
TEST_F(CameraPlacement, ACornerChangeAndItsUndoMoveTheCameraOnASpringToWhereTheExportPutsIt) {
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        player->seek(0.2, true);
        ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == 0.2 && !player->currentFrame().isNull(); }));
        const std::optional<QPointF> bottomRight = cameraCentre(player->currentFrame());
        ASSERT_TRUE(bottomRight);
        if (playing) player->play();
        const auto topRightCorner = [&] { section.choosePosition(1); };
        std::vector<QImage> frames = playing ? playingFrames(topRightCorner) : springFrames(topRightCorner);
        ASSERT_FALSE(frames.empty());
        // At rest it is the exported frame.
        const QImage exported = exportedAt(player->currentFrameEdited());
        ASSERT_FALSE(exported.isNull());
        EXPECT_TRUE(waitFor([&] { return test::meanDifference(canvas.composedFrame(), exported) <= 3.0; }));
        const std::optional<QPointF> topRight = cameraCentre(player->currentFrame());
        ASSERT_TRUE(topRight);
        EXPECT_LT(topRight->y(), bottomRight->y() - 100);
        EXPECT_GE(inBetween(frames, *bottomRight, *topRight), 3) << "the camera jumped";

        // Undo takes it back the same way.
        frames = springFrames([&] { editor->undo(); });
        EXPECT_GE(inBetween(frames, *topRight, *bottomRight), 3) << "the undo jumped";
        // Once it rests, the picture left on show is the one drawn at rest, not the last step before.
        auto reference = test::playerOver(*editor, package);
        const double edited = player->currentFrameEdited();
        reference->seek(edited, true);
        ASSERT_TRUE(waitFor([&] { return reference->currentFrameEdited() == edited && !reference->currentFrame().isNull(); }));
        const QImage atRest = reference->currentFrame().convertToFormat(QImage::Format_RGB32);
        const auto offAtRest = [&] {
            const QImage shown = player->currentFrame().convertToFormat(QImage::Format_RGB32);
            int off = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    off += test::near(shown.pixelColor(x, y), atRest.pixelColor(x, y), 24) ? 0 : 1;
            return off;
        };
        EXPECT_EQ(offAtRest(), 0);
    }
}

// Dragged on the preview, the camera stays under the pointer: no spring behind it.
TEST_F(CameraPlacement, ADraggedCameraIsDrawnWhereThePointerPutsItAtOnce) {
    player->seek(0.5, true);
    ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == 0.5 && !player->currentFrame().isNull(); }));
    const QImage first = firstPictureAfter([&] {
        canvas.dragBubble(-100, -40);
        canvas.dragBubble(-200, -80);
        canvas.endBubbleDrag();
    });
    ASSERT_FALSE(first.isNull());
    const QImage dragged = exportedAt(0.5);
    EXPECT_LE(test::meanDifference(first, dragged), 3.0) << "the camera trails the pointer";
    // A corner chosen afterwards moves on its spring again.
    const std::vector<QImage> moving = springFrames([&] { section.choosePosition(0); });
    EXPECT_GE(inBetween(moving, *cameraCentre(dragged), *cameraCentre(exportedAt(0.5))), 3);
}

// The screen narrows and the camera goes into its column (and back) through the places between;
// a column's width changes at once.
TEST_F(CameraPlacement, ALayoutSwitchMovesAndAColumnWidthDoesNot) {
    player->seek(0.5, true);
    ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == 0.5 && !player->currentFrame().isNull(); }));
    const std::optional<QPointF> corner = cameraCentre(player->currentFrame());
    ASSERT_TRUE(corner);
    std::vector<QImage> frames = springFrames([&] { section.setLayout("left"); });
    const QImage inColumn = exportedAt(0.5);
    EXPECT_TRUE(waitFor([&] { return test::meanDifference(player->currentFrame(), inColumn) <= 3.0; }));
    const std::optional<QPointF> column = cameraCentre(player->currentFrame());
    ASSERT_TRUE(column);
    EXPECT_LT(column->x(), frameWidth / 4.0);
    EXPECT_GE(inBetween(frames, *corner, *column), 3) << "the camera jumped into its column";

    // Wider: the first picture after the change is the new placement already.
    const QImage first = firstPictureAfter([&] { section.setColumnWidth(40); });
    ASSERT_FALSE(first.isNull());
    const QImage wider = exportedAt(0.5);
    EXPECT_LE(test::meanDifference(first, wider), 3.0);

    frames = springFrames([&] { section.setLayout("overlay"); });
    EXPECT_GE(inBetween(frames, *cameraCentre(wider), *corner), 3) << "the camera jumped out of its column";
    EXPECT_TRUE(waitFor([&] {
        const std::optional<QPointF> again = cameraCentre(player->currentFrame());
        return again && std::abs(again->x() - corner->x()) <= 1.0 && std::abs(again->y() - corner->y()) <= 1.0;
    }));
}

}  // namespace
}  // namespace brivel
