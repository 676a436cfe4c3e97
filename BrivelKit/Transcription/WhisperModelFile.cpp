/*
 * Walks a ggml Whisper model file field by field and returns the first structural problem it
 * finds, or nothing when the file is well formed. A small Reader tracks the byte position against
 * the file size, so each read or skip is refused before it can run past the end. Header values
 * bound the mel filter block and the vocabulary, and the layer counts give the exact set of tensor
 * names expected. Each tensor header is checked, its name is struck from that set and its data is
 * skipped by its computed size.
 */
#include "WhisperModelFile.h"

#include <ggml.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <set>

namespace brivel {
namespace {

constexpr std::uint32_t ggmlMagic = 0x67676d6c;
constexpr std::int32_t whisperAudioContext = 1500;
constexpr std::int32_t smallestTextContext = 32;

// position mirrors the stream offset, so size - position is the number of bytes left; read and
// skip refuse a request before touching the stream, and position therefore never exceeds size.
struct Reader {
    std::ifstream in;
    std::uint64_t size = 0;
    std::uint64_t position = 0;

    bool read(void* out, std::uint64_t bytes) {
        // Comparing against size - position rather than position + bytes means a huge length
        // cannot overflow the sum.
        if (bytes > size - position) return false;
        in.read(static_cast<char*>(out), static_cast<std::streamsize>(bytes));
        if (!in) return false;
        position += bytes;
        return true;
    }
    bool skip(std::uint64_t bytes) {
        if (bytes > size - position) return false;
        if (bytes <= sizeof scratch) return read(scratch, bytes);  // a seek would drop the stream's buffer
        // Larger skips seek to the absolute position, and the stream state reports whether the
        // seek failed.
        position += bytes;
        in.seekg(static_cast<std::streamoff>(position));
        return static_cast<bool>(in);
    }
    char scratch[4096];
    // Copies four bytes straight into out, in the host's byte order.
    bool i32(std::int32_t& out) { return read(&out, sizeof out); }
};

// Lists every tensor that a model with these layer counts must contain. There are 11 fixed names,
// the 15-name block for each encoder layer, and that block plus 9 cross-attention names for each
// decoder layer; e.g. 1 audio layer and 1 text layer give 11 + 15 + 15 + 9 = 50 names.
std::set<std::string> expectedTensors(int audioLayers, int textLayers) {
    std::set<std::string> names = {
        "encoder.positional_embedding", "encoder.conv1.weight", "encoder.conv1.bias", "encoder.conv2.weight",
        "encoder.conv2.bias", "encoder.ln_post.weight", "encoder.ln_post.bias", "decoder.positional_embedding",
        "decoder.token_embedding.weight", "decoder.ln.weight", "decoder.ln.bias"};
    const char* block[] = {"attn_ln.weight", "attn_ln.bias", "attn.query.weight", "attn.query.bias", "attn.key.weight",
                           "attn.value.weight", "attn.value.bias", "attn.out.weight", "attn.out.bias", "mlp_ln.weight",
                           "mlp_ln.bias", "mlp.0.weight", "mlp.0.bias", "mlp.2.weight", "mlp.2.bias"};
    const char* cross[] = {"cross_attn_ln.weight", "cross_attn_ln.bias", "cross_attn.query.weight",
                           "cross_attn.query.bias", "cross_attn.key.weight", "cross_attn.value.weight",
                           "cross_attn.value.bias", "cross_attn.out.weight", "cross_attn.out.bias"};
    for (int i = 0; i < audioLayers; ++i)
        for (const char* n : block) names.insert("encoder.blocks." + std::to_string(i) + "." + n);
    for (int i = 0; i < textLayers; ++i) {
        for (const char* n : block) names.insert("decoder.blocks." + std::to_string(i) + "." + n);
        for (const char* n : cross) names.insert("decoder.blocks." + std::to_string(i) + "." + n);
    }
    return names;
}

bool knownFileType(int ftype) {
    // Half precision and the quantized forms whisper.cpp ships; all-F32 files do not
    // run on the CPU convolution path.
    static constexpr std::array<int, 12> known = {1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int k : known)
        if (k == ftype) return true;
    return false;
}

}  // namespace

std::optional<std::string> WhisperModelFile::problem(const std::filesystem::path& file) {
    std::error_code ec;
    // A missing path, a directory and a failed status query all give this first message.
    if (!std::filesystem::is_regular_file(file, ec)) return "no model file at " + file.string();
    Reader r;
    // The file size bounds every later read, and a failed size query is reported before the file
    // is opened.
    r.size = std::filesystem::file_size(file, ec);
    if (ec) return "cannot read " + file.string();
    r.in.open(file, std::ios::binary);
    if (!r.in) return "cannot open " + file.string();

    std::uint32_t magic = 0;
    if (!r.read(&magic, 4) || magic != ggmlMagic) return "not a ggml model file";

    // Eleven header fields in file order; the enum names are indexes into h.
    enum { vocab, audioCtx, audioState, audioHead, audioLayer, textCtx, textState, textHead, textLayer, mels, ftype };
    std::array<std::int32_t, 11> h{};
    for (auto& v : h)
        if (!r.i32(v)) return "the model header is truncated";
    if (h[vocab] < 51864 || h[vocab] > 51866) return "unexpected vocabulary size " + std::to_string(h[vocab]);
    // The engine cuts sound into 30-s windows of 3000 mel frames, which the encoder
    // takes as 1500 positions, every Whisper model's audio context.
    if (h[audioCtx] != whisperAudioContext) return "unexpected audio context " + std::to_string(h[audioCtx]);
    // Each window's decoding holds the text before it (up to half the context), the
    // start tokens and the tokens it samples (up to half the context less 4): a
    // smaller context than this leaves no room for a word and the decoder reads past
    // its tables.
    if (h[textCtx] < smallestTextContext || h[textCtx] > 448)
        return "unexpected text context " + std::to_string(h[textCtx]);
    // The encoder and decoder must share the state size and the head count, and the state must
    // split evenly among the heads.
    if (h[audioState] < 1 || h[audioState] > 8192 || h[audioState] != h[textState]) return "unexpected state sizes";
    if (h[audioHead] < 1 || h[audioHead] != h[textHead] || h[audioState] % h[audioHead] != 0)
        return "unexpected attention heads";
    // Zero audio layers pass, but at least one text layer is required.
    if (h[audioLayer] < 0 || h[audioLayer] > 64 || h[textLayer] < 1 || h[textLayer] > 64)
        return "unexpected layer counts";
    if (h[mels] < 1 || h[mels] > 256) return "unexpected mel band count";
    // The type field is looked up modulo 1000, so digits above the last three are ignored here.
    if (!knownFileType(h[ftype] % 1000)) return "unsupported weight type " + std::to_string(h[ftype]);

    std::int32_t nMel = 0, nFft = 0;
    if (!r.i32(nMel) || !r.i32(nFft)) return "the mel filters are truncated";
    if (nMel != h[mels] || nFft != 201) return "the mel filters do not match the model";
    // Both factors are positive at this point, and the 64-bit cast keeps nMel × nFft × 4 from
    // overflowing int.
    if (!r.skip(static_cast<std::uint64_t>(nMel) * nFft * sizeof(float))) return "the mel filters are truncated";

    std::int32_t tokens = 0;
    if (!r.i32(tokens) || tokens < 1 || tokens > h[vocab]) return "unexpected vocabulary";
    bool hasBlank = false;
    for (std::int32_t i = 0; i < tokens; ++i) {
        std::uint32_t length = 0;
        // The 1024-byte cap rejects a damaged length before any skip is attempted.
        if (!r.read(&length, 4) || length > 1024) return "the vocabulary is damaged";
        // Only one-byte tokens are read, to look for a token that is a single space; longer tokens
        // are skipped unread.
        if (length == 1) {
            char c = 0;
            if (!r.read(&c, 1)) return "the vocabulary is truncated";
            hasBlank = hasBlank || c == ' ';
        } else if (!r.skip(length)) {
            return "the vocabulary is truncated";
        }
    }
    if (!hasBlank) return "the vocabulary has no blank token";

    std::set<std::string> expected = expectedTensors(h[audioLayer], h[textLayer]);
    const std::size_t expectedCount = expected.size();
    std::size_t loaded = 0;
    // Reads can never pass the size, so this loop either ends exactly at end of file or returns a
    // problem.
    while (r.position < r.size) {
        std::int32_t dims = 0, nameLength = 0, type = 0;
        if (!r.i32(dims) || !r.i32(nameLength) || !r.i32(type)) return "a tensor header is truncated";
        if (dims < 1 || dims > 4 || nameLength < 1 || nameLength > 256) return "a tensor header is damaged";
        // A positive block size and a nonzero type size keep the later modulo and row-size
        // computation defined.
        if (type < 0 || type >= GGML_TYPE_COUNT || ggml_blck_size(static_cast<ggml_type>(type)) <= 0 ||
            ggml_type_size(static_cast<ggml_type>(type)) == 0)
            return "a tensor has an unknown type";
        // Unused dimensions stay 1, so the byte count below multiplies straight through.
        std::array<std::int32_t, 4> ne{1, 1, 1, 1};
        std::uint64_t elements = 1;
        for (int d = 0; d < dims; ++d) {
            if (!r.i32(ne[d]) || ne[d] < 1) return "a tensor shape is damaged";
            elements *= static_cast<std::uint64_t>(ne[d]);
            // The running element count is checked after each dimension, so a shape more than
            // eight times the file size is refused as soon as it grows past that bound.
            if (elements > r.size * 8) return "a tensor is larger than the file";
        }
        std::string name(static_cast<std::size_t>(nameLength), '\0');
        if (!r.read(name.data(), name.size())) return "a tensor name is truncated";
        // erase returns 1 only the first time a listed name appears, so both unknown and repeated
        // names fail here.
        if (expected.erase(name) != 1) return "unexpected or repeated tensor \"" + name + "\"";
        const auto t = static_cast<ggml_type>(type);
        if (ne[0] % ggml_blck_size(t) != 0) return "tensor \"" + name + "\" has a damaged shape";
        // For example, ne = {384, 4, 1, 1} of a type with block size 1 and 4-byte elements gives
        // 384 × 4 × 4 = 6144 bytes.
        const std::uint64_t bytes =
            ggml_row_size(t, ne[0]) * static_cast<std::uint64_t>(ne[1]) * static_cast<std::uint64_t>(ne[2]) *
            static_cast<std::uint64_t>(ne[3]);
        if (!r.skip(bytes)) return "tensor \"" + name + "\" is truncated";
        ++loaded;
    }
    // Each loaded tensor removed one distinct expected name, so the shortfall equals the number of
    // names still left.
    if (loaded != expectedCount) return "the model is incomplete: " + std::to_string(expectedCount - loaded) +
                                        " tensor(s) missing";
    return std::nullopt;
}

}  // namespace brivel
