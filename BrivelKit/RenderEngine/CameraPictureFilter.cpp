#include "RenderEngine/CameraPictureFilter.h"

#include "RenderEngine/ModuleLoader.h"

namespace brivel {

void CameraPictureFilter::apply(QImage& image, const QRect& area) {
    // Without the picture module the picture is shown as the camera gave it (the loader logs why).
    if (const VisionModule* vision = ModuleLoader<VisionModule>::module()) vision->filterCameraPicture(image, area);
}

}  // namespace brivel
