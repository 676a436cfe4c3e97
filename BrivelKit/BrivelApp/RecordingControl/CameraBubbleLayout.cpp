/*
 * Computes the bubble's geometry as pure functions. previewSize gives the picture's size, and
 * bubblePanel wraps it with the optional pill below and places the panel on the screen.
 * cornerRadius gives the picture's rounding. hudFrame places the panel that holds only the pill.
 */
#include "CameraBubbleLayout.h"

#include <algorithm>
#include <cmath>

namespace brivel {

QSizeF CameraBubbleLayout::cameraOnlyBaseSize(std::optional<CameraCanvasFormat> format) {
    if (!format) return {360, 640};
    switch (*format) {
    case CameraCanvasFormat::landscape: return {640, 360};
    case CameraCanvasFormat::portrait: return {360, 640};
    case CameraCanvasFormat::square: return {520, 520};
    }
    // Reached only for a value outside the listed enumerators; it falls back to portrait.
    return {360, 640};
}

QSizeF CameraBubbleLayout::previewSize(bool cameraOnly, std::optional<CameraCanvasFormat> format,
                                       const std::optional<QRectF>& visibleFrame) {
    if (!cameraOnly) return {diameter, diameter};
    const QSizeF base = cameraOnlyBaseSize(format);
    if (!visibleFrame) return base;
    // Example: a portrait 360 x 640 canvas on a 1280 x 720 frame: min(0.81, 2.56, 1) = 0.81,
    // floored to 291 x 518.
    const double scale = std::min({visibleFrame->height() * 0.72 / base.height(),
                                   visibleFrame->width() * 0.72 / base.width(), 1.0});
    return {std::floor(base.width() * scale), std::floor(base.height() * scale)};
}

double CameraBubbleLayout::cornerRadius(QSizeF picture, CameraShape shape) {
    // Negative sizes are clamped to a side of 0, so the radius is never negative.
    const double side = std::max(std::min(picture.width(), picture.height()), 0.0);
    switch (shape) {
    case CameraShape::circle: return side / 2;
    case CameraShape::rounded: return 0.2 * side;
    case CameraShape::square: return 0;
    }
    return side / 2;
}

CameraBubbleLayout::Panel CameraBubbleLayout::bubblePanel(QSizeF preview, std::optional<double> pillWidth,
                                                          bool cameraOnly, CameraShape shape,
                                                          const std::optional<QRectF>& visibleFrame,
                                                          QPointF currentOrigin) {
    Panel p;
    double width = std::max(preview.width(), 0.0);
    double extraHeight = 0;
    if (pillWidth) {
        // The pill's slot is at least half the picture's width. Example: a 180-wide picture with a
        // 300-wide pill gives a panel 300 wide, the picture at x = 60 and the pill at x = 0, and
        // 48 more height.
        const double slot = std::max(*pillWidth, preview.width() / 2);
        width = std::max(preview.width(), slot);
        extraHeight = pillGap + pillHeight;
    }
    const double height = preview.height() + extraHeight;
    p.picture = QRectF((width - preview.width()) / 2, 0, preview.width(), preview.height());
    if (pillWidth) p.pill = QRectF((width - *pillWidth) / 2, preview.height() + pillGap, *pillWidth, pillHeight);
    p.pictureCornerRadius = cameraOnly ? cameraOnlyCornerRadius : cornerRadius(preview, shape);
    QPointF origin = currentOrigin;
    if (visibleFrame) {
        // Any screen overrides currentOrigin. Example: a 1920 x 1040 frame and a 300 x 228 panel
        // give (1596, 788) at the bottom right.
        origin = cameraOnly ? QPointF(visibleFrame->center().x() - width / 2, visibleFrame->center().y() - height / 2)
                            : QPointF(visibleFrame->right() - width - margin, visibleFrame->bottom() - height - margin);
    }
    p.frame = QRectF(origin, QSizeF(width, height));
    return p;
}

QRectF CameraBubbleLayout::hudFrame(const std::optional<QRectF>& visibleFrame, QPointF currentOrigin) {
    const QPointF origin = visibleFrame ? QPointF(visibleFrame->right() - hudWidth - margin,
                                                  visibleFrame->bottom() - hudHeight - margin)
                                        : currentOrigin;
    return QRectF(origin, QSizeF(hudWidth, hudHeight));
}

}  // namespace brivel
