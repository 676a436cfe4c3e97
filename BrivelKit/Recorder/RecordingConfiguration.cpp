/*
 * Derives output sizes and bitrates for a recording from its quality preset, and reads and writes
 * the configuration as JSON. dimensions() scales the source to the preset's height, or, for the
 * native preset, by the display scale factor capped at 2. cameraOnlyDimensions() builds a 16:9,
 * 9:16 or square canvas from the preset's side. Sizes from dimensions() pass through evenSide,
 * which keeps each side even and at least 2.
 */
#include "RecordingConfiguration.h"

#include <cmath>
#include <limits>
#include <string>

namespace brivel {
namespace {

// The preset's short side in pixels; native has no fixed side and uses 1080 here.
int presetSide(QualityPreset preset) {
    switch (preset) {
    case QualityPreset::p720: return 720;
    case QualityPreset::p1080: return 1080;
    case QualityPreset::p4k: return 2160;
    case QualityPreset::native: return 1080;
    }
    return 1080;
}

// Truncated toward zero, then the last bit dropped; refuses what no int can hold.
int evenSide(double value, const char* what) {
    // Checked before the cast, because converting a NaN, infinite or too-large double to int is
    // undefined.
    if (!std::isfinite(value) || value >= static_cast<double>(std::numeric_limits<int>::max()))
        throw RecordingConfigurationError(std::string("RecordingConfiguration: ") + what + " is out of range");
    const int truncated = static_cast<int>(value);
    // 1279.9 truncates to 1279 and becomes 1278; anything that ends below 2, negatives included,
    // is refused.
    const int even = truncated / 2 * 2;
    if (even < 2) throw RecordingConfigurationError(std::string("RecordingConfiguration: ") + what + " is empty");
    return even;
}

}  // namespace

// Bits per second for each preset; a value outside the enum gets the 1080p rate.
int RecordingConfiguration::videoBitrate(QualityPreset preset) {
    switch (preset) {
    case QualityPreset::p720: return 4000000;
    case QualityPreset::p1080: return 8000000;
    case QualityPreset::p4k: return 16000000;
    case QualityPreset::native: return 10000000;
    }
    return 8000000;
}

Dimensions RecordingConfiguration::dimensions(int nativeWidth, int nativeHeight, double scaleFactor) const {
    // Both source sides must be positive, so the division below never divides by zero.
    if (nativeWidth <= 0 || nativeHeight <= 0)
        throw RecordingConfigurationError("RecordingConfiguration: source size " + std::to_string(nativeWidth) + "x" +
                                          std::to_string(nativeHeight) + " is not positive");
    if (preset != QualityPreset::native) {
        const int height = presetSide(preset);
        // The width keeps the source's aspect ratio at the preset height: 2880x1800 at 1080p gives
        // 1728, and 1366x768 at 720p gives 1280.625, written as 1280.
        const double width = static_cast<double>(nativeWidth) * height / static_cast<double>(nativeHeight);
        return {evenSide(width, "output width"), height};
    }
    if (!std::isfinite(scaleFactor) || scaleFactor <= 0)
        throw RecordingConfigurationError("RecordingConfiguration: scale factor is not a positive finite number");
    // Scale factors above 2 are clamped: a 1440x900 source at scale 3 records at 2880x1800.
    const double scale = scaleFactor > 2 ? 2 : scaleFactor;
    return {evenSide(nativeWidth * scale, "output width"), evenSide(nativeHeight * scale, "output height")};
}

Dimensions RecordingConfiguration::cameraOnlyDimensions() const {
    const int base = presetSide(preset);
    // The 16:9 long side, made even: 720 gives 1280, 1080 gives 1920 and 2160 gives 3840.
    const int longSide = base * 16 / 9 / 2 * 2;
    switch (cameraCanvasFormat) {
    case CameraCanvasFormat::landscape: return {longSide, base};
    case CameraCanvasFormat::portrait: return {base, longSide};
    case CameraCanvasFormat::square: return {base, base};
    }
    return {longSide, base};
}

// Every field but cameraBackground, captureTarget and privacyRegions is required, and input that
// is not an object fails in expectObject.
RecordingConfiguration RecordingConfiguration::fromJson(const Json& j) {
    json::expectObject(j, "RecordingConfiguration");
    RecordingConfiguration c;
    c.mode = json::required<RecordingMode>(j, "mode");
    c.cameraCanvasFormat = json::required<CameraCanvasFormat>(j, "cameraCanvasFormat");
    c.preset = json::required<QualityPreset>(j, "preset");
    c.fps = json::required<int>(j, "fps");
    c.captureCamera = json::required<bool>(j, "captureCamera");
    c.captureMic = json::required<bool>(j, "captureMic");
    c.cameraBackground = json::optional<CameraBackgroundEffect>(j, "cameraBackground");
    c.cursorEnabled = json::required<bool>(j, "cursorEnabled");
    c.cameraShape = json::required<CameraShape>(j, "cameraShape");
    c.captureTarget = json::optional<CaptureTarget>(j, "captureTarget");
    c.capturePrivacyPolicy = json::required<CapturePrivacyPolicy>(j, "capturePrivacyPolicy");
    c.privacyRegions = json::optional<std::vector<PrivacyRegion>>(j, "privacyRegions");
    return c;
}

// Writes the same twelve keys fromJson reads.
Json RecordingConfiguration::toJson() const {
    Json j = Json::object();
    json::put(j, "mode", mode);
    json::put(j, "cameraCanvasFormat", cameraCanvasFormat);
    json::put(j, "preset", preset);
    json::put(j, "fps", fps);
    json::put(j, "captureCamera", captureCamera);
    json::put(j, "captureMic", captureMic);
    json::put(j, "cameraBackground", cameraBackground);
    json::put(j, "cursorEnabled", cursorEnabled);
    json::put(j, "cameraShape", cameraShape);
    json::put(j, "captureTarget", captureTarget);
    json::put(j, "capturePrivacyPolicy", capturePrivacyPolicy);
    json::put(j, "privacyRegions", privacyRegions);
    return j;
}

}  // namespace brivel
