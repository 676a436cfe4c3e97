#pragma once
// The geometry of the floating camera bubble and of the pill-only panel, in logical pixels with
// the origin at the top left of the screen. Pure functions.

#include "EditModel/CameraShape.h"
#include "EditModel/RecordingMode.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace brivel {

struct CameraBubbleLayout {
    static constexpr double diameter = 180;  // the round bubble; its corner radius is half of it
    static constexpr double margin = 24;     // from the right and bottom edges of the visible frame
    static constexpr double hudWidth = 360;  // the panel of the pill alone
    static constexpr double hudHeight = 60;
    static constexpr double pillGap = 8;  // between the picture and the pill under it
    static constexpr double pillHeight = 40;
    static constexpr double cameraOnlyCornerRadius = 18;

    struct Panel {
        QRectF frame;    // the panel on the screen
        QRectF picture;  // inside the panel
        QRectF pill;     // inside the panel; empty without a pill
        double pictureCornerRadius = diameter / 2;
        bool operator==(const Panel&) const = default;
    };

    // The camera-only canvas's size before scaling: landscape 640 x 360, portrait 360 x 640,
    // square 520 x 520; none (no recorder) 360 x 640.
    static QSizeF cameraOnlyBaseSize(std::optional<CameraCanvasFormat> format);

    // The picture: the round bubble, or for a camera-only take the canvas scaled down (never up) to
    // fit 72 % of the visible frame, whole pixels.
    static QSizeF previewSize(bool cameraOnly, std::optional<CameraCanvasFormat> format,
                              const std::optional<QRectF>& visibleFrame);

    // The bubble panel: the picture on top, centred, and under it, `pillGap` lower, the pill
    // (`pillWidth` its fitting width; none: no pill). At the bottom right of the visible frame,
    // or centred for a camera-only take; without a screen the panel stays at `currentOrigin`.
    // The picture has the shape the take records its camera in (`shape`, as the editor and the
    // export draw it), or for a camera-only take the canvas's rounded corners.
    static Panel bubblePanel(QSizeF previewSize, std::optional<double> pillWidth, bool cameraOnly, CameraShape shape,
                             const std::optional<QRectF>& visibleFrame, QPointF currentOrigin);
    // The corner radius of a picture of that size drawn in `shape`: half its short side for a
    // circle, a fifth of it for the rounded shape, none for the square.
    static double cornerRadius(QSizeF pictureSize, CameraShape shape);

    // The pill-only panel at the bottom right of the visible frame.
    static QRectF hudFrame(const std::optional<QRectF>& visibleFrame, QPointF currentOrigin);
};

}  // namespace brivel
