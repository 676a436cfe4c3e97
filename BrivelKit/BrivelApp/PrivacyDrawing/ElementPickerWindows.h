#pragma once
// The windows of an element-picking session as its controller sees them: one picker panel over
// every display that takes the pointer and the keyboard, the banner at the top of the main
// display, the live preview's panels over the picked elements, and the alert that asks for the
// accessibility service. The live implementation makes Qt Quick windows on the X display; they
// belong to this process, so the screen capture leaves them out of every recording. Tests use a
// fake.
//
// Rectangles are desktop pixels, origin at the top-left corner of the desktop. Main thread.

#include "EditModel/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace brivel {

class ElementPrivacyController;

class ElementPickerWindows {
public:
    struct Screen {
        Rect frame;
        bool isMain = false;
        bool operator==(const Screen&) const = default;
    };

    virtual ~ElementPickerWindows() = default;

    // The displays, in the system's order; the main display's area free of panels and docks.
    virtual std::vector<Screen> screens() const = 0;
    virtual std::optional<Rect> mainVisibleFrame() const = 0;

    // This application's ordinary windows leave the screen for the session and come back after it.
    virtual void hideOwnWindows() = 0;
    virtual void showOwnWindows() = 0;

    // One picker panel over each screen, showing the controller's outlines; the first one gets
    // the keyboard.
    virtual void openPickers(const std::vector<Screen>& screens, ElementPrivacyController& controller) = 0;
    virtual void closePickers() = 0;
    virtual void redrawPickers() = 0;

    // The banner, made on the first call and moved to `frame`.
    virtual void showBanner(const Rect& frame, ElementPrivacyController& controller) = 0;
    virtual void closeBanner() = 0;

    // The preview's panels, one per rectangle in order: reused, moved only when their place
    // changed, the extra ones closed.
    virtual void showPreview(const std::vector<Rect>& rects) = 0;

    // The windows above, as numbers the window list uses.
    virtual std::set<std::uint32_t> windowNumbers() const = 0;

    virtual void beep() = 0;
    // The alert that asks for the accessibility service; its buttons answer through the
    // controller's accessAlertAnswered().
    virtual void presentAccessAlert(ElementPrivacyController& controller) = 0;
    virtual void closeAccessAlert() = 0;
};

}  // namespace brivel
