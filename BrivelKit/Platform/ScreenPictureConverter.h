#pragma once
// The screen's pictures turned into the encoder's: BGR0 (or BGRA, its alpha
// ignored) of one size into YUV 4:2:0 of the same size, limited range with the
// BT.601 weights, as libswscale makes them by default, by libyuv, which does it
// in one pass with the processor's vector instructions. libswscale's general
// path takes several passes over a picture that is neither scaled nor cut, and
// took a fifth of a screen take's processor time.
//
// Pictures of another format or of a size of their own (a window being captured
// as it is resized) are not converted here: the caller converts them with
// libswscale.

extern "C" {
#include <libavutil/frame.h>
}

namespace brivel {

class ScreenPictureConverter {
public:
    // Converts `source` into the writable planes of `target`; false when it does not
    // convert here (another format or size), with `target` untouched.
    static bool convert(const AVFrame& source, AVFrame& target);
};

}  // namespace brivel
