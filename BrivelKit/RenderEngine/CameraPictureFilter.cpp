#include "RenderEngine/CameraPictureFilter.h"

#include "RenderEngine/VisionModuleLoader.h"

namespace brivel {

void CameraPictureFilter::apply(QImage& image, const QRect& area) {
    // Without the picture module the picture is shown as the camera gave it (the loader logs why).
    if (const VisionModule* vision = VisionModuleLoader::module()) vision->filterCameraPicture(image, area);
}

}  // namespace brivel
