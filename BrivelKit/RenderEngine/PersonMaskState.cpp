/*
 * Decides for each frame whether to segment the camera picture anew or to hand back the last mask.
 * It keeps that mask together with the output and source times it was made at.
 */
#include "RenderEngine/PersonMaskState.h"

#include "MediaEffects/FrameAdapter.h"

namespace brivel {

std::optional<QImage> PersonMaskState::next(const AVFrame* camera, bool hasBubble, double outputTime, double sourceTime) {
    if (!camera || !hasBubble || !segmentation) {
        // Forcing here makes the next frame that has a camera picture segment at once.
        last.reset();
        force = true;
        return std::nullopt;
    }
    // With lastSource 10.0, a source time of 10.4 reuses the mask unless 0.15 s of output time has
    // passed. A source time of 10.6 segments again.
    if (force || sourceTime < lastSource || sourceTime > lastSource + 0.5 || outputTime >= lastOutput + 0.15) {
        const std::optional<QImage> picture = FrameAdapter::image(*camera);
        last = picture ? segmentation->mask(*picture) : std::nullopt;
        lastOutput = outputTime;
        lastSource = sourceTime;
        force = false;
    }
    return last;  // shares the pixels
}

}  // namespace brivel
