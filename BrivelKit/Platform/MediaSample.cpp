#include "MediaSample.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <ctime>

namespace brivel {

Nanoseconds monotonicNanoseconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + Nanoseconds(ts.tv_nsec);
}

std::int64_t MediaSample::byteCount() const {
    if (audio) return static_cast<std::int64_t>(audio->samples.size() * sizeof(float));
    if (video) {
        const int size = av_image_get_buffer_size(static_cast<AVPixelFormat>(video->format), video->width,
                                                  video->height, 1);
        return size > 0 ? size : 0;
    }
    return 0;
}

std::optional<MediaSample> MediaSample::shifted(Nanoseconds shift) const {
    if (!presentationTime) return std::nullopt;
    MediaSample copy = *this;
    copy.presentationTime = *presentationTime - shift;
    return copy;
}

}  // namespace brivel
