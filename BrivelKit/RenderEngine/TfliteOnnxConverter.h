#pragma once
// Turns a TensorFlow Lite image network into an ONNX model held in memory, for
// OpenCV's dnn module. It knows the operators of small convolutional segmentation
// networks (convolutions, depthwise and transposed convolutions, pools, bilinear
// resizes, element-wise add and multiply, ReLU, hard-swish, sigmoid, fp16 weights)
// and refuses anything else. Activations go from NHWC to NCHW, weights are
// rearranged to match, SAME paddings are made explicit.

#include "RenderEngine/TfliteModel.h"

#include <cstdint>
#include <span>
#include <string>

namespace brivel {

struct ConvertedNetwork {
    std::string onnx;               // a serialized ONNX ModelProto
    int inputWidth = 0;             // the network's single input is 1 x channels x height x width
    int inputHeight = 0;
    int inputChannels = 0;
    int outputChannels = 0;         // its single output is 1 x channels x height x width
    int outputWidth = 0;
    int outputHeight = 0;
    bool operator==(const ConvertedNetwork&) const = default;
};

struct TfliteOnnxConverter {
    // Throws SegmentationModelError: damaged for an inconsistent model (shapes, sizes,
    // indices), unsupported for a well-formed one this converter cannot express.
    static ConvertedNetwork convert(const TfliteModel& model);
    static ConvertedNetwork convert(std::span<const std::uint8_t> tflite) { return convert(TfliteModel::parse(tflite)); }
};

}  // namespace brivel
