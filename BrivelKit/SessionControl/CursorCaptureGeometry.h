#pragma once
// Maps a pointer position on the desktop into the captured picture as the
// fractions the cursor track stores: x from the picture's left edge, y from
// its top edge. The frame and the pointer share the root window's pixel
// space (origin top-left, y downwards), so no axis is flipped.

#include "Recorder/CaptureSourceCatalog.h"

#include <optional>

namespace brivel {

struct NormalizedPoint {
    double x = 0;
    double y = 0;
    bool operator==(const NormalizedPoint&) const = default;
};

struct CursorCaptureGeometry {
    CaptureDesktopRect frame;

    // None when the frame has no area (a side that is not a number included)
    // or the point lies outside it. The left and top edges belong to the
    // frame, the right and bottom edges do not. Allocates nothing.
    std::optional<NormalizedPoint> normalizedPoint(double x, double y) const;

    bool operator==(const CursorCaptureGeometry&) const = default;
};

}  // namespace brivel
