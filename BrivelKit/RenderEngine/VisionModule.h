#pragma once
// The picture work done with OpenCV: the camera picture's clean-up, area reduction and the person
// segmentation network. It lives in a module library of its own, libbrivel-vision.so, which the
// application opens when the work is first needed (ModuleLoader), so that neither OpenCV nor
// the libraries it pulls in are mapped before main(). The module is built with the application;
// its entry, `brivel_vision_module`, returns the one VisionModule it holds.
//
// Nothing here throws or logs: a failure gives no result and the caller carries on without it.
// Any thread; a SegmentationNetwork is used by one thread at a time.

#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>
#include <string_view>

namespace brivel {

class SegmentationNetwork {
public:
    virtual ~SegmentationNetwork() = default;
    // The person probability of `picture` (32-bit, BGRA bytes) as a Grayscale8 mask of `size`;
    // none when the run fails or gives an output of another shape.
    virtual std::optional<QImage> run(const QImage& picture, QSize size) = 0;
};

class VisionModule {
public:
    // The network's single input is 1 x 3 x height x width (RGB), its output 1 x 1 x height x width.
    struct NetworkShape {
        int inputWidth = 0, inputHeight = 0;
        int outputWidth = 0, outputHeight = 0;
    };

    // CameraPictureFilter::apply's work: `area` of `image` (32-bit, opaque) in place.
    virtual void filterCameraPicture(QImage& image, const QRect& area) const = 0;
    // `from` reduced into `into` (both 32-bit) by area averaging; false when it could not be.
    virtual bool reduce(const QImage& from, QImage& into) const = 0;
    // The ONNX model `onnx` of that shape, run once on a grey picture; null when it cannot be
    // read or run.
    virtual std::unique_ptr<SegmentationNetwork> readNetwork(std::string_view onnx, NetworkShape shape) const = 0;

protected:
    ~VisionModule() = default;
};

// The module's entry: extern "C" const VisionModule* brivel_vision_module().
using VisionModuleEntry = const VisionModule* (*)();
inline constexpr const char* visionModuleEntryName = "brivel_vision_module";

}  // namespace brivel
