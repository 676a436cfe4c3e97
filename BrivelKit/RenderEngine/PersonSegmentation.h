#pragma once
// Finds the person in a camera picture: a mask of the picture's size, white where
// the person is. One instance per user (export, bubble, preview), called by one
// thread at a time; it may keep buffers from frame to frame.

#include <QImage>

#include <optional>

namespace brivel {

class PersonSegmentation {
public:
    virtual ~PersonSegmentation() = default;
    // `frame` in any 32-bit format. Grayscale8 of the frame's width and height, or
    // none when the frame is empty or segmentation fails (nothing is reported).
    virtual std::optional<QImage> mask(const QImage& frame) = 0;
};

}  // namespace brivel
