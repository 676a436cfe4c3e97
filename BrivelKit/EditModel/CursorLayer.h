#pragma once
// Cursor effect settings of a project.

#include "Foundation/Json.h"

namespace brivel {

struct CursorLayer {
    bool enabled = true;
    double size = 1;  // scale of the drawn cursor and its click highlights
    bool clickHighlight = true;
    bool autoZoomOnClicks = false;

    bool operator==(const CursorLayer&) const = default;

    // Every key is optional on read: enabled true, size 1 (unclamped), clickHighlight true, autoZoomOnClicks false.
    static CursorLayer fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
