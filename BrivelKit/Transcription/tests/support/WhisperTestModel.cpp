/*
 * Writes a small Whisper model file deterministically. A fixed-seed generator fills the encoder,
 * attention and filter weights with noise, while a token-to-successor map drives the decoder.
 * Scripted tokens get orthogonal Hadamard rows as embeddings, and the decoder MLP is a sum of
 * outer products that maps each scripted token's row onto its successor's. Writer emits each
 * tensor as a header, a name and float or half data, and tokenText supplies the vocabulary texts
 * that scriptedWords reads back.
 */
#include "WhisperTestModel.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

namespace brivel::testing {
namespace {

constexpr int S = 32;        // state width of encoder and decoder
constexpr int heads = 2;
constexpr int A = 1500;      // audio context
constexpr int standardTextContext = 64;
constexpr int M = 80;        // mel bands
constexpr int V = 51865;     // multilingual vocabulary
constexpr int eot = 50257;
constexpr int sot = 50258;
constexpr int english = sot + 1;
constexpr int translate = 50358;
constexpr int transcribe = 50359;
// For example, 2.00 s is beg + 100.
constexpr int beg = 50364;   // <|0.00|>; <|t|> = beg + t / 0.02

// Word tokens of the script: ordinary vocabulary entries with a leading blank.
constexpr std::array<int, 8> wordTokens = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007};

const std::vector<std::string>& standardWords() {
    static const std::vector<std::string> words{"hello", "world", "this", "is", "a", "test", "привет", "мир"};
    return words;
}

// Returns a blank for 220 and " word" for the eight scripted ids. Below 256 it returns one
// character: printable ASCII as itself, anything else folded onto a-z. Any other id becomes a
// blank plus its base-26 digits, lowest first: 300 = 11·26 + 14 gives " ol".
std::string tokenText(int id, const std::vector<std::string>& words = standardWords()) {
    if (id == 220) return " ";
    for (std::size_t k = 0; k < wordTokens.size(); ++k)
        if (id == wordTokens[k]) return " " + words[k];
    if (id < 256) return std::string(1, static_cast<char>(id < 33 || id > 126 ? 'a' + id % 26 : id));
    std::string text = " ";
    for (int v = id; v > 0; v /= 26) text += static_cast<char>('a' + v % 26);
    return text;
}

class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    double uniform(double range) {  // in [-range, range]
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(state >> 11) / 9007199254740992.0 * 2 - 1) * range;
    }

private:
    std::uint64_t state;
};

// Rebiases the exponent from 127 to 15. Values too small for a normal half become signed zero, and
// values too large become infinity. Example: 1.0f has exponent 127 → 15 and mantissa 0, giving 15
// << 10 = 0x3C00.
std::uint16_t toHalf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const std::uint32_t sign = (bits >> 16) & 0x8000;
    const int exponent = static_cast<int>((bits >> 23) & 0xff) - 127 + 15;
    std::uint32_t mantissa = bits & 0x7fffff;
    if (exponent <= 0) return static_cast<std::uint16_t>(sign);
    if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7c00);
    // Adds half of the 13 dropped bits. A carry into bit 23 means the mantissa rounded up to the
    // next power of two, so the exponent grows and the mantissa becomes 0.
    mantissa += 0x1000;  // round to nearest
    if (mantissa & 0x800000) return static_cast<std::uint16_t>(sign | ((exponent + 1) << 10));
    return static_cast<std::uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

struct Writer {
    std::ofstream out;
    void i32(std::int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }
    void u32(std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }
    void f32(float v) { out.write(reinterpret_cast<const char*>(&v), 4); }

    // ne is in ggml order (fastest first); values in C order of the reversed shape.
    void tensor(const std::string& name, std::vector<int> ne, bool half, const std::vector<float>& values) {
        // Record layout: dimension count, name length, type flag (1 half, 0 float), the
        // dimensions, the name bytes, then each value as 2 or 4 bytes.
        i32(static_cast<std::int32_t>(ne.size()));
        i32(static_cast<std::int32_t>(name.size()));
        i32(half ? 1 : 0);
        for (int n : ne) i32(n);
        out.write(name.data(), static_cast<std::streamsize>(name.size()));
        for (float v : values) {
            if (half) {
                const std::uint16_t h = toHalf(v);
                out.write(reinterpret_cast<const char*>(&h), 2);
            } else {
                f32(v);
            }
        }
    }
};

std::vector<float> filled(std::size_t n, float value) { return std::vector<float>(n, value); }

std::vector<float> random(Random& rng, std::size_t n, double range) {
    std::vector<float> v(n);
    for (float& x : v) x = static_cast<float>(rng.uniform(range));
    return v;
}

// Row `row` of the Sylvester-Hadamard matrix of order S: +-1, zero-mean for row > 0.
std::array<float, S> hadamard(int row) {
    std::array<float, S> v{};
    // Entry j is -1 when row & j has an odd popcount, so row 1 alternates +1, -1. Distinct rows
    // are orthogonal, each with squared length S.
    for (int j = 0; j < S; ++j) v[j] = (__builtin_popcount(static_cast<unsigned>(row & j)) % 2) ? -1.0f : 1.0f;
    return v;
}

// Layer norms get weight 1 and bias 0, and every bias is zero. The key projection gets no bias,
// and only the decoder gets cross-attention tensors. The caller writes the MLP tensors.
void writeBlock(Writer& w, Random& rng, const std::string& prefix, bool cross) {
    auto matrix = [&](const std::string& name) { w.tensor(prefix + name, {S, S}, true, random(rng, S * S, 0.05)); };
    auto vector = [&](const std::string& name, float value) { w.tensor(prefix + name, {S}, false, filled(S, value)); };
    vector("attn_ln.weight", 1);
    vector("attn_ln.bias", 0);
    matrix("attn.query.weight");
    vector("attn.query.bias", 0);
    matrix("attn.key.weight");
    matrix("attn.value.weight");
    vector("attn.value.bias", 0);
    matrix("attn.out.weight");
    vector("attn.out.bias", 0);
    if (cross) {
        vector("cross_attn_ln.weight", 1);
        vector("cross_attn_ln.bias", 0);
        matrix("cross_attn.query.weight");
        vector("cross_attn.query.bias", 0);
        matrix("cross_attn.key.weight");
        matrix("cross_attn.value.weight");
        vector("cross_attn.value.bias", 0);
        matrix("cross_attn.out.weight");
        vector("cross_attn.out.bias", 0);
    }
    vector("mlp_ln.weight", 1);
    vector("mlp_ln.bias", 0);
}

}  // namespace

// Reads the texts from tokenText with the standard words and drops the leading blank. It therefore
// returns the standard eight whichever words a file was written with.
std::vector<std::string> WhisperTestModel::scriptedWords() {
    std::vector<std::string> words;
    for (int id : wordTokens) words.push_back(tokenText(id).substr(1));
    return words;
}

void WhisperTestModel::write(const std::filesystem::path& file) { write(file, standardWords()); }

void WhisperTestModel::write(const std::filesystem::path& file, const std::vector<std::string>& words) {
    write(file, words, standardTextContext);
}

void WhisperTestModel::write(const std::filesystem::path& file, const std::vector<std::string>& words, int T) {
    if (words.size() != wordTokens.size()) throw std::invalid_argument("the script speaks exactly 8 words");
    Writer w{std::ofstream(file, std::ios::binary | std::ios::trunc)};
    if (!w.out) throw std::runtime_error("cannot write " + file.string());
    Random rng(0x5eed);

    w.u32(0x67676d6c);
    for (int v : {V, A, S, heads, 1, T, S, heads, 1, M, 1}) w.i32(v);

    w.i32(M);
    w.i32(201);
    for (int i = 0; i < M * 201; ++i) w.f32(static_cast<float>(std::abs(rng.uniform(0.02))));

    w.i32(eot);
    // Lists ids 0 to eot-1, each as a byte length followed by its text; ids from eot up get no
    // entry.
    for (int id = 0; id < eot; ++id) {
        const std::string text = tokenText(id, words);
        w.u32(static_cast<std::uint32_t>(text.size()));
        w.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    // The script: each token's successor.
    auto ts = [](double seconds) { return beg + static_cast<int>(std::lround(seconds / 0.02)); };
    // Each start token leads to <|0.00|>. Each pair then adds word, word, end, end + 0.02; pair 0
    // gives beg → 1000 → 1001 → beg+100 → beg+101, and beg+101 starts pair 1.
    std::map<int, int> next = {{sot, ts(0)}, {transcribe, ts(0)}, {translate, ts(0)}};
    int current = ts(0);
    for (int pair = 0; pair < 4; ++pair) {
        const double end = 2.0 * (pair + 1);
        next[current] = wordTokens[2 * pair];
        next[wordTokens[2 * pair]] = wordTokens[2 * pair + 1];
        next[wordTokens[2 * pair + 1]] = ts(end);
        next[ts(end)] = ts(end + 0.02);
        current = ts(end + 0.02);
    }
    // The last mark, ts(8.02) = beg + 401, leads to the end of text.
    next[current] = eot;

    // Scripted tokens get distinct zero-mean Hadamard rows; the rest random +-1 rows.
    std::map<int, std::array<float, S>> rows;
    // Numbering starts at 1 because row 0 is all ones and not zero-mean. The 21 scripted ids take
    // rows in map order: three start tokens, nine timestamps, eight words and eot.
    int nextRow = 1;
    for (const auto& [from, to] : next)
        for (int id : {from, to})
            if (!rows.count(id)) rows[id] = hadamard(nextRow++);
    if (nextRow > S) throw std::logic_error("script longer than the state width");

    std::vector<float> embedding(static_cast<std::size_t>(V) * S);
    for (int id = 0; id < V; ++id)
        for (int j = 0; j < S; ++j) embedding[static_cast<std::size_t>(id) * S + j] = rng.uniform(1) < 0 ? -1.0f : 1.0f;
    for (const auto& [id, row] : rows)
        for (int j = 0; j < S; ++j) embedding[static_cast<std::size_t>(id) * S + j] = row[j];
    // Language detection reads the logits after <|startoftranscript|>: English wins.
    for (int j = 0; j < S; ++j) embedding[static_cast<std::size_t>(english) * S + j] = 0.8f * rows[ts(0)][j];

    // Encoder: random.
    w.tensor("encoder.positional_embedding", {S, A}, false, random(rng, static_cast<std::size_t>(S) * A, 1));
    w.tensor("encoder.conv1.weight", {3, M, S}, true, random(rng, 3 * M * S, 0.05));
    w.tensor("encoder.conv1.bias", {1, S}, false, filled(S, 0));
    w.tensor("encoder.conv2.weight", {3, S, S}, true, random(rng, 3 * S * S, 0.05));
    w.tensor("encoder.conv2.bias", {1, S}, false, filled(S, 0));
    writeBlock(w, rng, "encoder.blocks.0.", false);
    w.tensor("encoder.blocks.0.mlp.0.weight", {S, 4 * S}, true, random(rng, 4 * S * S, 0.05));
    w.tensor("encoder.blocks.0.mlp.0.bias", {4 * S}, false, filled(4 * S, 0));
    w.tensor("encoder.blocks.0.mlp.2.weight", {4 * S, S}, true, random(rng, 4 * S * S, 0.05));
    w.tensor("encoder.blocks.0.mlp.2.bias", {S}, false, filled(S, 0));
    w.tensor("encoder.ln_post.weight", {S}, false, filled(S, 1));
    w.tensor("encoder.ln_post.bias", {S}, false, filled(S, 0));

    // Decoder: small random attention; the MLP adds M·LN(x) with M = (10/S)·Σ v_next v_curᵀ,
    // built as mlp.2 · GELU(mlp.0 · y) with mlp.0 = [I; -I; 0] and mlp.2 = [M, -M, 0],
    // since GELU(z) - GELU(-z) = z.
    w.tensor("decoder.positional_embedding", {S, T}, false, random(rng, static_cast<std::size_t>(S) * T, 0.02));
    w.tensor("decoder.token_embedding.weight", {S, V}, true, embedding);
    writeBlock(w, rng, "decoder.blocks.0.", true);
    // up is [I; -I; 0]: row i has 1 at column i, row S + i has -1 there, and the last 2S rows stay
    // zero.
    std::vector<float> up(4 * S * S, 0.0f);  // torch shape (4S, S)
    for (int i = 0; i < S; ++i) {
        up[static_cast<std::size_t>(i) * S + i] = 1;
        up[static_cast<std::size_t>(S + i) * S + i] = -1;
    }
    std::vector<float> down(4 * S * S, 0.0f);  // torch shape (S, 4S)
    // Hadamard rows are orthogonal with squared length S, so M·row(cur) = (10/S)·S·row(next) =
    // 10·row(next) for each scripted id. LN leaves a zero-mean ±1 row nearly unchanged, since its
    // mean is 0 and its variance 1.
    for (const auto& [from, to] : next)
        for (int i = 0; i < S; ++i)
            for (int j = 0; j < S; ++j) {
                const float m = 10.0f / S * rows[to][i] * rows[from][j];
                // Column j of row i takes +m and column S + j takes -m, so down · [GELU(y);
                // GELU(-y); 0] = M·y.
                down[static_cast<std::size_t>(i) * 4 * S + j] += m;
                down[static_cast<std::size_t>(i) * 4 * S + S + j] -= m;
            }
    w.tensor("decoder.blocks.0.mlp.0.weight", {S, 4 * S}, true, up);
    w.tensor("decoder.blocks.0.mlp.0.bias", {4 * S}, false, filled(4 * S, 0));
    w.tensor("decoder.blocks.0.mlp.2.weight", {4 * S, S}, true, down);
    w.tensor("decoder.blocks.0.mlp.2.bias", {S}, false, filled(S, 0));
    w.tensor("decoder.ln.weight", {S}, false, filled(S, 1));
    w.tensor("decoder.ln.bias", {S}, false, filled(S, 0));
    // Write failures that were buffered surface here and raise the same error as a failed open.
    if (!w.out.flush()) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace brivel::testing
