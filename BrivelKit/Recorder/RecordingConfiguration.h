#pragma once
// What one take records and how: screen or camera-only, the canvas of a
// camera-only take, the quality preset, the frame rate, camera and microphone
// on or off, the camera's background effect and shape, the cursor effect, what
// is captured and what is kept out of the capture, and the privacy regions
// burnt into the screen video.

#include "CaptureTarget.h"
#include "Project/Dimensions.h"

#include "EditModel/CameraBackgroundEffect.h"
#include "EditModel/CameraShape.h"
#include "EditModel/PrivacyRegion.h"
#include "EditModel/RecordingMode.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace brivel {

enum class QualityPreset { p720, p1080, p4k, native };

template <>
struct JsonCoding<QualityPreset> : JsonEnumCodingBase<QualityPreset, JsonCoding<QualityPreset>> {
    static constexpr std::pair<QualityPreset, std::string_view> table[] = {
        {QualityPreset::p720, "p720"},
        {QualityPreset::p1080, "p1080"},
        {QualityPreset::p4k, "p4k"},
        {QualityPreset::native, "native"},
    };
};

// In the order the launcher offers them.
inline constexpr std::array<QualityPreset, 4> allQualityPresets = {QualityPreset::p720, QualityPreset::p1080,
                                                                   QualityPreset::p4k, QualityPreset::native};

// A source size or scale factor from which no output size can be made.
struct RecordingConfigurationError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct RecordingConfiguration {
    static constexpr int audioBitrate = 128000;  // bits per second of every recorded audio track

    RecordingMode mode = RecordingMode::screen;
    CameraCanvasFormat cameraCanvasFormat = CameraCanvasFormat::landscape;  // camera-only takes only
    QualityPreset preset = QualityPreset::p1080;
    int fps = 30;
    bool captureCamera = false;
    bool captureMic = false;
    std::optional<CameraBackgroundEffect> cameraBackground;
    bool cursorEnabled = true;
    CameraShape cameraShape = CameraShape::circle;
    std::optional<CaptureTarget> captureTarget;
    CapturePrivacyPolicy capturePrivacyPolicy;
    std::optional<std::vector<PrivacyRegion>> privacyRegions;  // absent and empty are different values

    bool operator==(const RecordingConfiguration&) const = default;

    // Average bits per second of the screen video for the preset.
    static int videoBitrate(QualityPreset preset);
    int videoBitrate() const { return videoBitrate(preset); }

    // Output size of a screen take from the captured source's size in logical
    // pixels and its scale factor. Fixed presets keep the preset's height and the
    // source's aspect ratio; native records the source's pixels at a scale of at
    // most 2. Both sides are even. Throws RecordingConfigurationError for a size
    // that is not positive, a scale factor that is not a positive finite number,
    // or a result that has no usable even size or does not fit an int.
    Dimensions dimensions(int nativeWidth, int nativeHeight, double scaleFactor) const;

    // Output size of a camera-only take: base side 720, 1080, 2160 (native: 1080)
    // and a 16:9 long side, laid out by the canvas format.
    Dimensions cameraOnlyDimensions() const;

    static RecordingConfiguration fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
