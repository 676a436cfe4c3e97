#include "VideoEncoderShelf.h"

#include <utility>

namespace brivel {

std::unique_ptr<OpenVideoEncoder> VideoEncoderShelf::take(const VideoChunkFormat& format, bool globalHeader) {
    std::lock_guard guard(lock);
    if (!idle || !(idle->format == format) || idle->globalHeader != globalHeader) return nullptr;
    return std::move(idle);
}

void VideoEncoderShelf::put(std::unique_ptr<OpenVideoEncoder> encoder) {
    {
        std::lock_guard guard(lock);
        std::swap(idle, encoder);
    }
    // `encoder` now holds the one it replaced, if any, which ends here, unlocked.
}

}  // namespace brivel
