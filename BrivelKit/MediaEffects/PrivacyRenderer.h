#pragma once
// Burns privacy regions into frames: blur regions first, then black ones, each
// only while it is active (start included, end excluded).
//
// Frames are QImages with a top-left origin; the regions' fractions (y from the
// top) map directly onto rows. A region's rectangle is rounded outwards to whole
// pixels and cut at the frame's edge. A blur region is blurred from the
// untouched input with the frame's edge pixels repeated outwards, so two
// overlapping blur regions each blur the input and a region at the frame's edge
// does not darken.

#include "EditModel/PrivacyRegion.h"
#include "MediaEffects/GaussianBlur.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <vector>

namespace brivel {

// The player's form of the renderer: the regions and the screen media's lead-in
// against the project's source timeline, applied to every decoded frame.
struct PrivacyComposition {
    std::vector<PrivacyRegion> regions;
    double leadIn = 0;  // seconds; source time = composition time - leadIn

    // The frame with the regions active at compositionTime - leadIn.
    QImage apply(const QImage& frame, double compositionTime) const;

    bool operator==(const PrivacyComposition&) const = default;
};

struct PrivacyRenderer {
    static constexpr double defaultBlurStrength = 24;  // for a strength that is not finite
    static constexpr double minimumBlurStrength = 4;
    static constexpr double maximumBlurStrength = 80;
    static constexpr double referenceFrameHeight = 1080;  // strengths are pixels of a frame this high

    // The strength the painter uses: 24 when not finite, else held between 4 and 80.
    static double effectiveStrength(double strength);
    // The blur radius (standard deviation, pixels) on a frame `frameHeight` pixels high.
    static double blurRadius(double strength, int frameHeight);

    // The region's pixels in a frame of `frameSize`: rounded outwards, cut at the frame's
    // edge. None when x, y, width or height is not finite, width or height is not above
    // 0, or nothing of it lies inside the frame.
    static std::optional<QRect> pixelRect(const PrivacyRegion& region, QSize frameSize);

    // A new image of the frame with the regions active at `time` applied. The result is
    // ARGB32_Premultiplied; with nothing active it shares the input's pixels.
    static QImage image(const QImage& frame, const std::vector<PrivacyRegion>& regions, double time);

    // Applies the regions active at `time` to `target`, which holds `source`'s pixels
    // (ARGB32_Premultiplied, same size). Blur reads `source` only; `source` may be
    // Format_RGB32 (read as opaque) or ARGB32_Premultiplied.
    static void render(const QImage& source, QImage& target, const std::vector<PrivacyRegion>& regions,
                       double time);

    // Working memory of renderInPlace(), kept from frame to frame by its owner.
    struct Workspace {
        GaussianBlur::Workspace blur;
        QImage untouched;  // the picture before any region was drawn, when several blur it
    };
    // Applies the regions active at `time` to `picture` (ARGB32_Premultiplied) itself, with
    // the same result as render() from an untouched copy of it: every blur region is made
    // from the picture as it was before any region was drawn.
    static void renderInPlace(QImage& picture, const std::vector<PrivacyRegion>& regions, double time,
                              Workspace& workspace);

    // None for an empty list (play the media as it is); otherwise the per-frame form.
    static std::optional<PrivacyComposition> composition(std::vector<PrivacyRegion> regions, double leadIn);
};

}  // namespace brivel
