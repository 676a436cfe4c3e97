/*
 * Checks the rules of RecordingConfiguration: each quality preset's raw name and video bitrate,
 * how a preset turns a screen size and scale into an output size, which sizes are refused with
 * RecordingConfigurationError, the fixed canvases of camera-only takes, and the JSON round trip.
 * Each test builds its configurations through withPreset, which changes only the preset of a
 * default configuration, so every other field keeps its default. Table-driven cases run under
 * SCOPED_TRACE so a failing row names its own inputs.
 */
#include "Recorder/RecordingConfiguration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brivel {
namespace {

RecordingConfiguration withPreset(QualityPreset preset) {
    RecordingConfiguration c;
    c.preset = preset;
    return c;
}

TEST(QualityPreset, OrderRawValuesAndBitrates) {
    ASSERT_EQ(allQualityPresets.size(), 4u);
    const char* raw[] = {"p720", "p1080", "p4k", "native"};
    // Bitrates follow the order of allQualityPresets, so native, at 10 Mbps, sits between the 1080
    // and 4k presets rather than above 4k.
    const int bitrates[] = {4000000, 8000000, 16000000, 10000000};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rawValue(allQualityPresets[i]), raw[i]);
        EXPECT_EQ(RecordingConfiguration::videoBitrate(allQualityPresets[i]), bitrates[i]);
    }
    // Raw names are matched exactly: an upper-case P gives no preset.
    EXPECT_EQ(fromRawValue<QualityPreset>("P720"), std::nullopt);
    EXPECT_EQ(RecordingConfiguration::audioBitrate, 128000);
}

TEST(RecordingConfiguration, ScreenOutputSize) {
    using P = QualityPreset;
    // Fixed presets scale the screen to their height and keep its aspect, and the cases expect
    // even sides: p720 on 1001x601 gives 720 × 1001 / 601 ≈ 1199.2 for the width, expected as
    // 1198, and native 1001x601 drops to 1000x600.
    struct Case { P preset; int w, h; double scale; Dimensions expected; };
    // Scale only matters for native, which multiplies the size by it (1280x720 at 1.5 gives
    // 1920x1080); p1080 at scale 2 still yields 1920x1080, and p4k upscales a 1280x720 screen to
    // 3840x2160.
    const Case cases[] = {
        {P::p720, 1366, 768, 1, {1280, 720}},   {P::p1080, 1366, 768, 2, {1920, 1080}},
        {P::p720, 1001, 601, 1, {1198, 720}},   {P::native, 1001, 601, 1, {1000, 600}},
        {P::native, 1512, 982, 2, {3024, 1964}}, {P::native, 2560, 1440, 3, {5120, 2880}},
        {P::native, 1280, 720, 4, {2560, 1440}}, {P::p4k, 1280, 720, 1, {3840, 2160}},
        {P::native, 1280, 720, 1.5, {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << rawValue(c.preset) << " " << c.w << "x" << c.h << "@" << c.scale);
        EXPECT_EQ(withPreset(c.preset).dimensions(c.w, c.h, c.scale), c.expected);
    }
}

TEST(RecordingConfiguration, RefusesSizesThatCannotBeMade) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* name; QualityPreset preset; int w, h; double scale; };
    // Besides non-positive sides and a NaN, infinite or zero scale, a size whose result cannot fit
    // an int, or one that falls to zero once made even (p720 on 1x2000 gives a width of 720 × 1 /
    // 2000 = 0.36), must throw rather than produce a frame.
    const Case cases[] = {
        {"zero height", QualityPreset::p720, 1280, 0, 1},
        {"negative width", QualityPreset::p1080, -5, 720, 1},
        {"NaN scale", QualityPreset::native, 1280, 720, nan},
        {"infinite scale", QualityPreset::native, 1280, 720, inf},
        {"zero scale", QualityPreset::native, 1280, 720, 0},
        {"width beyond an int", QualityPreset::p4k, 2000000000, 1, 1},
        {"nothing left after evening", QualityPreset::p720, 1, 2000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(withPreset(c.preset).dimensions(c.w, c.h, c.scale), RecordingConfigurationError);
    }
}

TEST(RecordingConfiguration, CameraOnlyOutputSize) {
    // Camera-only sizes ignore the screen: landscape is the preset's 16:9 frame, portrait swaps
    // its sides, square uses the short side, and native is treated as 1080.
    struct Case { QualityPreset preset; Dimensions landscape, portrait, square; };
    const Case cases[] = {
        {QualityPreset::p720, {1280, 720}, {720, 1280}, {720, 720}},
        {QualityPreset::p1080, {1920, 1080}, {1080, 1920}, {1080, 1080}},
        {QualityPreset::p4k, {3840, 2160}, {2160, 3840}, {2160, 2160}},
        {QualityPreset::native, {1920, 1080}, {1080, 1920}, {1080, 1080}},
    };
    for (const Case& c : cases) {
        RecordingConfiguration config = withPreset(c.preset);
        config.mode = RecordingMode::cameraOnly;
        config.cameraCanvasFormat = CameraCanvasFormat::landscape;
        EXPECT_EQ(config.cameraOnlyDimensions(), c.landscape);
        config.cameraCanvasFormat = CameraCanvasFormat::portrait;
        EXPECT_EQ(config.cameraOnlyDimensions(), c.portrait);
        config.cameraCanvasFormat = CameraCanvasFormat::square;
        EXPECT_EQ(config.cameraOnlyDimensions(), c.square);
    }
}

TEST(RecordingConfiguration, JsonForm) {
    RecordingConfiguration full;
    full.mode = RecordingMode::cameraOnly;
    full.cameraCanvasFormat = CameraCanvasFormat::portrait;
    full.preset = QualityPreset::p720;
    full.fps = 30;
    full.captureCamera = true;
    full.captureMic = true;
    full.cameraBackground = CameraBackgroundEffect::blur(12);
    full.cameraShape = CameraShape::rounded;
    full.captureTarget = CaptureTarget::area(3, CaptureAreaPreset::leftHalf);
    full.capturePrivacyPolicy = CapturePrivacyPolicy({"org.example.Secrets"}, {77});
    full.privacyRegions = std::vector<PrivacyRegion>{};
    // A fully set configuration must survive encode, text parse and decode unchanged, including an
    // empty privacy region list.
    EXPECT_EQ(RecordingConfiguration::fromJson(JsonReader::parse(JsonWriter::encode(full.toJson()))), full);

    const RecordingConfiguration plain;
    const Json encoded = plain.toJson();
    // A default configuration leaves its optional fields out of the JSON entirely, so none of
    // these keys is present at all.
    for (const char* absent : {"cameraBackground", "captureTarget", "privacyRegions"}) EXPECT_FALSE(encoded.contains(absent));
    const auto decoded = RecordingConfiguration::fromJson(encoded);
    EXPECT_EQ(decoded, plain);
    EXPECT_FALSE(decoded == full);
    RecordingConfiguration emptyRegions = plain;
    emptyRegions.privacyRegions = std::vector<PrivacyRegion>{};
    EXPECT_FALSE(emptyRegions == plain);  // an empty list is not "none"

    // Each of these keys is required: dropping any one must fail decoding instead of falling back
    // to a default.
    for (const char* key : {"mode", "cameraCanvasFormat", "preset", "fps", "captureCamera", "captureMic",
                            "cursorEnabled", "cameraShape", "capturePrivacyPolicy"}) {
        SCOPED_TRACE(key);
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(RecordingConfiguration::fromJson(missing), JsonDecodingError);
    }
    Json badPreset = encoded;
    // An unknown preset name is a decoding error, not a fallback to another preset.
    badPreset["preset"] = "p8k";
    EXPECT_THROW(RecordingConfiguration::fromJson(badPreset), JsonDecodingError);
}

}  // namespace
}  // namespace brivel
