#pragma once
// What the recorder asks of the element picker: the tracker handed to every
// take, the picking session, and the element look-ups behind the drawing
// tools' blur tool. Points are desktop pixels, origin top-left. Main thread;
// every callback comes back on the main thread.

#include "Recorder/ScreenTrackRecorderLive.h"

#include "EditModel/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace brivel {

// What a one-click pick did: `picked` carries the new count; `notFound`: no element lies under
// the point; `limitReached`: the element is new but as many as can be hidden are picked already.
struct ElementToggleAnswer {
    enum class Kind { picked, notFound, limitReached };
    Kind kind = Kind::notFound;
    int count = 0;
    bool operator==(const ElementToggleAnswer&) const = default;
};

class ElementPrivacyControlling {
public:
    virtual ~ElementPrivacyControlling() = default;

    virtual std::shared_ptr<ScreenElementPrivacyProviding> tracker() const = 0;

    // Starts a picking session and returns at once; does nothing while one runs.
    virtual void begin(std::function<void(int count)> onCountChanged, std::function<void()> onDone) = 0;
    // Whether the picking panels are on screen.
    virtual bool isPicking() const = 0;
    // Ends a picking session without calling its completion, restoring the elements held before it.
    virtual void finishCancelled() = 0;
    virtual void stopPreview() = 0;

    // Windows of this application the picker and the tracker must look through.
    virtual void setIgnoredWindows(std::set<std::uint32_t> windows) = 0;
    virtual void probe(Point at, std::function<void(std::optional<Rect>)> completion) = 0;
    // Adds or removes the element under the point.
    virtual void toggle(Point at, std::function<void(ElementToggleAnswer)> completion) = 0;
    // Forgets every picked element at once.
    virtual void clearPicked() = 0;

    virtual bool accessibilityTrusted() const = 0;
    virtual void presentAccessAlert() = 0;
};

}  // namespace brivel
