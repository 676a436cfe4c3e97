/*
 * Turns the bytes of a TensorFlow Lite flatbuffer into a TfliteModel of plain values. FlatReader
 * wraps the span and checks every read against its bounds first, throwing
 * SegmentationModelError::damaged at the first position outside it. The small helpers map the
 * schema's field numbers and option tags onto those reads. parse() walks the root table in a fixed
 * order: buffers, operator codes, then the first subgraph's tensors, graph inputs and outputs, and
 * operators. Each later list is checked against indices into the earlier ones.
 */
#include "RenderEngine/TfliteModel.h"

#include "RenderEngine/SegmentationModelError.h"

#include <cstring>

namespace brivel {
namespace {

// Reads tables, vectors and scalars out of a flatbuffer, checking every position
// against the buffer before touching it.
class FlatReader {
public:
    // Holds only a view, so the caller's bytes must outlive the reader.
    explicit FlatReader(std::span<const std::uint8_t> bytes) : data(bytes) {}

    // The vtable position and size are checked to lie inside the data when table() builds this.
    struct Table {
        std::size_t pos = 0;
        std::size_t vtable = 0;
        std::size_t vtableSize = 0;
    };
    struct Vector {
        std::size_t first = 0;  // position of element 0
        std::size_t count = 0;
    };

    // Written as two comparisons so that pos + length cannot overflow. A zero length at pos ==
    // size passes.
    void need(std::size_t pos, std::size_t length, const char* what) const {
        if (pos > data.size() || length > data.size() - pos)
            throw SegmentationModelError::damaged(std::string("model file truncated or damaged (") + what + ")");
    }

    template <typename T>
    T read(std::size_t pos, const char* what) const {
        need(pos, sizeof(T), what);
        T value;
        std::memcpy(&value, data.data() + pos, sizeof(T));  // the format is little-endian, as is this machine
        return value;
    }

    // The target of the unsigned offset stored at `pos`.
    std::size_t follow(std::size_t pos, const char* what) const {
        // Offsets are relative to their own position and are widened to 64 bits before the add, so
        // a large uint32 cannot wrap. For example, 0x20 stored at 0x10 points to 0x30.
        const std::uint64_t target = std::uint64_t(pos) + read<std::uint32_t>(pos, what);
        // A target equal to the data size is rejected as well.
        if (target >= data.size())
            throw SegmentationModelError::damaged(std::string("model file offset out of range (") + what + ")");
        return std::size_t(target);
    }

    Table table(std::size_t pos, const char* what) const {
        // The signed int32 at the table's start, subtracted from its position, gives the vtable,
        // which may lie before or after the table. A value of 8 at position 40 puts it at 32; -8
        // puts it at 48.
        const std::int64_t vtable = std::int64_t(pos) - read<std::int32_t>(pos, what);
        if (vtable < 0 || std::uint64_t(vtable) >= data.size())
            throw SegmentationModelError::damaged(std::string("model table out of range (") + what + ")");
        // The first uint16 of a vtable is its size in bytes. It must cover at least the two uint16
        // header entries and be made of whole uint16 slots.
        const std::size_t size = read<std::uint16_t>(std::size_t(vtable), what);
        if (size < 4 || size % 2 != 0)
            throw SegmentationModelError::damaged(std::string("model table malformed (") + what + ")");
        // Once the whole vtable is known to lie inside the data, field() only has to compare a
        // slot against vtableSize.
        need(std::size_t(vtable), size, what);
        return {pos, std::size_t(vtable), size};
    }

    // Position of field `id` of `t`, or 0 when the field is absent.
    std::size_t field(const Table& t, int id) const {
        // Field slots follow the 4-byte header, two bytes each, so field 3 sits at byte 10. A slot
        // past the vtable's end reads as absent, as does a stored offset of 0.
        const std::size_t slot = 4 + 2 * std::size_t(id);
        if (slot + 2 > t.vtableSize) return 0;
        const std::size_t offset = read<std::uint16_t>(t.vtable + slot, "table field");
        // Only the field's start is returned; every later read of it is bounds-checked again.
        return offset == 0 ? 0 : t.pos + offset;
    }

    template <typename T>
    T scalar(const Table& t, int id, T fallback, const char* what) const {
        // Absent fields take the caller's default, not zero. Dilation, for instance, falls back to
        // 1.
        const std::size_t pos = field(t, id);
        return pos == 0 ? fallback : read<T>(pos, what);
    }

    bool has(const Table& t, int id) const { return field(t, id) != 0; }

    Table subtable(const Table& t, int id, const char* what) const {
        const std::size_t pos = field(t, id);
        // Unlike a scalar, a missing subtable has no default and is an error.
        if (pos == 0) throw SegmentationModelError::damaged(std::string("model field missing (") + what + ")");
        return table(follow(pos, what), what);
    }

    // A vector field; absent fields read as empty.
    Vector vector(const Table& t, int id, std::size_t elementSize, const char* what) const {
        const std::size_t pos = field(t, id);
        if (pos == 0) return {};
        // The field holds an offset to the vector, whose uint32 element count comes before its
        // elements.
        const std::size_t start = follow(pos, what);
        const std::size_t count = read<std::uint32_t>(start, what);
        const std::size_t first = start + 4;
        // This allows first == size, an empty vector ending the data.
        need(first, 0, what);
        // Dividing instead of multiplying keeps count * elementSize from overflowing. With 10
        // bytes left and 4-byte elements, at most 2 fit.
        if (count > (data.size() - first) / elementSize)
            throw SegmentationModelError::damaged(std::string("model vector longer than the file (") + what + ")");
        return {first, count};
    }

    Table tableAt(const Vector& v, std::size_t i, const char* what) const {
        // A vector of tables holds one 4-byte offset per element, each relative to its own slot.
        return table(follow(v.first + 4 * i, what), what);
    }

    std::vector<std::int32_t> ints(const Table& t, int id, const char* what) const {
        const Vector v = vector(t, id, 4, what);
        std::vector<std::int32_t> out(v.count);
        // vector() has already checked that 4 * count bytes fit. The values are copied in stored
        // byte order, as in read().
        if (v.count) std::memcpy(out.data(), data.data() + v.first, 4 * v.count);
        return out;
    }

    std::vector<std::uint8_t> bytes(const Table& t, int id, const char* what) const {
        const Vector v = vector(t, id, 1, what);
        return {data.begin() + std::ptrdiff_t(v.first), data.begin() + std::ptrdiff_t(v.first + v.count)};
    }

    std::string string(const Table& t, int id, const char* what) const {
        const Vector v = vector(t, id, 1, what);
        // The count excludes the terminating zero that flatbuffers store after a string, so it is
        // not copied.
        return {reinterpret_cast<const char*>(data.data()) + v.first, v.count};
    }

    std::size_t size() const { return data.size(); }

private:
    std::span<const std::uint8_t> data;
};

// Field numbers of the file's schema.
namespace modelField { enum { version = 0, operatorCodes = 1, subgraphs = 2, buffers = 4 }; }
namespace codeField { enum { deprecatedBuiltinCode = 0, customCode = 1, builtinCode = 3 }; }
namespace subgraphField { enum { tensors = 0, inputs = 1, outputs = 2, operators = 3 }; }
namespace tensorField { enum { shape = 0, type = 1, buffer = 2, name = 3 }; }
namespace bufferField { enum { data = 0, offset = 1 }; }
namespace operatorField { enum { opcodeIndex = 0, inputs = 1, outputs = 2, optionsType = 3, options = 4, customOptions = 5 }; }

// Options union tags of the file's schema for the operators whose options are read.
namespace optionsTag { enum { conv2d = 1, depthwiseConv2d = 2, pool2d = 5, add = 11, resizeBilinear = 15, mul = 21 }; }

// Codes 0 to 5 map one-to-one onto TfliteOptions::Activation. Any other value counts as damage,
// not as an unsupported feature.
TfliteOptions::Activation activation(std::int8_t code) {
    if (code < 0 || code > 5) throw SegmentationModelError::damaged("unknown fused activation " + std::to_string(code));
    return TfliteOptions::Activation(code);
}

TfliteOptions::Padding padding(std::int8_t code) {
    // Only the schema's two codes are accepted: 0 same and 1 valid.
    if (code != 0 && code != 1) throw SegmentationModelError::damaged("unknown padding " + std::to_string(code));
    return TfliteOptions::Padding(code);
}

// The union tag is always recorded. Operators outside the six listed kinds return with only that
// tag, and a listed kind without an options table keeps every TfliteOptions default.
TfliteOptions readOptions(const FlatReader& r, const FlatReader::Table& op, int code) {
    TfliteOptions o;
    o.type = r.scalar<std::uint8_t>(op, operatorField::optionsType, 0, "options type");
    int expected = 0;
    switch (code) {
    case TfliteOperator::conv2d: expected = optionsTag::conv2d; break;
    case TfliteOperator::depthwiseConv2d: expected = optionsTag::depthwiseConv2d; break;
    case TfliteOperator::averagePool2d:
    case TfliteOperator::maxPool2d: expected = optionsTag::pool2d; break;
    case TfliteOperator::add: expected = optionsTag::add; break;
    case TfliteOperator::mul: expected = optionsTag::mul; break;
    case TfliteOperator::resizeBilinear: expected = optionsTag::resizeBilinear; break;
    default: return o;
    }
    if (!r.has(op, operatorField::options)) return o;  // all defaults
    // Checked only once a table is present, so the fields below are never read under another
    // kind's field numbers.
    if (o.type != expected)
        throw SegmentationModelError::damaged("operator options of the wrong kind (" + std::to_string(o.type) + ")");
    const FlatReader::Table t = r.subtable(op, operatorField::options, "operator options");
    switch (code) {
    case TfliteOperator::conv2d:
        o.padding = padding(r.scalar<std::int8_t>(t, 0, 0, "padding"));
        // An absent stride reads as 0 here, not as TfliteOptions' 1, while absent dilations read
        // as 1.
        o.strideW = r.scalar<std::int32_t>(t, 1, 0, "stride");
        o.strideH = r.scalar<std::int32_t>(t, 2, 0, "stride");
        o.activation = activation(r.scalar<std::int8_t>(t, 3, 0, "activation"));
        o.dilationW = r.scalar<std::int32_t>(t, 4, 1, "dilation");
        o.dilationH = r.scalar<std::int32_t>(t, 5, 1, "dilation");
        break;
    case TfliteOperator::depthwiseConv2d:
        o.padding = padding(r.scalar<std::int8_t>(t, 0, 0, "padding"));
        o.strideW = r.scalar<std::int32_t>(t, 1, 0, "stride");
        o.strideH = r.scalar<std::int32_t>(t, 2, 0, "stride");
        // The depth multiplier takes field 3, which moves activation and dilations one field later
        // than in conv2d.
        o.depthMultiplier = r.scalar<std::int32_t>(t, 3, 0, "depth multiplier");
        o.activation = activation(r.scalar<std::int8_t>(t, 4, 0, "activation"));
        o.dilationW = r.scalar<std::int32_t>(t, 5, 1, "dilation");
        o.dilationH = r.scalar<std::int32_t>(t, 6, 1, "dilation");
        break;
    case TfliteOperator::averagePool2d:
    case TfliteOperator::maxPool2d:
        o.padding = padding(r.scalar<std::int8_t>(t, 0, 0, "padding"));
        o.strideW = r.scalar<std::int32_t>(t, 1, 0, "stride");
        o.strideH = r.scalar<std::int32_t>(t, 2, 0, "stride");
        // Pooling carries its window size in the options, whereas a convolution's kernel size
        // comes from its weight shape.
        o.filterW = r.scalar<std::int32_t>(t, 3, 0, "filter");
        o.filterH = r.scalar<std::int32_t>(t, 4, 0, "filter");
        o.activation = activation(r.scalar<std::int8_t>(t, 5, 0, "activation"));
        break;
    case TfliteOperator::add:
    case TfliteOperator::mul:
        o.activation = activation(r.scalar<std::int8_t>(t, 0, 0, "activation"));
        break;
    case TfliteOperator::resizeBilinear:
        // Only fields 2 and 3 of the resize options are read.
        o.alignCorners = r.scalar<std::uint8_t>(t, 2, 0, "align corners") != 0;
        o.halfPixelCenters = r.scalar<std::uint8_t>(t, 3, 0, "half pixel centers") != 0;
        break;
    }
    return o;
}

// A -1 index is accepted only when `optional` is set, which parse() does for operator inputs.
// Anything below -1 is always rejected. The list is returned unchanged so it can be assigned in
// one step.
std::vector<std::int32_t> checkedIndices(std::vector<std::int32_t> indices, std::size_t count, bool optional,
                                         const char* what) {
    for (std::int32_t i : indices)
        if (i < -1 || (i == -1 && !optional) || (i >= 0 && std::size_t(i) >= count))
            throw SegmentationModelError::damaged(std::string("tensor index out of range (") + what + ")");
    return indices;
}

}  // namespace

// Every buffer and string is copied out, so the returned model does not refer to `bytes`.
TfliteModel TfliteModel::parse(std::span<const std::uint8_t> bytes) {
    // A flatbuffer begins with the root table offset at byte 0. TensorFlow Lite puts its file
    // identifier in bytes 4 to 7.
    if (bytes.size() < 8) throw SegmentationModelError::damaged("model file too short");
    if (std::memcmp(bytes.data() + 4, "TFL3", 4) != 0)
        throw SegmentationModelError::damaged("not a TensorFlow Lite model (file identifier missing)");
    const FlatReader r(bytes);
    const FlatReader::Table root = r.table(r.follow(0, "root"), "model");
    // A missing version reads as 0 and is refused like any other value but 3.
    if (r.scalar<std::uint32_t>(root, modelField::version, 0, "version") != 3)
        throw SegmentationModelError::unsupported("model format version is not 3");

    TfliteModel model;

    // Buffers are read first so that each tensor's buffer index can be checked as the tensor is
    // read.
    const FlatReader::Vector bufferList = r.vector(root, modelField::buffers, 4, "buffers");
    model.buffers.reserve(bufferList.count);
    for (std::size_t i = 0; i < bufferList.count; ++i) {
        const FlatReader::Table b = r.tableAt(bufferList, i, "buffer");
        // Values of 0 and 1 are taken as data held inside the flatbuffer. Anything larger is
        // refused.
        if (r.scalar<std::uint64_t>(b, bufferField::offset, 0, "buffer offset") > 1)
            throw SegmentationModelError::unsupported("buffers stored outside the flatbuffer");
        model.buffers.push_back(r.bytes(b, bufferField::data, "buffer data"));
    }

    // Operator codes stay local. Each operator copies its entry's builtin number and custom name.
    struct Code { int builtin; std::string custom; };
    std::vector<Code> codes;
    const FlatReader::Vector codeList = r.vector(root, modelField::operatorCodes, 4, "operator codes");
    for (std::size_t i = 0; i < codeList.count; ++i) {
        const FlatReader::Table c = r.tableAt(codeList, i, "operator code");
        const int deprecated = r.scalar<std::int8_t>(c, codeField::deprecatedBuiltinCode, 0, "operator code");
        const int builtin = r.scalar<std::int32_t>(c, codeField::builtinCode, 0, "operator code");
        // Taking the larger of the int8 and int32 fields gives the code whichever of them the file
        // fills. For example, deprecated 3 with builtin absent (0) gives 3, which is conv2d.
        codes.push_back({std::max(deprecated, builtin), r.string(c, codeField::customCode, "custom code")});
    }

    const FlatReader::Vector subgraphs = r.vector(root, modelField::subgraphs, 4, "subgraphs");
    if (subgraphs.count == 0) throw SegmentationModelError::damaged("model has no subgraph");
    // Only subgraph 0 is read; any further subgraphs are ignored.
    const FlatReader::Table graph = r.tableAt(subgraphs, 0, "subgraph");

    const FlatReader::Vector tensorList = r.vector(graph, subgraphField::tensors, 4, "tensors");
    model.tensors.reserve(tensorList.count);
    for (std::size_t i = 0; i < tensorList.count; ++i) {
        const FlatReader::Table t = r.tableAt(tensorList, i, "tensor");
        TfliteTensor tensor;
        tensor.shape = r.ints(t, tensorField::shape, "tensor shape");
        tensor.type = r.scalar<std::int8_t>(t, tensorField::type, 0, "tensor type");
        tensor.buffer = r.scalar<std::uint32_t>(t, tensorField::buffer, 0, "tensor buffer");
        tensor.name = r.string(t, tensorField::name, "tensor name");
        // Buffer index 0 passes even when the file has no buffers at all. Any other index at or
        // past the list's end is damage.
        if (tensor.buffer >= model.buffers.size() && !(tensor.buffer == 0 && model.buffers.empty()))
            throw SegmentationModelError::damaged("tensor buffer index out of range");
        model.tensors.push_back(std::move(tensor));
    }
    const std::size_t tensorCount = model.tensors.size();
    // Unlike operator inputs, graph inputs and outputs may not be -1.
    model.inputs = checkedIndices(r.ints(graph, subgraphField::inputs, "graph inputs"), tensorCount, false, "inputs");
    model.outputs = checkedIndices(r.ints(graph, subgraphField::outputs, "graph outputs"), tensorCount, false, "outputs");

    const FlatReader::Vector operatorList = r.vector(graph, subgraphField::operators, 4, "operators");
    model.operators.reserve(operatorList.count);
    for (std::size_t i = 0; i < operatorList.count; ++i) {
        const FlatReader::Table o = r.tableAt(operatorList, i, "operator");
        const std::uint32_t codeIndex = r.scalar<std::uint32_t>(o, operatorField::opcodeIndex, 0, "opcode index");
        // An absent opcode index reads as 0, so even then at least one operator code must exist.
        if (codeIndex >= codes.size()) throw SegmentationModelError::damaged("operator code index out of range");
        TfliteOperator op;
        op.code = codes[codeIndex].builtin;
        op.customCode = codes[codeIndex].custom;
        op.inputs = checkedIndices(r.ints(o, operatorField::inputs, "operator inputs"), tensorCount, true, "operator inputs");
        op.outputs = checkedIndices(r.ints(o, operatorField::outputs, "operator outputs"), tensorCount, false, "operator outputs");
        // Options are chosen by the resolved builtin code. A custom operator (32) keeps every
        // default and carries its settings in customOptions instead.
        op.options = readOptions(r, o, op.code);
        op.customOptions = r.bytes(o, operatorField::customOptions, "custom options");
        model.operators.push_back(std::move(op));
    }
    return model;
}

}  // namespace brivel
