/*
 * Reads displays from a screen content source, turning capture errors into recording errors, and
 * builds DisplayInfo values with scale factor 1.0 and a fallback name from size and 1-based
 * position.
 */
#include "DisplayInfo.h"

#include "Foundation/FileLog.h"
#include "RecordingError.h"

namespace brivel {

namespace {

// Width and height joined by the multiplication sign, e.g. "(1920×1080)".
std::string sizeText(int width, int height) { return "(" + std::to_string(width) + "\u00D7" + std::to_string(height) + ")"; }

std::vector<ScreenDisplayInfo> listedDisplays(ScreenContentSource& source) {
    std::vector<ScreenDisplayInfo> displays;
    try {
        displays = source.content().displays;
    } catch (const ScreenCaptureError& error) {
        // Permission refusals are logged and become permissionDenied; any other capture error
        // becomes deviceUnavailable with its message.
        if (isScreenPermissionError(error)) {
            FileLog::log("DisplayInfo: screen capture refused: " + error.message);
            throw RecordingError::permissionDenied("screen");
        }
        throw RecordingError::deviceUnavailable("screen: " + error.message);
    }
    // An empty list throws too, so callers can rely on at least one display.
    if (displays.empty()) throw RecordingError::deviceUnavailable("screen: no displays available");
    return displays;
}

}  // namespace

DisplayInfo::DisplayInfo(std::uint32_t displayID, int width, int height, double scaleFactor, std::string name)
    : displayID(displayID), width(width), height(height), scaleFactor(scaleFactor), name(std::move(name)) {
    if (this->name.empty()) this->name = "Дисплей " + sizeText(width, height);
}

std::string DisplayInfo::displayName(const ScreenDisplayInfo& display, int index) {
    if (!display.name.empty()) return display.name;
    return "Дисплей " + std::to_string(index) + " " + sizeText(display.frame.width, display.frame.height);
}

std::vector<DisplayInfo> DisplayInfo::allDisplays(ScreenContentSource& source) {
    std::vector<DisplayInfo> result;
    // Counts from 1 in listed order, so unnamed displays read "Дисплей 1 (…)", "Дисплей 2 (…)".
    int index = 1;
    for (const ScreenDisplayInfo& d : listedDisplays(source)) {
        result.emplace_back(d.id, d.frame.width, d.frame.height, 1.0, displayName(d, index));
        ++index;
    }
    return result;
}

DisplayInfo DisplayInfo::mainDisplay(ScreenContentSource& source) {
    const std::vector<ScreenDisplayInfo> displays = listedDisplays(source);
    int index = 1;
    for (const ScreenDisplayInfo& d : displays) {
        if (d.isPrimary) return {d.id, d.frame.width, d.frame.height, 1.0, displayName(d, index)};
        ++index;
    }
    // None is flagged primary: the first, which listedDisplays guarantees exists.
    const ScreenDisplayInfo& first = displays.front();
    return {first.id, first.frame.width, first.frame.height, 1.0, displayName(first, 1)};
}

}  // namespace brivel
