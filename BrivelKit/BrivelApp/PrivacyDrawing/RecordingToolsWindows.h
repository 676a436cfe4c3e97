#pragma once
// The windows of the drawing tools as their controller sees them: one transparent overlay per
// display, which takes the pointer and the keyboard while a tool is active and lets them pass
// otherwise, and the floating toolbar. The live implementation makes Qt Quick windows on the X
// display; they belong to this process, so the screen capture leaves them out of every
// recording. Tests use a fake.
//
// Rectangles are desktop pixels, origin at the top-left corner of the desktop (the store's
// space). Main thread.

#include "EditModel/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace brivel {

class RecordingToolsController;

class RecordingToolsWindows {
public:
    struct Screen {
        Rect frame;
        bool isMain = false;
        bool operator==(const Screen&) const = default;
    };

    virtual ~RecordingToolsWindows() = default;

    // The displays, in the system's order.
    virtual std::vector<Screen> screens() const = 0;
    // The main display's area free of panels and docks; none without a display.
    virtual std::optional<Rect> mainVisibleFrame() const = 0;
    // Called after the displays changed; none stops listening.
    virtual void setScreensChangedHandler(std::function<void()> handler) = 0;

    // Opens an overlay over `screen` showing the controller's marks and answers its window number.
    virtual std::uint32_t openOverlay(const Screen& screen, bool takesInput, RecordingToolsController& controller) = 0;
    virtual void closeOverlays() = 0;
    virtual void setOverlaysTakeInput(bool takesInput) = 0;
    // Gives the keyboard to the overlay at that index (in the order they were opened).
    virtual void focusOverlay(std::size_t index) = 0;
    // Redraws that part of every overlay (none: all of it).
    virtual void redrawOverlays(std::optional<Rect> area) = 0;

    // The toolbar, made on the first call; answers its fitting size.
    virtual Size prepareToolbar(RecordingToolsController& controller) = 0;
    virtual void showToolbar(const Rect& frame) = 0;
    virtual void hideToolbar() = 0;
    virtual void destroyToolbar() = 0;
    // Gives the keyboard to the toolbar's first control.
    virtual void focusToolbar() = 0;
    // Where the toolbar stands while it is shown; none while hidden.
    virtual std::optional<Rect> visibleToolbarFrame() const = 0;
};

}  // namespace brivel
