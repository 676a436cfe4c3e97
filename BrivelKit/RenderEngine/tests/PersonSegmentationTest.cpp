/*
 * Tests the person segmentation path from the model file to the finished mask. The converter turns
 * the bundled TFLite model into a converted network, and it must refuse damaged or inconsistent
 * inputs with a SegmentationModelError of the expected kind. ConvertedModelCache keeps one
 * converted copy per model on disk. PersonSegmentationLive reduces each frame to a bounded size,
 * runs the network and returns a full-size Grayscale8 mask, and CameraEffectCompositor uses that
 * mask to blur only the background. Tests that need the model or the test photo from the
 * third-party cache skip when those files are absent.
 */
#include "RenderEngine/CameraEffectCompositor.h"
#include "RenderEngine/ConvertedModelCache.h"
#include "RenderEngine/PersonSegmentationLive.h"
#include "RenderEngine/SegmentationModelError.h"
#include "RenderEngine/TfliteOnnxConverter.h"

#include "TemporaryFolder.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace brivel {
namespace {

// Files fetched by scripts/setup into the third-party cache; tests that use them start with
// REQUIRE_FILE.
const std::filesystem::path cacheDir = BRIVEL_THIRD_PARTY_CACHE_DIR;
const std::filesystem::path modelPath = cacheDir / "selfie_segmentation" / "selfie_segmentation.tflite";
const std::filesystem::path photoPath = cacheDir / "test-photos" / "astronaut.png";

// Expands to a bare if statement whose GTEST_SKIP returns from the test body, so use it as a
// statement at the top of a test; `path` is evaluated twice.
#define REQUIRE_FILE(path)                                                                                       \
    if (!std::filesystem::exists(path))                                                                          \
        GTEST_SKIP() << (path).string() << " is missing: run scripts/setup to fetch it"

// Reads the whole file as bytes; a path that cannot be opened reads as an empty vector.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Creates or truncates the file and writes every byte.
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The bound is the longest side of the picture handed to the network (see ReducedSizes); returns
// nullptr when the model cannot be loaded.
std::unique_ptr<PersonSegmentationLive> loadSegmenter(double bound = 256) {
    return PersonSegmentationLive::load(PersonSegmentationLive::Quality::fast, bound, modelPath);
}

// Mean mask level (0..1) over a rectangle.
double meanLevel(const QImage& mask, QRect area) {
    // Reads one byte per pixel, so `mask` must be Grayscale8. QRect's bottom() and right() are
    // inclusive, so the loops cover exactly width x height pixels, matching the divisor: a
    // rectangle that is all 255 gives 1.0.
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) sum += mask.constScanLine(y)[x];
    return sum / (255.0 * area.width() * area.height());
}

// Counts pixels strictly above `level`; with 127 this is the share of the picture taken as the
// person.
double fractionAbove(const QImage& mask, int level) {
    std::int64_t count = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) count += mask.constScanLine(y)[x] > level;
    return double(count) / (double(mask.width()) * mask.height());
}

// A head-and-shoulders figure in the middle of a 1280 x 720 camera frame, on a plain
// wall or on a wall with stripes and furniture-like blocks.
QImage drawnPerson(bool busyBackground, bool withPerson = true) {
    // The wall and furniture are drawn identically whether or not the figure is added, so
    // comparing the two versions pixel by pixel shows exactly where the figure is.
    QImage frame(1280, 720, QImage::Format_RGB32);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wall(0, 0, 1280, 720);
    wall.setColorAt(0, QColor(196, 206, 214));
    wall.setColorAt(1, QColor(150, 162, 175));
    p.fillRect(frame.rect(), wall);
    if (busyBackground) {
        p.setPen(QPen(QColor(120, 130, 140), 3));
        for (int x = 0; x < 1280; x += 80) p.drawLine(x, 0, x, 720);
        p.fillRect(QRect(80, 420, 260, 300), QColor(120, 90, 60));
        p.fillRect(QRect(1000, 100, 180, 220), QColor(70, 110, 80));
    }
    if (!withPerson) return frame;
    QPainterPath body;
    body.moveTo(400, 720);
    body.cubicTo(400, 520, 470, 470, 560, 455);
    body.lineTo(720, 455);
    body.cubicTo(810, 470, 880, 520, 880, 720);
    body.closeSubpath();
    p.fillPath(body, QColor(40, 60, 110));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(224, 172, 140));
    p.drawRect(600, 380, 80, 90);               // neck
    p.drawEllipse(QPoint(640, 300), 105, 130);  // head
    QPainterPath hair;
    hair.moveTo(535, 300);
    hair.cubicTo(530, 150, 750, 150, 745, 300);
    hair.cubicTo(730, 220, 550, 220, 535, 300);
    p.setBrush(QColor(60, 40, 25));
    p.drawPath(hair);
    p.setBrush(QColor(40, 30, 30));
    p.drawEllipse(QPoint(600, 300), 12, 8);
    p.drawEllipse(QPoint(680, 300), 12, 8);
    p.setPen(QPen(QColor(150, 60, 60), 6));
    p.drawArc(QRect(605, 340, 70, 35), 200 * 16, 140 * 16);
    return frame;
}

// Both rectangles lie well inside the figure. The head ellipse spans x 535..745 and y 170..430,
// and headArea covers x 590..689 and y 220..359. The body at y 560..709 is wider than torsoArea's
// x 500..779.
const QRect headArea(590, 220, 100, 140), torsoArea(500, 560, 280, 150);

// Where a walk from `from` towards `to` first enters the figure (`inside` true).
int firstInside(QPoint from, QPoint to, const std::function<bool(QPoint)>& inside) {
    // Each step component is the sign of the difference, -1, 0 or 1, so a walk must be horizontal,
    // vertical or exactly diagonal to reach `to`. The result is the x coordinate for a walk that
    // moves sideways and the y coordinate otherwise. The point `to` itself is never tested, and -1
    // means the figure was not entered.
    const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
    for (QPoint p = from; p != to; p += step)
        if (inside(p)) return step.x() ? p.x() : p.y();
    return -1;
}
// Corner regions far from the head and body; for example the first ends at x 300, while the head
// starts at x 535.
const QRect farAreas[] = {{0, 0, 300, 300}, {980, 0, 300, 400}, {0, 600, 250, 120}, {1030, 600, 250, 120}};

// --- The model converter ---------------------------------------------------------

TEST(TfliteOnnxConverter, RefusesDamagedFilesWithoutReadingOutside) {
    REQUIRE_FILE(modelPath);
    const std::vector<std::uint8_t> model = readBytes(modelPath);
    // Takes the bytes by value, so every case patches its own copy, and writes a native-endian
    // 32-bit value at `pos`.
    const auto at = [](std::vector<std::uint8_t> b, std::size_t pos, std::uint32_t value) {
        std::memcpy(b.data() + pos, &value, 4);
        return b;
    };
    // The first four bytes of a flatbuffer hold the offset of the root table. The table starts
    // with a signed offset that is subtracted from its position to find its vtable, so a large
    // positive value points before the file and a negative one past its end.
    std::uint32_t root;
    std::memcpy(&root, model.data(), 4);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"shorter than a header", {model.begin(), model.begin() + 7}},
        {"cut after the header", {model.begin(), model.begin() + 64}},
        {"cut in half", {model.begin(), model.begin() + std::ptrdiff_t(model.size() / 2)}},
        {"last byte missing", {model.begin(), model.end() - 1}},
        {"not a model", at(model, 4, 0x33333333)},
        {"root past the end", at(model, 0, 0xfffffff0)},
        {"root table's vtable before the file", at(model, root, 0x7ffffff0)},
        {"root table's vtable past the end", at(model, root, 0x80000010)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TfliteOnnxConverter::convert(c.bytes);
            // Reaching this line means a damaged file converted without an error.
            ADD_FAILURE() << "converted";
        } catch (const SegmentationModelError& e) {
            EXPECT_EQ(e.kind(), SegmentationModelError::Kind::damaged) << e.message();
        }
    }
    // Garbled bytes anywhere: either a network or the converter's own error, never a
    // crash or another exception.
    std::mt19937 random(7);
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        std::vector<std::uint8_t> bytes = model;
        // Changes four random bytes. Many of these copies still convert, for example when only
        // weight bytes change, which is why only some are expected to be refused.
        for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] = std::uint8_t(random());
        try {
            TfliteOnnxConverter::convert(bytes);
        } catch (const SegmentationModelError&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(TfliteOnnxConverter, RefusesInconsistentOrForeignNetworks) {
    REQUIRE_FILE(modelPath);
    const TfliteModel model = TfliteModel::parse(readBytes(modelPath));
    const ConvertedNetwork converted = TfliteOnnxConverter::convert(model);
    // Shapes are checked as (channels, height, width): a 3-channel 256 x 256 picture in and one
    // 256 x 256 plane out.
    EXPECT_EQ(std::make_tuple(converted.inputChannels, converted.inputHeight, converted.inputWidth), std::make_tuple(3, 256, 256));
    EXPECT_EQ(std::make_tuple(converted.outputChannels, converted.outputHeight, converted.outputWidth), std::make_tuple(1, 256, 256));

    // Returns a reference into the model it is given, so each change edits that copy. If the test
    // model lacks the operator, the logic_error escapes the SegmentationModelError catch and fails
    // the test.
    const auto first = [](TfliteModel& m, int code) -> TfliteOperator& {
        for (TfliteOperator& op : m.operators)
            if (op.code == code) return op;
        throw std::logic_error("operator missing from the test model");
    };
    using Kind = SegmentationModelError::Kind;
    struct Case {
        const char* name;
        std::function<void(TfliteModel&)> change;
        Kind expected;
    };
    const Case cases[] = {
        {"unknown operator", [&](TfliteModel& m) { first(m, TfliteOperator::relu).code = 99; }, Kind::unsupported},
        {"unknown custom operator", [&](TfliteModel& m) { first(m, TfliteOperator::custom).customCode = "Other"; }, Kind::unsupported},
        {"ReLU6 fused into a convolution",
         [&](TfliteModel& m) { first(m, TfliteOperator::conv2d).options.activation = TfliteOptions::Activation::relu6; },
         Kind::unsupported},
        {"two outputs", [](TfliteModel& m) { m.outputs.push_back(m.outputs[0]); }, Kind::unsupported},
        {"stride that disagrees with the output size",
         [&](TfliteModel& m) { first(m, TfliteOperator::conv2d).options.strideW = 1; }, Kind::damaged},
        {"weights of another shape",
         [&](TfliteModel& m) { m.tensors[std::size_t(first(m, TfliteOperator::conv2d).inputs[1])].shape[3] = 4; },
         Kind::damaged},
        {"fp16 weights cut short",
         [&](TfliteModel& m) { m.buffers[m.tensors[std::size_t(first(m, TfliteOperator::dequantize).inputs[0])].buffer].resize(6); },
         Kind::damaged},
        {"input read before it is produced",
         [&](TfliteModel& m) { first(m, TfliteOperator::conv2d).inputs[0] = m.outputs[0]; }, Kind::damaged},
        {"transposed convolution without its options",
         [&](TfliteModel& m) { first(m, TfliteOperator::custom).customOptions.clear(); }, Kind::damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from the unchanged parsed model, so one change never leaks into the
        // next case.
        TfliteModel changed = model;
        c.change(changed);
        try {
            TfliteOnnxConverter::convert(changed);
            ADD_FAILURE() << "converted";
        } catch (const SegmentationModelError& e) {
            EXPECT_EQ(e.kind(), c.expected) << e.message();
        }
    }
}

// --- The segmenter ----------------------------------------------------------------

TEST(PersonSegmentationLive, ReducedSizes) {
    // Traced against the cases: the longer side becomes the bound and the other side is scaled and
    // rounded. For 720 x 1280 with bound 200, the width is 720 x 200 / 1280 = 112.5, which rounds
    // to 113. There is no size when the longer side is already within the bound or when the bound
    // is not positive.
    struct Case {
        int width, height;
        double bound;
        std::optional<QSize> expected;
    };
    const Case cases[] = {
        {1280, 720, 256, QSize(256, 144)}, {1280, 720, 384, QSize(384, 216)}, {720, 1280, 200, QSize(113, 200)},
        {4, 1, 2, QSize(2, 1)},            // 0.5 rounds away from zero
        {4, 3, 2, QSize(2, 2)},            // 1.5 too
        {1000, 1, 10, QSize(10, 1)},       // never below one pixel
        {256, 100, 256, std::nullopt},     // already at the bound
        {200, 100, 256, std::nullopt},     // below it
        {1280, 720, 0, std::nullopt},      // 0 never reduces
        {1280, 720, -5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bound " << c.bound);
        EXPECT_EQ(PersonSegmentationLive::reducedSize(c.width, c.height, c.bound), c.expected);
    }
}

// Checks the lookup order: the cache copy when nothing else exists, then a user copy under
// XDG_DATA_HOME/Brivel/models, then BRIVEL_SEGMENTATION_MODEL above both.
TEST(PersonSegmentationLive, DefaultModelPathPrefersTheEnvironmentThenTheUsersCopy) {
    test::TemporaryFolder folder;
    const auto restore = [](const char* name, const char* old) {
        if (old) setenv(name, old, 1);
        else unsetenv(name);
    };
    const std::string oldModel = std::getenv("BRIVEL_SEGMENTATION_MODEL") ? std::getenv("BRIVEL_SEGMENTATION_MODEL") : "";
    const std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    // Kept apart from the saved strings, because a variable set to an empty value must be restored
    // as set, not removed.
    const bool hadModel = std::getenv("BRIVEL_SEGMENTATION_MODEL"), hadData = std::getenv("XDG_DATA_HOME");

    unsetenv("BRIVEL_SEGMENTATION_MODEL");
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    EXPECT_EQ(PersonSegmentationLive::defaultModelPath(), modelPath);  // nothing installed for the user
    const auto installed = folder.path() / "Brivel" / "models" / "selfie_segmentation.tflite";
    std::filesystem::create_directories(installed.parent_path());
    // Three bytes are enough, because the copy is chosen by its existence, not by whether it holds
    // a model.
    writeBytes(installed, {1, 2, 3});
    EXPECT_EQ(PersonSegmentationLive::defaultModelPath(), installed);
    setenv("BRIVEL_SEGMENTATION_MODEL", "/somewhere/else.tflite", 1);
    EXPECT_EQ(PersonSegmentationLive::defaultModelPath(), "/somewhere/else.tflite");

    // Restores both variables, so later tests in the process see the environment they started
    // with.
    restore("BRIVEL_SEGMENTATION_MODEL", hadModel ? oldModel.c_str() : nullptr);
    restore("XDG_DATA_HOME", hadData ? oldData.c_str() : nullptr);
}

TEST(PersonSegmentationLive, NoSegmenterWithoutAUsableModel) {
    REQUIRE_FILE(modelPath);
    test::TemporaryFolder folder;
    const std::vector<std::uint8_t> model = readBytes(modelPath);
    // Drops the last 1000 bytes, so the file has a valid start but ends inside the model.
    writeBytes(folder / "cut.tflite", {model.begin(), model.begin() + std::ptrdiff_t(model.size() - 1000)});
    writeBytes(folder / "empty.tflite", {});
    std::filesystem::create_directories(folder / "folder.tflite");
    for (const char* name : {"missing.tflite", "cut.tflite", "empty.tflite", "folder.tflite"}) {
        SCOPED_TRACE(name);
        // Each unusable path yields nullptr rather than an exception.
        EXPECT_EQ(PersonSegmentationLive::load(PersonSegmentationLive::Quality::fast, 256, folder / name), nullptr);
    }
    const auto segmenter = loadSegmenter();
    ASSERT_NE(segmenter, nullptr);
    // The segmenter reports the bound and quality it was loaded with.
    EXPECT_EQ(segmenter->maxDownscaledDimension(), 256);
    EXPECT_EQ(segmenter->quality(), PersonSegmentationLive::Quality::fast);
}

// A process converts the model only when no sound conversion of those very bytes is kept.
TEST(ConvertedModelCache, ConvertsOnceAndAgainOnlyForADamagedCopy) {
    REQUIRE_FILE(modelPath);
    test::TemporaryFolder folder;
    const std::vector<std::uint8_t> model = readBytes(modelPath);
    using Source = ConvertedModelCache::Source;

    // The first load converts and keeps the result in the folder; the second reads the kept copy
    // and must give an equal network.
    const auto first = ConvertedModelCache::load(model, folder / "models");
    EXPECT_EQ(first.source, Source::converted);
    const auto second = ConvertedModelCache::load(model, folder / "models");
    EXPECT_EQ(second.source, Source::stored);
    EXPECT_EQ(second.network, first.network);

    std::vector<std::filesystem::path> stored;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "models")) stored.push_back(entry.path());
    // One kept file for one model.
    ASSERT_EQ(stored.size(), 1u);
    const std::vector<std::uint8_t> sound = readBytes(stored[0]);
    std::vector<std::uint8_t> flipped = sound;
    // Flips a single bit in the middle byte of the kept copy.
    flipped[flipped.size() / 2] ^= 0x40;
    const std::vector<std::uint8_t> cut(sound.begin(), sound.end() - 100);
    std::vector<std::uint8_t> otherSizes = sound;
    // Turns the first " 256 " within the first 200 bytes of the kept copy into " 156 ", so the
    // copy stays well formed but records other sizes.
    otherSizes[std::string_view(reinterpret_cast<const char*>(sound.data()), 200).find(" 256 ") + 1] = '1';
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, std::vector<std::uint8_t>>>{
             {"a byte changed", flipped}, {"cut short", cut}, {"sizes changed", otherSizes}, {"empty", {}}}) {
        SCOPED_TRACE(name);
        writeBytes(stored[0], bytes);
        const auto again = ConvertedModelCache::load(model, folder / "models");
        EXPECT_EQ(again.source, Source::converted);
        EXPECT_EQ(again.network, first.network);
        // After each reconversion the damaged copy has been overwritten with the sound bytes.
        EXPECT_EQ(readBytes(stored[0]), sound) << "the damaged copy is replaced";
    }

    // Another model is not taken for this one; a folder that cannot be made costs only the keeping.
    std::vector<std::uint8_t> changed = model;
    // One appended byte makes these different model bytes, and they must not be served the copy
    // kept for the original.
    changed.push_back(0);
    EXPECT_NE(ConvertedModelCache::load(changed, folder / "models").source, Source::stored);
    // A regular file where a folder is needed means the models folder cannot be created; loading
    // must still convert and return the same network.
    writeBytes(folder / "a file", {1});
    const auto unkept = ConvertedModelCache::load(model, folder / "a file" / "models");
    EXPECT_EQ(unkept.source, Source::converted);
    EXPECT_EQ(unkept.network, first.network);
}

TEST(PersonSegmentationLive, FindsTheDrawnPerson) {
    REQUIRE_FILE(modelPath);
    const auto segmenter = loadSegmenter();
    ASSERT_NE(segmenter, nullptr);
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy background" : "plain background");
        const QImage frame = drawnPerson(busy);
        const std::optional<QImage> mask = segmenter->mask(frame);
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->format(), QImage::Format_Grayscale8);
        EXPECT_EQ(mask->size(), frame.size());
        // A network converted with channels swapped, kernels in the wrong order or the
        // padding on the wrong side falls below these.
        EXPECT_GT(meanLevel(*mask, headArea), 0.95);
        EXPECT_GT(meanLevel(*mask, torsoArea), 0.95);
        for (const QRect& area : farAreas) EXPECT_LT(meanLevel(*mask, area), 0.05) << area.x() << "," << area.y();
        // The outline follows the figure's to within 6 pixels, a little over one pixel of
        // the network's view: resizes sampled at the wrong pixel centres move it further.
        const QImage wall = drawnPerson(busy, false);
        // The two drawings differ only where the figure was painted.
        const auto drawn = [&](QPoint p) { return frame.pixel(p) != wall.pixel(p); };
        // A pixel counts as masked above the midpoint level.
        const auto masked = [&](QPoint p) { return mask->constScanLine(p.y())[p.x()] > 127; };
        const std::pair<QPoint, QPoint> walks[] = {
            {{300, 300}, {640, 300}}, {{980, 300}, {640, 300}},  // sides of the head
            {{640, 20}, {640, 300}},                             // top of the head
            {{200, 650}, {640, 650}}, {{1080, 650}, {640, 650}}, // sides of the body
        };
        for (const auto& [from, to] : walks) {
            const int edge = firstInside(from, to, drawn);
            // Guards against a walk that never reaches the figure, which would make the comparison
            // meaningless.
            ASSERT_GE(edge, 0);
            EXPECT_NEAR(firstInside(from, to, masked), edge, 6) << "from " << from.x() << "," << from.y();
        }

        // The same picture in another 32-bit layout gives the same mask.
        const std::optional<QImage> other = segmenter->mask(frame.convertToFormat(QImage::Format_RGBA8888));
        ASSERT_TRUE(other);
        EXPECT_NEAR(meanLevel(*other, headArea), meanLevel(*mask, headArea), 0.01);
        EXPECT_NEAR(fractionAbove(*other, 127), fractionAbove(*mask, 127), 0.002);
    }
}

TEST(PersonSegmentationLive, MasksAPhotoAndTheBlurStaysBehindThePerson) {
    REQUIRE_FILE(modelPath);
    REQUIRE_FILE(photoPath);
    const auto segmenter = loadSegmenter();
    ASSERT_NE(segmenter, nullptr);
    const QImage photo = QImage(QString::fromStdString(photoPath.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(photo.size(), QSize(512, 512));
    const std::optional<QImage> mask = segmenter->mask(photo);
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->size(), photo.size());
    // The 512 x 512 photo is reduced to the 256 bound on both sides.
    EXPECT_EQ(segmenter->pooledSize(), QSize(256, 256));
    const double person = fractionAbove(*mask, 127);
    // About 52% to 57% of the photo is expected to be the person.
    EXPECT_GT(person, 0.52);
    EXPECT_LT(person, 0.57);
    EXPECT_GT(meanLevel(*mask, QRect(200, 60, 60, 60)), 0.95);  // the face
    EXPECT_LT(meanLevel(*mask, QRect(400, 0, 112, 100)), 0.05);  // the sky beside the helmet

    // The blur is applied through the mask. Pixels the mask marks fully as the person must stay
    // within 3 summed levels of the photo, and fully background pixels must change. Partial mask
    // levels at the outline are left out of both counts.
    const QImage composite = CameraEffectCompositor::apply(CameraBackgroundEffect::blur(0.7), photo, &*mask);
    ASSERT_EQ(composite.size(), photo.size());
    int personPixels = 0, backgroundPixels = 0, personMoved = 0;
    double backgroundChange = 0;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const QRgb a = photo.pixel(x, y), b = composite.pixel(x, y);
            const int change = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            const int level = mask->constScanLine(y)[x];
            if (level == 255) {
                ++personPixels;
                personMoved += change > 3;
            } else if (level == 0) {
                ++backgroundPixels;
                backgroundChange += change / 3.0;
            }
        }
    ASSERT_GT(personPixels, 50000);
    ASSERT_GT(backgroundPixels, 30000);
    EXPECT_EQ(personMoved, 0);
    EXPECT_GT(backgroundChange / backgroundPixels, 8.0);  // mean change per channel level

    // Written out for a person to look at; nothing checks the files.
    const std::filesystem::path out = BRIVEL_TEST_OUTPUT_DIR;
    composite.save(QString::fromStdString((out / "segmentation-astronaut-blur.png").string()));
    mask->save(QString::fromStdString((out / "segmentation-astronaut-mask.png").string()));
}

// The reduced buffer is kept while the reduced size stays the same and is made again when that
// size changes. 1920 x 1080 reduces to 256 x 144, just as 1280 x 720 does, and reuses the buffer.
// 640 x 480 needs 256 x 192. 333 x 177 gives 177 x 256 / 333 = 136.07, so a new 256 x 136 buffer.
TEST(PersonSegmentationLive, KeepsTheReducedBufferWhileTheReducedSizeStays) {
    REQUIRE_FILE(modelPath);
    const auto segmenter = loadSegmenter(256);
    ASSERT_NE(segmenter, nullptr);
    // No buffer exists before the first mask is made.
    EXPECT_EQ(segmenter->poolCreations(), 0);
    struct Step {
        QSize frame;
        int creations;
        QSize pooled;
    };
    const Step steps[] = {
        {{1280, 720}, 1, {256, 144}}, {{1280, 720}, 1, {256, 144}},
        {{1920, 1080}, 1, {256, 144}},  // another frame size, same reduced size
        {{640, 480}, 2, {256, 192}},    {{1280, 720}, 3, {256, 144}}, {{640, 480}, 4, {256, 192}},
        {{200, 120}, 4, {256, 192}},    // at full size: the buffer is neither used nor replaced
        {{333, 177}, 5, {256, 136}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.frame.width() << "x" << s.frame.height());
        QImage frame(s.frame, QImage::Format_ARGB32);
        frame.fill(qRgb(90, 120, 150));
        const std::optional<QImage> mask = segmenter->mask(frame);
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->size(), s.frame);
        EXPECT_EQ(segmenter->poolCreations(), s.creations);
        EXPECT_EQ(segmenter->pooledSize(), s.pooled);
    }
    // A null picture and a zero-width picture give no mask.
    EXPECT_FALSE(segmenter->mask(QImage()));
    EXPECT_FALSE(segmenter->mask(QImage(0, 10, QImage::Format_ARGB32)));

    // A bound of 0 never reduces.
    const auto unbounded = loadSegmenter(0);
    ASSERT_NE(unbounded, nullptr);
    const std::optional<QImage> mask = unbounded->mask(drawnPerson(false));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->size(), QSize(1280, 720));
    EXPECT_EQ(unbounded->poolCreations(), 0);
    EXPECT_GT(meanLevel(*mask, headArea), 0.95);
}

}  // namespace
}  // namespace brivel
