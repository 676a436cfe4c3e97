#pragma once

#include "CaptureSourceCatalog.h"

#include "EditModel/ScreenAnnotationSnapshot.h"

#include <cstdint>

namespace brivel {

// The drawing tools' live drawings and blur rectangles.
class ScreenAnnotationProviding {
public:
    virtual ~ScreenAnnotationProviding() = default;
    virtual std::int64_t annotationRevision() const = 0;  // changes with every change of the drawings
    virtual ScreenAnnotationSnapshot annotationSnapshot(const CaptureDesktopRect& captureFrame) = 0;
};

}  // namespace brivel
