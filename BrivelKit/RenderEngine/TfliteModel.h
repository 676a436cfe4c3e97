#pragma once
// A TensorFlow Lite model file read into plain values: the first subgraph's tensors
// and operators, the constant buffers, and the options of the operators that
// convolutional image networks use. Every offset of the flatbuffer is checked, so a
// damaged file gives SegmentationModelError::damaged and never a read outside it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brivel {

struct TfliteTensor {
    enum class Type { float32 = 0, float16 = 1, int32 = 2, uint8 = 3, int64 = 4 };  // file codes
    std::vector<std::int32_t> shape;
    int type = 0;                   // file code; see Type
    std::uint32_t buffer = 0;       // index into TfliteModel::buffers; 0 holds no data
    std::string name;
    bool operator==(const TfliteTensor&) const = default;
};

// The options of one operator. Only the fields of its own kind are read from the file;
// the rest keep these defaults.
struct TfliteOptions {
    enum class Padding { same = 0, valid = 1 };
    enum class Activation { none = 0, relu = 1, reluN1To1 = 2, relu6 = 3, tanh = 4, signBit = 5 };
    int type = 0;                   // the file's options union tag, 0 = none
    Padding padding = Padding::same;
    int strideW = 1, strideH = 1;
    int dilationW = 1, dilationH = 1;
    int depthMultiplier = 1;
    int filterW = 0, filterH = 0;
    Activation activation = Activation::none;
    bool alignCorners = false;
    bool halfPixelCenters = false;
    bool operator==(const TfliteOptions&) const = default;
};

struct TfliteOperator {
    // Builtin operator codes of the file format used here.
    enum Code : int {
        add = 0, averagePool2d = 1, concatenation = 2, conv2d = 3, depthwiseConv2d = 4, dequantize = 6,
        logistic = 14, maxPool2d = 17, mul = 18, relu = 19, relu6 = 21, reshape = 22, resizeBilinear = 23,
        custom = 32, hardSwish = 117,
    };
    int code = 0;
    std::string customCode;         // for `custom`
    std::vector<std::int32_t> inputs, outputs;  // tensor indices, -1 for an omitted optional input
    TfliteOptions options;
    std::vector<std::uint8_t> customOptions;
    bool operator==(const TfliteOperator&) const = default;
};

struct TfliteModel {
    std::vector<TfliteTensor> tensors;
    std::vector<std::int32_t> inputs, outputs;
    std::vector<TfliteOperator> operators;   // in execution order
    std::vector<std::vector<std::uint8_t>> buffers;

    // Reads the first subgraph. Tensor and buffer indices are checked against their
    // lists; shapes and buffer sizes are left to the consumer.
    static TfliteModel parse(std::span<const std::uint8_t> bytes);
};

}  // namespace brivel
