#include "ScreenPictureConverter.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <libyuv/convert_from_argb.h>

namespace brivel {
namespace {

bool converts(const AVFrame& source, const AVFrame& target) {
    // libyuv's "ARGB" is the word read from memory on a little-endian machine: bytes B, G, R, A.
    return (source.format == AV_PIX_FMT_BGR0 || source.format == AV_PIX_FMT_BGRA) && target.format == AV_PIX_FMT_YUV420P &&
           source.width == target.width && source.height == target.height && source.width > 0 && source.height > 0;
}

}  // namespace

bool ScreenPictureConverter::convert(const AVFrame& source, AVFrame& target) {
    if (!converts(source, target)) return false;
    return libyuv::ARGBToI420(source.data[0], source.linesize[0], target.data[0], target.linesize[0], target.data[1],
                              target.linesize[1], target.data[2], target.linesize[2], source.width, source.height) == 0;
}

}  // namespace brivel
