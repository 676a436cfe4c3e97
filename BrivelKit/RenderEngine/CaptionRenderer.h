#pragma once
// Draws burned-in captions one cue at a time: the cue's words in a rounded dark
// box centred near the bottom of the frame, the spoken word in the accent colour.
//
// Text is laid out with Qt's text engine in the Inter font (Debian's
// fonts-inter; Qt substitutes its default font when it is missing), so a
// QGuiApplication must exist. Stateless: any thread, each call draws its own box.

#include "EditModel/CaptionCue.h"

#include <QColor>
#include <QImage>
#include <QPoint>

namespace brivel {

// The box of one cue and where its top-left pixel lies in the frame (top-down).
struct CaptionImage {
    QImage box;  // ARGB32_Premultiplied; transparent outside the rounded box
    QPoint origin;

    bool isNull() const { return box.isNull(); }
};

struct CaptionRenderer {
    static constexpr const char* fontFamily = "Inter";

    // max(min(W, H) x 0.052, 32) pixels.
    static double fontSize(int width, int height);
    static QColor spokenWordColour() { return QColor::fromRgbF(1.0f, 0.23f, 0.36f); }

    // The cue's box for a width x height frame: font size f, paddings max(f x 0.42, 18)
    // and max(f x 0.24, 10), text wrapped at words within W x 0.82 and cut after the
    // last line that fits f x 4.2, box at most W x 0.9 by f x 4.7, black at 72 %,
    // corner radius f x 0.28, its bottom edge H x 0.1 above the frame's bottom.
    // A null image when the box cannot be drawn.
    // (FrameCompositor::drawLayer composites it over a frame.)
    static CaptionImage image(const CaptionCue& cue, int width, int height);
};

}  // namespace brivel
