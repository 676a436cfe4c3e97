#pragma once
// Turns a take's capture target and privacy policy into what the screen track
// recorder opens: the stream configuration (what is grabbed and which windows
// are kept out of it), the picture's size in points, its scale factor and the
// desktop rectangle of the captured picture (the frame that cursor positions
// and live privacy rectangles are related to). Reads the screen afresh on
// every call; holds nothing else but the privacy policy, which may change while
// a take runs (under a lock), so any number of calls may run at once.

#include "CaptureSourceCatalog.h"
#include "CaptureTargetResolver.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace brivel {

struct LiveCaptureSource {
    ScreenStreamConfiguration filter;  // the frame rate is the recorder's to set
    std::optional<CaptureSourceRect> sourceRectInPoints;  // areas only
    int widthInPoints = 0;
    int heightInPoints = 0;
    double backingScaleFactor = 1;
    // The captured rectangle on the desktop, origin top-left like every other
    // rectangle here (for areas too: the rectangle actually captured).
    CaptureDesktopRect cursorFrame;
    bool operator==(const LiveCaptureSource&) const = default;
};

class ScreenCaptureSourceFactory {
public:
    // `target` absent: the main (primary) display. `ownApplicationBundleIdentifier`
    // present and not blank: this process's windows are always kept out of display captures.
    ScreenCaptureSourceFactory(std::optional<CaptureTarget> target, CapturePrivacyPolicy privacy,
                               std::optional<std::string> ownApplicationBundleIdentifier,
                               std::shared_ptr<ScreenContentSource> content = nullptr);

    // Throws CaptureTargetError, or RecordingError::permissionDenied("screen")
    // when there is no display or the display server refuses the connection.
    LiveCaptureSource resolve() const;

    // What the capture keeps out; a change holds for every later resolve().
    CapturePrivacyPolicy privacy() const;
    void setPrivacy(CapturePrivacyPolicy policy);

    const std::optional<CaptureTarget> target;
    const std::optional<std::string> ownApplicationBundleIdentifier;

private:
    std::shared_ptr<ScreenContentSource> content;
    mutable std::mutex privacyLock;  // guards privacyPolicy
    CapturePrivacyPolicy privacyPolicy;
};

}  // namespace brivel
