#pragma once
// The render loop's person masks for the camera background effect.

#include "RenderEngine/PersonSegmentation.h"

#include <QImage>

extern "C" {
#include <libavutil/frame.h>
}

#include <memory>
#include <optional>

namespace brivel {

// The person mask of each frame, asked in frame order. A mask is made anew when none
// was made since the camera last showed, when the source time stepped back or jumped
// more than 0.5 s past the last mask's, or 0.15 s of output time after it; otherwise
// the last one serves again. Frames without a camera picture or a bubble get none.
class PersonMaskState {
public:
    explicit PersonMaskState(std::unique_ptr<PersonSegmentation> segmentation)
        : segmentation(std::move(segmentation)) {}

    std::optional<QImage> next(const AVFrame* camera, bool hasBubble, double outputTime, double sourceTime);

private:
    std::unique_ptr<PersonSegmentation> segmentation;  // none: no background effect to draw
    std::optional<QImage> last;
    double lastOutput = 0;
    double lastSource = 0;
    bool force = true;
};

}  // namespace brivel
