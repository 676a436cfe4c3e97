#pragma once
// The screen's pictures turned into the encoder's: BGR0 (or BGRA, its alpha
// ignored) of one size into YUV 4:2:0 of the same size, limited range with the
// BT.601 weights, as libswscale makes them by default. One pass over the picture
// with AVX2: each pair of rows gives its two rows of luma and, from each block
// of 2x2 pixels averaged, one row of chroma. libswscale's general path takes
// several passes over the picture (input to planes, horizontal, vertical) for a
// picture that is neither scaled nor cut, at about four times the cost.
//
// Pictures of another format, a size of their own (a window being captured as
// it is resized), odd sides or a processor without AVX2 are not converted here:
// the caller converts them with libswscale.

extern "C" {
#include <libavutil/frame.h>
}

namespace brivel {

class ScreenPictureConverter {
public:
    // Whether `source` converts into `target` here: formats, sides and the processor.
    static bool converts(const AVFrame& source, const AVFrame& target);

    // Converts `source` into the writable planes of `target`; false when it does not
    // convert here (see converts), with `target` untouched.
    static bool convert(const AVFrame& source, AVFrame& target);
};

}  // namespace brivel
