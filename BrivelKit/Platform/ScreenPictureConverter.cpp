#include "ScreenPictureConverter.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <immintrin.h>

#include <cstdint>

namespace brivel {

namespace {

// BT.601 weights for limited range (luma 16 to 235, chroma 16 to 240), in
// fixed point with 15 bits after the point. Each chroma row sums to zero, the
// luma row to 219/255.
constexpr int fractionBits = 15;
constexpr int yR = 8414, yG = 16519, yB = 3208;
constexpr int uR = -4857, uG = -9535, uB = 14392;
constexpr int vR = 14392, vG = -12052, vB = -2340;
// Luma: the offset 16 and rounding. Chroma is weighed on the sums of four
// pixels: two bits more, then the offset 128 and rounding.
constexpr int lumaBias = (16 << fractionBits) + (1 << (fractionBits - 1));
constexpr int chromaShift = fractionBits + 2;
constexpr int chromaBias = (128 << chromaShift) + (1 << (chromaShift - 1));

std::uint8_t luma(const std::uint8_t* bgr) {
    return static_cast<std::uint8_t>((yB * bgr[0] + yG * bgr[1] + yR * bgr[2] + lumaBias) >> fractionBits);
}

// One pair of columns of a pair of rows, as the vector loop does it.
void convertPairOfColumns(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* yTop, std::uint8_t* yBottom,
                          std::uint8_t* u, std::uint8_t* v) {
    yTop[0] = luma(top);
    yTop[1] = luma(top + 4);
    yBottom[0] = luma(bottom);
    yBottom[1] = luma(bottom + 4);
    const int b = top[0] + top[4] + bottom[0] + bottom[4];
    const int g = top[1] + top[5] + bottom[1] + bottom[5];
    const int r = top[2] + top[6] + bottom[2] + bottom[6];
    *u = static_cast<std::uint8_t>((uB * b + uG * g + uR * r + chromaBias) >> chromaShift);
    *v = static_cast<std::uint8_t>((vB * b + vG * g + vR * r + chromaBias) >> chromaShift);
}

// Four weights, one per byte of a BGR0 pixel widened to 16 bits, twice per 128-bit lane.
__attribute__((target("avx2"), always_inline)) inline __m256i weights(int b, int g, int r) {
    return _mm256_setr_epi16(short(b), short(g), short(r), 0, short(b), short(g), short(r), 0, short(b), short(g),
                             short(r), 0, short(b), short(g), short(r), 0);
}

// The luma of eight pixels, in order, as 32-bit values.
__attribute__((target("avx2"), always_inline)) inline __m256i lumaOfEight(__m256i pixels, __m256i yWeights, __m256i bias) {
    const __m256i zero = _mm256_setzero_si256();
    // Per 128-bit lane, pixels 0 and 1 (and 4, 5) in `low`, 2 and 3 (6, 7) in `high`.
    const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi8(pixels, zero), yWeights);
    const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi8(pixels, zero), yWeights);
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(low, high), bias), fractionBits);
}

// Sixteen luma values of a row: packed per lane as [0-3 8-11 | 4-7 12-15], then put in order.
__attribute__((target("avx2"), always_inline)) inline void storeLumaOfSixteen(__m256i first, __m256i second, __m256i yWeights, __m256i bias,
                                                         std::uint8_t* out) {
    const __m256i words = _mm256_packs_epi32(lumaOfEight(first, yWeights, bias), lumaOfEight(second, yWeights, bias));
    const __m256i bytes =
        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
}

// Per 128-bit lane, the B, G, R sums of the 2x2 blocks of eight pixels of two rows:
// blocks 0 and 1 in the low lane, 2 and 3 in the high one, four 16-bit sums each.
__attribute__((target("avx2"), always_inline)) inline __m256i blockSums(__m256i top, __m256i bottom) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_add_epi16(_mm256_unpacklo_epi8(top, zero), _mm256_unpacklo_epi8(bottom, zero));
    const __m256i high = _mm256_add_epi16(_mm256_unpackhi_epi8(top, zero), _mm256_unpackhi_epi8(bottom, zero));
    const __m256i lowPairs = _mm256_add_epi16(low, _mm256_srli_si256(low, 8));
    const __m256i highPairs = _mm256_add_epi16(high, _mm256_srli_si256(high, 8));
    return _mm256_unpacklo_epi64(lowPairs, highPairs);
}

// U of the four blocks then V of them, as 32-bit values.
__attribute__((target("avx2"), always_inline)) inline __m256i chromaOfFour(__m256i sums, __m256i uWeights, __m256i vWeights, __m256i bias) {
    const __m256i u = _mm256_madd_epi16(sums, uWeights);
    const __m256i v = _mm256_madd_epi16(sums, vWeights);
    // Per lane [U0 U1 V0 V1 | U2 U3 V2 V3]; in order: [U0 U1 U2 U3 V0 V1 V2 V3].
    const __m256i mixed = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(u, v), bias), chromaShift);
    return _mm256_permutevar8x32_epi32(mixed, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
}

__attribute__((target("avx2"))) void convertRows(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* yTop,
                                                  std::uint8_t* yBottom, std::uint8_t* u, std::uint8_t* v, int width) {
    const __m256i yWeights = weights(yB, yG, yR);
    const __m256i uWeights = weights(uB, uG, uR);
    const __m256i vWeights = weights(vB, vG, vR);
    const __m256i yBias = _mm256_set1_epi32(lumaBias);
    const __m256i cBias = _mm256_set1_epi32(chromaBias);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const auto* t = reinterpret_cast<const __m256i*>(top + 4 * x);
        const auto* b = reinterpret_cast<const __m256i*>(bottom + 4 * x);
        const __m256i t0 = _mm256_loadu_si256(t), t1 = _mm256_loadu_si256(t + 1);
        const __m256i b0 = _mm256_loadu_si256(b), b1 = _mm256_loadu_si256(b + 1);

        storeLumaOfSixteen(t0, t1, yWeights, yBias, yTop + x);
        storeLumaOfSixteen(b0, b1, yWeights, yBias, yBottom + x);

        // Eight blocks: [U0-3 U4-7 | V0-3 V4-7] after packing.
        const __m256i words = _mm256_packs_epi32(chromaOfFour(blockSums(t0, b0), uWeights, vWeights, cBias),
                                                 chromaOfFour(blockSums(t1, b1), uWeights, vWeights, cBias));
        const __m256i bytes = _mm256_packus_epi16(words, words);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm256_extracti128_si256(bytes, 1));
    }
    for (; x + 2 <= width; x += 2)
        convertPairOfColumns(top + 4 * x, bottom + 4 * x, yTop + x, yBottom + x, u + x / 2, v + x / 2);
}

bool hasAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

}  // namespace

bool ScreenPictureConverter::converts(const AVFrame& source, const AVFrame& target) {
    const bool fromScreen = source.format == AV_PIX_FMT_BGR0 || source.format == AV_PIX_FMT_BGRA;
    return fromScreen && target.format == AV_PIX_FMT_YUV420P && source.width == target.width &&
           source.height == target.height && source.width > 0 && source.height > 0 && source.width % 2 == 0 &&
           source.height % 2 == 0 && source.data[0] && target.data[0] && target.data[1] && target.data[2] && hasAvx2();
}

bool ScreenPictureConverter::convert(const AVFrame& source, AVFrame& target) {
    if (!converts(source, target)) return false;
    for (int row = 0; row < source.height; row += 2) {
        const std::uint8_t* top = source.data[0] + std::ptrdiff_t(row) * source.linesize[0];
        std::uint8_t* yTop = target.data[0] + std::ptrdiff_t(row) * target.linesize[0];
        convertRows(top, top + source.linesize[0], yTop, yTop + target.linesize[0],
                    target.data[1] + std::ptrdiff_t(row / 2) * target.linesize[1],
                    target.data[2] + std::ptrdiff_t(row / 2) * target.linesize[2], source.width);
    }
    return true;
}

}  // namespace brivel
