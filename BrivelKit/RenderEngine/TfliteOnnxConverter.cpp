/*
 * Translates a parsed TfliteModel into the serialized bytes of an ONNX ModelProto. Conversion
 * walks the operators in file order and tracks two things: which activation tensors have been
 * produced, and which constant weights have been decoded. Each supported operator becomes one or
 * two ONNX nodes plus float initializers, with weights reordered from the file's channel-last
 * layouts to ONNX's channel-first ones. ProtoWriter writes the protobuf wire format by hand, and
 * Node wraps it for one NodeProto. The graph is assembled only after every operator has converted;
 * any operator, option or shape outside the supported set throws SegmentationModelError.
 */
#include "RenderEngine/TfliteOnnxConverter.h"

#include "RenderEngine/SegmentationModelError.h"

#include <QtCore/qfloat16.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace brivel {
namespace {

// Protocol buffers wire format, just enough to write an ONNX ModelProto.
class ProtoWriter {
public:
    // Base-128 varint: seven bits per byte, lowest group first, with the high bit set on every
    // byte but the last. For example, 300 is written as 0xAC 0x02.
    void varint(std::uint64_t value) {
        while (value >= 0x80) {
            bytes.push_back(char((value & 0x7f) | 0x80));
            value >>= 7;
        }
        bytes.push_back(char(value));
    }
    // A key is the field number shifted left by three, with the wire type in the low bits. Field 7
    // with type 2 gives 0x3A.
    void tag(int field, int wireType) { varint(std::uint64_t(field) << 3 | std::uint64_t(wireType)); }
    // Wire type 0. A negative value is written as its 64-bit two's complement, ten bytes long.
    void integer(int field, std::int64_t value) {
        tag(field, 0);
        varint(std::uint64_t(value));
    }
    // Wire type 2: the length as a varint, then the raw bytes. Strings, bytes and nested messages
    // all use this form.
    void text(int field, std::string_view value) {
        tag(field, 2);
        varint(value.size());
        bytes.append(value);
    }
    // The inner writer's finished bytes are embedded as one length-delimited field, so the inner
    // message must be complete before it is added.
    void message(int field, const ProtoWriter& inner) { text(field, inner.bytes); }
    // Wire type 5 takes the float's four bytes as they lie in memory. Protobuf defines fixed32 as
    // little-endian.
    void real(int field, float value) {
        tag(field, 5);
        char raw[4];
        std::memcpy(raw, &value, 4);
        bytes.append(raw, 4);
    }
    std::string bytes;
};

// ONNX field numbers and codes.
namespace onnx {
enum ModelField { irVersion = 1, producerName = 2, graph = 7, opsetImport = 8 };
enum OpsetField { opsetVersion = 2 };
enum GraphField { node = 1, graphName = 2, initializer = 5, input = 11, output = 12 };
enum NodeField { nodeInput = 1, nodeOutput = 2, nodeName = 3, opType = 4, attribute = 5 };
enum AttributeField { attrName = 1, attrFloat = 2, attrInt = 3, attrString = 4, attrInts = 8, attrType = 20 };
enum AttributeType { typeFloat = 1, typeInt = 2, typeString = 3, typeInts = 7 };
enum TensorField { dims = 1, dataType = 2, tensorName = 8, rawData = 9 };
enum ValueInfoField { valueName = 1, valueType = 2 };
enum TypeField { tensorType = 1 };
enum TensorTypeField { elemType = 1, shape = 2 };
enum ShapeField { dim = 1 };
enum DimensionField { dimValue = 1 };
// ONNX's data-type code for float32, used for every initializer and every declared input and
// output.
constexpr int floatType = 1;
constexpr int irVersionUsed = 7;
constexpr int opsetUsed = 14;
}  // namespace onnx

class Node {
public:
    // Inputs, outputs and attributes are appended in call order. ONNX inputs are positional, so
    // in() must be called in the operator's input order.
    Node(std::string_view type, std::string name) {
        proto.text(onnx::nodeName, name);
        proto.text(onnx::opType, type);
    }
    Node& in(std::string_view name) { proto.text(onnx::nodeInput, name); return *this; }
    Node& out(std::string_view name) { proto.text(onnx::nodeOutput, name); return *this; }
    Node& attr(std::string_view name, std::int64_t value) {
        ProtoWriter a;
        a.text(onnx::attrName, name);
        a.integer(onnx::attrInt, value);
        a.integer(onnx::attrType, onnx::typeInt);
        proto.message(onnx::attribute, a);
        return *this;
    }
    Node& attr(std::string_view name, std::string_view value) {
        ProtoWriter a;
        a.text(onnx::attrName, name);
        a.text(onnx::attrString, value);
        a.integer(onnx::attrType, onnx::typeString);
        proto.message(onnx::attribute, a);
        return *this;
    }
    Node& attr(std::string_view name, std::initializer_list<std::int64_t> values) {
        ProtoWriter a;
        a.text(onnx::attrName, name);
        // A list attribute repeats the ints field once per value, unpacked.
        for (std::int64_t v : values) a.integer(onnx::attrInts, v);
        a.integer(onnx::attrType, onnx::typeInts);
        proto.message(onnx::attribute, a);
        return *this;
    }
    ProtoWriter proto;
};

// The values are written into raw_data as their in-memory bytes. The caller must pass dims whose
// product equals values.size().
ProtoWriter floatTensor(std::string_view name, const std::vector<std::int64_t>& dims, const std::vector<float>& values) {
    ProtoWriter t;
    for (std::int64_t d : dims) t.integer(onnx::dims, d);
    t.integer(onnx::dataType, onnx::floatType);
    t.text(onnx::tensorName, name);
    t.text(onnx::rawData, std::string_view(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)));
    return t;
}

// A float tensor's ValueInfoProto with four fixed dimensions, nested as type, tensor type, shape
// and dimension. Each inner message is finished before it is embedded.
ProtoWriter valueInfo(std::string_view name, const std::array<std::int64_t, 4>& dims) {
    ProtoWriter shape;
    for (std::int64_t d : dims) {
        ProtoWriter dimension;
        dimension.integer(onnx::dimValue, d);
        shape.message(onnx::dim, dimension);
    }
    ProtoWriter tensor;
    tensor.integer(onnx::elemType, onnx::floatType);
    tensor.message(onnx::shape, shape);
    ProtoWriter type;
    type.message(onnx::tensorType, tensor);
    ProtoWriter info;
    info.text(onnx::valueName, name);
    info.message(onnx::valueType, type);
    return info;
}

[[noreturn]] void damaged(const std::string& what) { throw SegmentationModelError::damaged(what); }
[[noreturn]] void unsupported(const std::string& what) { throw SegmentationModelError::unsupported(what); }

// One activation in NHWC order, as the file states it.
struct Shape {
    std::int64_t h = 0, w = 0, c = 0;
    bool operator==(const Shape&) const = default;
};

// maxSide bounds each activation side, stride, dilation and pooling filter. maxElements (2^26)
// bounds the element count of every activation and weight tensor, which keeps the products
// computed below far inside int64.
constexpr std::int64_t maxSide = 8192;
constexpr std::int64_t maxElements = std::int64_t(1) << 26;

// ONNX value names are the tensor's index with a 't' prefix, so tensor 12 becomes t12. Names are
// therefore unique even where the file's own tensor names repeat.
std::string tensorName(int index) {
    std::string name = std::to_string(index);
    name.insert(name.begin(), 't');
    return name;
}

class Conversion {
public:
    // Only a reference is kept, so the model must outlive the conversion.
    explicit Conversion(const TfliteModel& m) : model(m) {}

    // Exactly one graph input and one output are required, and the input must be a float32,
    // batch-1 NHWC image. The input is marked available before any operator is converted, so the
    // first operator can read it.
    ConvertedNetwork run() {
        if (model.inputs.size() != 1 || model.outputs.size() != 1)
            unsupported("the network must have one input and one output");
        const int input = model.inputs[0];
        const Shape in = activation(input, "input");
        if (model.tensors[std::size_t(input)].type != int(TfliteTensor::Type::float32))
            unsupported("the network input is not float32");
        available[input] = true;

        // Operators are taken strictly in file order. An operator reading a tensor that only a
        // later one produces is rejected as damaged.
        for (std::size_t i = 0; i < model.operators.size(); ++i) convertOperator(model.operators[i], i);

        const int output = model.outputs[0];
        if (!available.count(output)) damaged("the network output is never produced");
        const Shape out = activation(output, "output");

        ProtoWriter graph;
        // Nodes are written in the order they were emitted. That order is already topological,
        // because every node's inputs were checked to be available first.
        for (const ProtoWriter& n : nodes) graph.message(onnx::node, n);
        graph.text(onnx::graphName, "network");
        for (const ProtoWriter& t : initializers) graph.message(onnx::initializer, t);
        // Both ends are declared in NCHW order: an NHWC input of 1x256x256x3 is declared as
        // 1x3x256x256.
        graph.message(onnx::input, valueInfo(tensorName(input), {1, in.c, in.h, in.w}));
        graph.message(onnx::output, valueInfo(tensorName(output), {1, out.c, out.h, out.w}));

        ProtoWriter opset;
        opset.integer(onnx::opsetVersion, onnx::opsetUsed);
        ProtoWriter modelProto;
        modelProto.integer(onnx::irVersion, onnx::irVersionUsed);
        modelProto.text(onnx::producerName, "brivel");
        modelProto.message(onnx::graph, graph);
        modelProto.message(onnx::opsetImport, opset);

        ConvertedNetwork result;
        result.onnx = std::move(modelProto.bytes);
        result.inputWidth = int(in.w);
        result.inputHeight = int(in.h);
        result.inputChannels = int(in.c);
        result.outputWidth = int(out.w);
        result.outputHeight = int(out.h);
        result.outputChannels = int(out.c);
        return result;
    }

private:
    const TfliteTensor& tensor(int index) const { return model.tensors[std::size_t(index)]; }

    // The NHWC shape of an activation tensor, checked.
    Shape activation(int index, const char* what) const {
        // Only rank 4 with batch 1 is accepted. Because each side is first held to maxSide, h * w
        // * c cannot overflow in the check below.
        const auto& s = tensor(index).shape;
        if (s.size() != 4 || s[0] != 1) unsupported(std::string(what) + " is not a single 4-D image");
        Shape shape{s[1], s[2], s[3]};
        for (std::int64_t d : {shape.h, shape.w, shape.c})
            if (d < 1 || d > maxSide) damaged(std::string(what) + " has an impossible size");
        if (shape.h * shape.w * shape.c > maxElements) unsupported(std::string(what) + " is too large");
        return shape;
    }

    // An activation input: the graph input or the output of an earlier operator.
    Shape activationInput(const TfliteOperator& op, std::size_t slot) const {
        // An omitted optional input (-1) counts as missing wherever an activation is required.
        if (slot >= op.inputs.size() || op.inputs[slot] < 0) damaged("operator input missing");
        const int index = op.inputs[slot];
        if (!available.count(index)) damaged("operator reads a tensor before it is produced");
        return activation(index, "operator input");
    }

    // Stores the produced tensor's index in `index` and marks it available. A tensor already
    // produced, or already holding decoded weights, is rejected.
    Shape activationOutput(const TfliteOperator& op, int& index) {
        if (op.outputs.size() != 1) unsupported("operator with more than one output");
        index = op.outputs[0];
        if (available.count(index) || constants.count(index)) damaged("tensor produced twice");
        const Shape shape = activation(index, "operator output");
        available[index] = true;
        return shape;
    }

    // The float values of a constant tensor: a float32 buffer, or fp16 dequantized earlier.
    const std::vector<float>& constant(const TfliteOperator& op, std::size_t slot, const std::vector<std::int64_t>& shape) {
        if (slot >= op.inputs.size() || op.inputs[slot] < 0) damaged("operator weights missing");
        const int index = op.inputs[slot];
        std::vector<std::int64_t> stated(tensor(index).shape.begin(), tensor(index).shape.end());
        if (stated != shape) damaged("weights of an unexpected shape in " + tensor(index).name);
        auto found = constants.find(index);
        if (found == constants.end()) {
            const TfliteTensor& t = tensor(index);
            if (t.type != int(TfliteTensor::Type::float32)) unsupported("weights that are neither float32 nor fp16");
            found = constants.emplace(index, decode(t, 4)).first;
        }
        // This size check guards the reordering loops in the callers, which index count(shape)
        // values.
        if (std::int64_t(found->second.size()) != count(shape)) damaged("weights of the wrong size in " + tensor(index).name);
        return found->second;
    }

    // Any dimension below 1 is rejected, and the loop stops as soon as the running product passes
    // maxElements. That keeps n under 2^52 before each check. An empty shape counts as 1.
    static std::int64_t count(const std::vector<std::int64_t>& shape) {
        std::int64_t n = 1;
        for (std::int64_t d : shape) {
            if (d < 1 || d > maxElements) damaged("weights with an impossible size");
            n *= d;
            if (n > maxElements) unsupported("weights too large");
        }
        return n;
    }

    // elementSize is 4 for float32 or 2 for fp16, which Qt's qfloat16 widens to float. The buffer
    // must hold exactly count(shape) elements, so a tensor pointing at an empty buffer is
    // rejected.
    std::vector<float> decode(const TfliteTensor& t, std::size_t elementSize) const {
        std::vector<std::int64_t> shape(t.shape.begin(), t.shape.end());
        const std::int64_t n = count(shape);
        if (t.buffer >= model.buffers.size()) damaged("weights without data in " + t.name);
        const auto& data = model.buffers[t.buffer];
        if (data.size() != std::size_t(n) * elementSize) damaged("weights data of the wrong size in " + t.name);
        std::vector<float> values(static_cast<std::size_t>(n));
        if (elementSize == 4) {
            std::memcpy(values.data(), data.data(), data.size());
        } else {
            std::vector<qfloat16> halves(values.size());
            std::memcpy(halves.data(), data.data(), data.size());
            qFloatFromFloat16(values.data(), halves.data(), qsizetype(values.size()));
        }
        return values;
    }

    // Returns the name so the call can be passed straight to Node::in.
    std::string addInitializer(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<float>& values) {
        initializers.push_back(floatTensor(name, dims, values));
        return name;
    }

    // Begin and end padding of one axis for the file's padding rule.
    static std::pair<std::int64_t, std::int64_t> padding(TfliteOptions::Padding rule, std::int64_t in, std::int64_t out,
                                                         std::int64_t kernel, std::int64_t stride, std::int64_t dilation) {
        if (rule == TfliteOptions::Padding::valid) return {0, 0};
        const std::int64_t total = std::max<std::int64_t>((out - 1) * stride + (kernel - 1) * dilation + 1 - in, 0);
        return {total / 2, total - total / 2};
    }

    // SAME gives ceil(in / stride) and VALID gives ceil((in - effective + 1) / stride). With in 7,
    // kernel 3 and stride 2, that is 4 for SAME and 3 for VALID.
    static std::int64_t forwardSize(TfliteOptions::Padding rule, std::int64_t in, std::int64_t kernel, std::int64_t stride,
                                    std::int64_t dilation) {
        const std::int64_t effective = (kernel - 1) * dilation + 1;
        return rule == TfliteOptions::Padding::same ? (in + stride - 1) / stride : (in - effective + stride) / stride;
    }

    static void checkStrides(const TfliteOptions& o) {
        // Values below 1 are rejected, including the 0 that readOptions gives a stride absent from
        // the file.
        for (int v : {o.strideW, o.strideH, o.dilationW, o.dilationH})
            if (v < 1 || v > maxSide) damaged("operator stride or dilation out of range");
    }

    // The operator's index makes each name unique per operator, as in conv_5 or weights_5.
    std::string name(const char* type, std::size_t index) const { return std::string(type) + "_" + std::to_string(index); }

    // Emits `node` writing tensor `out`, followed by the fused activation when there is one.
    void addNode(Node node, int out, TfliteOptions::Activation act, std::size_t index) {
        if (act == TfliteOptions::Activation::none) {
            node.out(tensorName(out));
            nodes.push_back(std::move(node.proto));
            return;
        }
        if (act != TfliteOptions::Activation::relu) unsupported("fused activation other than ReLU");
        const std::string before = tensorName(out) + "_linear";
        node.out(before);
        nodes.push_back(std::move(node.proto));
        nodes.push_back(Node("Relu", name("relu", index)).in(before).out(tensorName(out)).proto);
    }

    void convolution(const TfliteOperator& op, std::size_t index, bool depthwise) {
        const Shape in = activationInput(op, 0);
        int outIndex = 0;
        const Shape out = activationOutput(op, outIndex);
        const TfliteOptions& o = op.options;
        checkStrides(o);
        if (op.inputs.size() < 2 || op.inputs[1] < 0) damaged("convolution weights missing");
        const auto& weightShape = tensor(op.inputs[1]).shape;
        if (weightShape.size() != 4) damaged("convolution weights are not 4-D");
        // Dimensions 1 and 2 of the weight tensor are the kernel height and width for both kinds
        // of convolution, though the outer dimensions differ.
        const std::int64_t kh = weightShape[1], kw = weightShape[2];
        std::vector<float> weights;
        std::vector<std::int64_t> dims;
        if (depthwise) {
            // The multiplier must equal out.c / in.c: 32 input channels with multiplier 2 give 64
            // outputs. ONNX expresses this as a Conv with group = in.c.
            if (out.c % in.c != 0 || o.depthMultiplier != out.c / in.c) damaged("depthwise channel counts disagree");
            const auto& w = constant(op, 1, {1, kh, kw, out.c});
            // [1, kh, kw, C] -> [C, 1, kh, kw]
            weights.resize(w.size());
            // Element (y, x, c) moves from (y*kw + x)*C + c to (c*kh + y)*kw + x. With a 3x3
            // kernel and 8 channels, (1, 2, 5) goes from 45 to 50.
            for (std::int64_t y = 0; y < kh; ++y)
                for (std::int64_t x = 0; x < kw; ++x)
                    for (std::int64_t c = 0; c < out.c; ++c) weights[std::size_t((c * kh + y) * kw + x)] = w[std::size_t((y * kw + x) * out.c + c)];
            dims = {out.c, 1, kh, kw};
        } else {
            const auto& w = constant(op, 1, {out.c, kh, kw, in.c});
            // [O, kh, kw, I] -> [O, I, kh, kw]
            weights.resize(w.size());
            // The same kind of reordering, with the input channel moved from last to second place.
            for (std::int64_t oc = 0; oc < out.c; ++oc)
                for (std::int64_t y = 0; y < kh; ++y)
                    for (std::int64_t x = 0; x < kw; ++x)
                        for (std::int64_t ic = 0; ic < in.c; ++ic)
                            weights[std::size_t(((oc * in.c + ic) * kh + y) * kw + x)] = w[std::size_t(((oc * kh + y) * kw + x) * in.c + ic)];
            dims = {out.c, in.c, kh, kw};
        }
        // The output size is checked first because padding() derives the pads from the output size
        // it is given.
        if (forwardSize(o.padding, in.h, kh, o.strideH, o.dilationH) != out.h ||
            forwardSize(o.padding, in.w, kw, o.strideW, o.dilationW) != out.w)
            damaged("convolution output size disagrees with its options");
        const auto [top, bottom] = padding(o.padding, in.h, out.h, kh, o.strideH, o.dilationH);
        const auto [left, right] = padding(o.padding, in.w, out.w, kw, o.strideW, o.dilationW);

        Node node("Conv", name("conv", index));
        node.in(tensorName(op.inputs[0]));
        node.in(addInitializer(name("weights", index), dims, weights));
        // A convolution's bias is optional; input 2 absent or -1 means the node gets no bias
        // input.
        if (op.inputs.size() > 2 && op.inputs[2] >= 0) node.in(addInitializer(name("bias", index), {out.c}, constant(op, 2, {out.c})));
        node.attr("kernel_shape", {kh, kw}).attr("strides", {o.strideH, o.strideW}).attr("dilations", {o.dilationH, o.dilationW});
        // ONNX lists all begin pads before all end pads: top, left, bottom, right.
        node.attr("pads", {top, left, bottom, right}).attr("group", depthwise ? in.c : 1);
        addNode(std::move(node), outIndex, o.activation, index);
    }

    // MediaPipe's transposed convolution with bias; its options are the raw padding
    // code (1 same, 2 valid) and the two strides as little-endian int32.
    void transposedConvolution(const TfliteOperator& op, std::size_t index) {
        const Shape in = activationInput(op, 0);
        int outIndex = 0;
        const Shape out = activationOutput(op, outIndex);
        // Only the first 12 bytes of the custom options are read.
        if (op.customOptions.size() < 12) damaged("transposed convolution options missing");
        std::int32_t raw[3];
        std::memcpy(raw, op.customOptions.data(), 12);
        const std::int32_t paddingCode = raw[0], strideW = raw[1], strideH = raw[2];
        if (paddingCode != 1 && paddingCode != 2) damaged("transposed convolution padding unknown");
        if (strideW < 1 || strideW > 64 || strideH < 1 || strideH > 64) damaged("transposed convolution stride out of range");
        if (op.inputs.size() < 3 || op.inputs[1] < 0 || op.inputs[2] < 0) damaged("transposed convolution inputs missing");
        const auto& weightShape = tensor(op.inputs[1]).shape;
        if (weightShape.size() != 4) damaged("transposed convolution weights are not 4-D");
        const std::int64_t kh = weightShape[1], kw = weightShape[2];
        // The weights are stored like a forward convolution from out.c to in.c channels.
        // ConvTranspose needs the input channel first, so they are regrouped below.
        const auto& w = constant(op, 1, {out.c, kh, kw, in.c});
        // [O, kh, kw, I] -> [I, O, kh, kw]
        std::vector<float> weights(w.size());
        for (std::int64_t oc = 0; oc < out.c; ++oc)
            for (std::int64_t y = 0; y < kh; ++y)
                for (std::int64_t x = 0; x < kw; ++x)
                    for (std::int64_t ic = 0; ic < in.c; ++ic)
                        weights[std::size_t(((ic * out.c + oc) * kh + y) * kw + x)] = w[std::size_t(((oc * kh + y) * kw + x) * in.c + ic)];
        // The output is cropped from the full transposed result, (in - 1) * stride + kernel
        // long, by the padding a forward convolution from the output back to the input uses.
        const bool same = paddingCode == 1;
        const auto rule = same ? TfliteOptions::Padding::same : TfliteOptions::Padding::valid;
        // A forward convolution with the same kernel and stride must map the output back to the
        // input size. With out 16, kernel 4, stride 2 and SAME, that gives 8, so in must be 8.
        if (forwardSize(rule, out.h, kh, strideH, 1) != in.h || forwardSize(rule, out.w, kw, strideW, 1) != in.w)
            damaged("transposed convolution output size disagrees with its options");
        // The pads are those of that forward convolution, with input and output swapped. For out
        // 16, in 8, kernel 4 and stride 2, the total is 7*2 + 3 + 1 - 16 = 2, so 1 on each side.
        const auto [top, bottom] = padding(rule, out.h, in.h, kh, strideH, 1);
        const auto [left, right] = padding(rule, out.w, in.w, kw, strideW, 1);
        // The full result, (in - 1) * stride + kernel, minus the pads must equal the output
        // exactly; in the example, 7*2 + 4 - 2 = 16. Cases that would need output_padding are
        // refused.
        if ((in.h - 1) * strideH + kh - top - bottom != out.h || (in.w - 1) * strideW + kw - left - right != out.w)
            unsupported("transposed convolution whose output needs extra padding");

        Node node("ConvTranspose", name("deconv", index));
        node.in(tensorName(op.inputs[0]));
        node.in(addInitializer(name("weights", index), {in.c, out.c, kh, kw}, weights));
        // Unlike Conv, this operator always takes a bias.
        node.in(addInitializer(name("bias", index), {out.c}, constant(op, 2, {out.c})));
        node.attr("kernel_shape", {kh, kw}).attr("strides", {strideH, strideW}).attr("pads", {top, left, bottom, right});
        addNode(std::move(node), outIndex, TfliteOptions::Activation::none, index);
    }

    void averagePool(const TfliteOperator& op, std::size_t index) {
        const Shape in = activationInput(op, 0);
        int outIndex = 0;
        const Shape out = activationOutput(op, outIndex);
        const TfliteOptions& o = op.options;
        checkStrides(o);
        if (out.c != in.c) damaged("pooling changes the channel count");
        if (o.filterW < 1 || o.filterH < 1 || o.filterW > maxSide || o.filterH > maxSide) damaged("pooling filter out of range");
        if (forwardSize(o.padding, in.h, o.filterH, o.strideH, 1) != out.h ||
            forwardSize(o.padding, in.w, o.filterW, o.strideW, 1) != out.w)
            damaged("pooling output size disagrees with its options");
        // A window covering the whole input with a 1x1 output becomes GlobalAveragePool, which
        // needs no pads or strides.
        if (out.h == 1 && out.w == 1 && o.filterH == in.h && o.filterW == in.w) {
            addNode(Node("GlobalAveragePool", name("pool", index)).in(tensorName(op.inputs[0])), outIndex, o.activation, index);
            return;
        }
        const auto [top, bottom] = padding(o.padding, in.h, out.h, o.filterH, o.strideH, 1);
        const auto [left, right] = padding(o.padding, in.w, out.w, o.filterW, o.strideW, 1);
        Node node("AveragePool", name("pool", index));
        node.in(tensorName(op.inputs[0]));
        node.attr("kernel_shape", {o.filterH, o.filterW}).attr("strides", {o.strideH, o.strideW});
        // With count_include_pad 0, border windows average only real pixels, matching TensorFlow's
        // average pooling.
        node.attr("pads", {top, left, bottom, right}).attr("count_include_pad", std::int64_t(0));
        addNode(std::move(node), outIndex, o.activation, index);
    }

    void elementwise(const TfliteOperator& op, std::size_t index, const char* type) {
        if (op.inputs.size() != 2) damaged("element-wise operator without two inputs");
        const Shape a = activationInput(op, 0), b = activationInput(op, 1);
        int outIndex = 0;
        const Shape out = activationOutput(op, outIndex);
        // Each operand must equal the output or be a 1x1 per-channel vector with the output's
        // channel count, and at least one must equal the output. For example, 1x1x64 times
        // 32x32x64 passes. Both operands must be activations already produced, so a constant
        // operand is rejected.
        const auto broadcasts = [](Shape from, Shape to) { return from == to || (from.h == 1 && from.w == 1 && from.c == to.c); };
        if (!(broadcasts(a, out) && broadcasts(b, out)) || (a != out && b != out)) damaged("element-wise shapes disagree");
        Node node(type, name(type, index));
        node.in(tensorName(op.inputs[0])).in(tensorName(op.inputs[1]));
        addNode(std::move(node), outIndex, op.options.activation, index);
    }

    void unary(const TfliteOperator& op, std::size_t index, const char* type) {
        const Shape in = activationInput(op, 0);
        int outIndex = 0;
        if (activationOutput(op, outIndex) != in) damaged("unary operator changes the shape");
        // The output shape must match the input, and no fused activation applies.
        addNode(Node(type, name(type, index)).in(tensorName(op.inputs[0])), outIndex, TfliteOptions::Activation::none, index);
    }

    void resize(const TfliteOperator& op, std::size_t index) {
        const Shape in = activationInput(op, 0);
        int outIndex = 0;
        const Shape out = activationOutput(op, outIndex);
        if (out.c != in.c) damaged("resize changes the channel count");
        if (op.inputs.size() != 2 || op.inputs[1] < 0) damaged("resize without its size");
        const TfliteTensor& size = tensor(op.inputs[1]);
        // The target size must be a constant int32 pair of height then width, matching the output.
        // It becomes a scales initializer over NCHW, so 128 to 256 gives a scale of 2.
        if (size.type != int(TfliteTensor::Type::int32) || size.shape != std::vector<std::int32_t>{2} ||
            size.buffer >= model.buffers.size() || model.buffers[size.buffer].size() != 8)
            unsupported("resize to a size that is not a constant");
        std::int32_t hw[2];
        std::memcpy(hw, model.buffers[size.buffer].data(), 8);
        if (hw[0] != out.h || hw[1] != out.w) damaged("resize size disagrees with its output");
        const TfliteOptions& o = op.options;
        if (o.alignCorners && o.halfPixelCenters) damaged("resize with both corner rules");
        // With neither flag set, the coordinate mapping is asymmetric.
        const char* mode = o.alignCorners ? "align_corners" : o.halfPixelCenters ? "half_pixel" : "asymmetric";
        const std::string scales = addInitializer(name("scales", index), {4},
                                                  {1.0f, 1.0f, float(out.h) / float(in.h), float(out.w) / float(in.w)});
        Node node("Resize", name("resize", index));
        // ONNX Resize takes X, roi and scales; the empty name omits roi while keeping scales in
        // the third position.
        node.in(tensorName(op.inputs[0])).in("").in(scales);
        node.attr("mode", "linear").attr("coordinate_transformation_mode", mode);
        addNode(std::move(node), outIndex, TfliteOptions::Activation::none, index);
    }

    // No node is emitted. The decoded fp16 values go into `constants` under the output index,
    // where a later constant() call finds them. The output is never marked available, so any
    // operator reading it as an activation is rejected.
    void dequantize(const TfliteOperator& op) {
        if (op.inputs.size() != 1 || op.inputs[0] < 0 || op.outputs.size() != 1) damaged("dequantize without one input");
        const TfliteTensor& from = tensor(op.inputs[0]);
        const int to = op.outputs[0];
        if (from.type != int(TfliteTensor::Type::float16)) unsupported("dequantize of a type other than fp16");
        if (from.shape != tensor(to).shape) damaged("dequantize changes the shape");
        if (available.count(to) || constants.count(to)) damaged("tensor produced twice");
        constants.emplace(to, decode(from, 2));
    }

    // Codes without a case, such as reshape, concatenation, maxPool2d and relu6, reach the default
    // and are refused.
    void convertOperator(const TfliteOperator& op, std::size_t index) {
        switch (op.code) {
        case TfliteOperator::dequantize: return dequantize(op);
        case TfliteOperator::conv2d: return convolution(op, index, false);
        case TfliteOperator::depthwiseConv2d: return convolution(op, index, true);
        case TfliteOperator::averagePool2d: return averagePool(op, index);
        case TfliteOperator::add: return elementwise(op, index, "Add");
        case TfliteOperator::mul: return elementwise(op, index, "Mul");
        case TfliteOperator::relu: return unary(op, index, "Relu");
        case TfliteOperator::logistic: return unary(op, index, "Sigmoid");
        case TfliteOperator::hardSwish: return unary(op, index, "HardSwish");
        case TfliteOperator::resizeBilinear: return resize(op, index);
        case TfliteOperator::custom:
            if (op.customCode == "Convolution2DTransposeBias") return transposedConvolution(op, index);
            // unsupported() never returns, so control does not fall into the default case. The
            // custom name is cut to 64 characters for the message.
            unsupported("custom operator " + op.customCode.substr(0, 64));
        default:
            unsupported("operator code " + std::to_string(op.code));
        }
    }

    const TfliteModel& model;
    // Only the keys matter; every stored value is true.
    std::map<int, bool> available;                 // activations produced so far
    // Keyed by tensor index and holding float values, whether they came from a float32 buffer or
    // from dequantized fp16.
    std::map<int, std::vector<float>> constants;   // weights decoded so far
    std::vector<ProtoWriter> nodes;
    std::vector<ProtoWriter> initializers;
};

}  // namespace

ConvertedNetwork TfliteOnnxConverter::convert(const TfliteModel& model) { return Conversion(model).run(); }

}  // namespace brivel
