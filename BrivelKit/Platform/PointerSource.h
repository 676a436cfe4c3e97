#pragma once
// Where the pointer is and whether its left button is down, read on demand.
// Positions are desktop pixels of the root window, origin top-left, the same
// space as the capture source's cursor frame.

#include <optional>

namespace brivel {

struct PointerState {
    double x = 0;
    double y = 0;
    bool leftButtonDown = false;
    bool operator==(const PointerState&) const = default;
};

// query() is called from one thread at a time (the session handle's pointer
// sampling thread); it answers none when the display cannot be read.
class PointerSource {
public:
    virtual ~PointerSource() = default;
    virtual std::optional<PointerState> query() = 0;
};

}  // namespace brivel
