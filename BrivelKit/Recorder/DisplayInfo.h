#pragma once
// The displays that screen capture can record, with a readable name for each,
// as the launcher lists them. X11 displays are RandR monitors; they have one
// pixel per point.

#include "Platform/ScreenCapture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brivel {

struct DisplayInfo {
    std::uint32_t displayID = 0;
    int width = 0;   // points
    int height = 0;  // points
    double scaleFactor = 2.0;
    std::string name;

    // An empty name becomes "Дисплей (1920×1080)".
    DisplayInfo(std::uint32_t displayID, int width, int height, double scaleFactor, std::string name);

    // The primary display (else the first). Throws RecordingError::deviceUnavailable.
    static DisplayInfo mainDisplay(ScreenContentSource& source);
    // Every display in RandR order. Throws RecordingError::deviceUnavailable.
    static std::vector<DisplayInfo> allDisplays(ScreenContentSource& source);

    // The monitor's own name when it has one, else "Дисплей 2 (2560×1440)".
    static std::string displayName(const ScreenDisplayInfo& display, int index);

    bool operator==(const DisplayInfo&) const = default;
};

}  // namespace brivel
