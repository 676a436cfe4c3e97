#pragma once
// The kind of take, and the output canvas of a camera-only take. Stored by raw
// text in project.json, the recording configuration and the recording journal.

#include "Foundation/RawValue.h"

#include <array>
#include <string_view>

namespace brivel {

enum class RecordingMode {
    screen,      // the screen is the picture; a recorded camera is shown with it
    cameraOnly,  // the camera is the picture, on a canvas of the take's CameraCanvasFormat
};

template <>
struct JsonCoding<RecordingMode> : JsonEnumCodingBase<RecordingMode, JsonCoding<RecordingMode>> {
    static constexpr std::pair<RecordingMode, std::string_view> table[] = {
        {RecordingMode::screen, "screen"},
        {RecordingMode::cameraOnly, "cameraOnly"},
    };
};

inline constexpr std::array<RecordingMode, 2> allRecordingModes = {RecordingMode::screen, RecordingMode::cameraOnly};

enum class CameraCanvasFormat { landscape, portrait, square };

template <>
struct JsonCoding<CameraCanvasFormat> : JsonEnumCodingBase<CameraCanvasFormat, JsonCoding<CameraCanvasFormat>> {
    static constexpr std::pair<CameraCanvasFormat, std::string_view> table[] = {
        {CameraCanvasFormat::landscape, "landscape"},
        {CameraCanvasFormat::portrait, "portrait"},
        {CameraCanvasFormat::square, "square"},
    };
};

inline constexpr std::array<CameraCanvasFormat, 3> allCameraCanvasFormats = {
    CameraCanvasFormat::landscape, CameraCanvasFormat::portrait, CameraCanvasFormat::square};

}  // namespace brivel
