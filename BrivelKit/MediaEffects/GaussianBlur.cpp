#include "GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace brivel {
namespace {

// Intermediate values keep 8 fractional bits (channel << 8) between passes.
constexpr int kFractionBits = 8;

using Scratch = GaussianBlur::Workspace;

// The working memory of callers that keep none of their own: per thread.
Scratch& threadScratch() {
    thread_local Scratch s;
    return s;
}

// Premultiplied source-over of one channel: d = s + d * (255 - sa) / 255, rounded.
inline std::uint8_t over(unsigned source, unsigned target, unsigned inverseAlpha) {
    const unsigned t = target * inverseAlpha + 128;
    return std::uint8_t(source + ((t + (t >> 8)) >> 8));
}

// Writes one blurred pixel: replaced when asked or opaque, else composited over.
inline void writePixel(unsigned b, unsigned g, unsigned r, unsigned a, std::uint8_t* d, GaussianBlur::Compose compose) {
    if (compose == GaussianBlur::Compose::replace || a == 255) {
        d[0] = std::uint8_t(b), d[1] = std::uint8_t(g), d[2] = std::uint8_t(r), d[3] = std::uint8_t(a);
    } else {
        const unsigned inv = 255 - a;
        d[0] = over(b, d[0], inv), d[1] = over(g, d[1], inv), d[2] = over(r, d[2], inv), d[3] = over(a, d[3], inv);
    }
}

// One box pass down the columns of a block of `rows` rows of `n` values: writes
// rows - (w - 1) rows, each the rounded mean of w consecutive input rows (w > 1).
[[gnu::always_inline]] inline void boxPassDownBody(const std::uint16_t* in, int rows, std::size_t n, int w,
                                                   std::uint16_t* out, std::int32_t* sums) {
    const int outRows = rows - (w - 1);
    const float inv = 1.0f / float(w);
    std::fill(sums, sums + n, 0);
    for (int r = 0; r < w; ++r) {
        const std::uint16_t* row = in + std::size_t(r) * n;
        for (std::size_t i = 0; i < n; ++i) sums[i] += row[i];
    }
    for (int y = 0; y < outRows; ++y) {
        std::uint16_t* o = out + std::size_t(y) * n;
        if (y + 1 == outRows) {
            for (std::size_t i = 0; i < n; ++i) o[i] = std::uint16_t(float(sums[i]) * inv + 0.5f);
            break;
        }
        const std::uint16_t* leaving = in + std::size_t(y) * n;
        const std::uint16_t* entering = in + std::size_t(y + w) * n;
        for (std::size_t i = 0; i < n; ++i) {
            o[i] = std::uint16_t(float(sums[i]) * inv + 0.5f);
            sums[i] += std::int32_t(entering[i]) - std::int32_t(leaving[i]);
        }
    }
}

// The same pass built for AVX2 and for any x86-64, the one to use picked once at start-up.
// The pick is an ordinary function rather than a loader-resolved clone: the loader runs
// clone resolvers before a sanitizer's runtime is up, and an instrumented one crashes.
using BoxPassDown = void (*)(const std::uint16_t*, int, std::size_t, int, std::uint16_t*, std::int32_t*);

[[gnu::target("avx2")]] void boxPassDownAvx2(const std::uint16_t* in, int rows, std::size_t n, int w,
                                             std::uint16_t* out, std::int32_t* sums) {
    boxPassDownBody(in, rows, n, w, out, sums);
}

void boxPassDownPlain(const std::uint16_t* in, int rows, std::size_t n, int w, std::uint16_t* out,
                      std::int32_t* sums) {
    boxPassDownBody(in, rows, n, w, out, sums);
}

BoxPassDown pickBoxPassDown() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? boxPassDownAvx2 : boxPassDownPlain;
}

const BoxPassDown boxPassDown = pickBoxPassDown();

// Runs the three passes over `rows` rows of n values held in s.a; the result
// (rows - 2 * reach rows) is left in s.a.
void threePassesDown(Scratch& s, int rows, std::size_t n, const std::array<int, 3>& widths) {
    s.sums.ensure(n);
    for (int w : widths) {
        if (w == 1) continue;
        const int outRows = rows - (w - 1);
        boxPassDown(s.a.data(), rows, n, w, s.b.data(), s.sums.data());
        std::swap(s.a, s.b);
        rows = outRows;
    }
}

// Transposes a rows x cols block of 4-value pixels: dst[c][r] = src[r][c].
void transposePixels(const std::uint16_t* src, int rows, int cols, std::uint16_t* dst) {
    constexpr int kBlock = 16;
    for (int rb = 0; rb < rows; rb += kBlock) {
        const int re = std::min(rows, rb + kBlock);
        for (int cb = 0; cb < cols; cb += kBlock) {
            const int ce = std::min(cols, cb + kBlock);
            for (int r = rb; r < re; ++r)
                for (int c = cb; c < ce; ++c)
                    std::memcpy(dst + (std::size_t(c) * rows + r) * 4, src + (std::size_t(r) * cols + c) * 4,
                                4 * sizeof(std::uint16_t));
        }
    }
}

}  // namespace

std::array<int, 3> GaussianBlur::boxWidths(double sigma) {
    if (!(sigma > 0) || !std::isfinite(sigma)) return {1, 1, 1};
    // Three boxes of widths wl and wu = wl + 2 whose summed variance (w^2 - 1) / 12 is 12 sigma^2 / 12.
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = std::clamp(int(std::lround(mIdeal)), 0, n);
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i) widths[i] = i < m ? wl : wu;
    return widths;
}

double GaussianBlur::maximumSigma(QSize imageSize) {
    return std::max(imageSize.width(), imageSize.height()) / 8.0;
}

int GaussianBlur::reach(double sigma) {
    int r = 0;
    for (int w : boxWidths(sigma)) r += (w - 1) / 2;
    return r;
}

namespace {

// Blurs `rect` (inside the source) and writes the result into `target` with the rect's
// top-left pixel at `at` (the rect, moved there, lies inside the target).
void blurTo(const QImage& source, QRect rect, double sigma, QImage& target, QPoint at, GaussianBlur::Compose compose,
            Scratch& s) {
    const bool opaqueSource = source.format() == QImage::Format_RGB32;
    sigma = std::min(sigma, GaussianBlur::maximumSigma(source.size()));
    const auto widths = GaussianBlur::boxWidths(sigma);
    const int reachPx = GaussianBlur::reach(sigma);
    const int w = rect.width();
    const int h = rect.height();
    const int pw = w + 2 * reachPx;  // patch width, pixels
    const int ph = h + 2 * reachPx;  // patch height, pixels
    const int srcW = source.width();
    const int srcH = source.height();

    // Gather the patch with the edge pixels repeated outwards, channel << 8. Every later
    // stage holds fewer values than the patch, so both buffers are sized for it once.
    const std::size_t n = std::size_t(pw) * 4;
    s.a.ensure(n * std::size_t(ph));
    s.b.ensure(n * std::size_t(ph));
    // Patch columns [0, leftEdge) repeat the image's first column, [rightEdge, pw) its last.
    const int x0 = rect.left() - reachPx;
    const int leftEdge = std::min(pw, std::max(0, -x0));
    const int rightEdge = std::max(leftEdge, std::min(pw, srcW - x0));
    const auto widen = [](const std::uint8_t* p, std::uint16_t* out) {
        for (int c = 0; c < 4; ++c) out[c] = std::uint16_t(p[c] << kFractionBits);
    };
    for (int py = 0; py < ph; ++py) {
        const int sy = std::clamp(rect.top() - reachPx + py, 0, srcH - 1);
        const std::uint8_t* row = source.constScanLine(sy);
        std::uint16_t* out = s.a.data() + std::size_t(py) * n;
        for (int px = 0; px < leftEdge; ++px) widen(row, out + px * 4);
        const std::uint8_t* middle = row + std::size_t(x0 + leftEdge) * 4;
        std::uint16_t* middleOut = out + std::size_t(leftEdge) * 4;
        const std::size_t middleValues = std::size_t(rightEdge - leftEdge) * 4;
        for (std::size_t i = 0; i < middleValues; ++i) middleOut[i] = std::uint16_t(middle[i] << kFractionBits);
        for (int px = rightEdge; px < pw; ++px) widen(row + std::size_t(srcW - 1) * 4, out + px * 4);
        if (opaqueSource)
            for (int px = 0; px < pw; ++px) out[px * 4 + 3] = std::uint16_t(255 << kFractionBits);
    }

    // Vertical passes: ph rows -> h rows of pw pixels.
    threePassesDown(s, ph, n, widths);

    // Horizontal passes on the transposed block: pw rows of h pixels -> w rows.
    transposePixels(s.a.data(), h, pw, s.b.data());
    std::swap(s.a, s.b);
    threePassesDown(s, pw, std::size_t(h) * 4, widths);

    // s.a now holds w rows (x) of h pixels (y): write them back transposed.
    constexpr int kBlock = 16;
    constexpr int kRound = 1 << (kFractionBits - 1);
    for (int yb = 0; yb < h; yb += kBlock) {
        const int ye = std::min(h, yb + kBlock);
        for (int xb = 0; xb < w; xb += kBlock) {
            const int xe = std::min(w, xb + kBlock);
            for (int y = yb; y < ye; ++y) {
                std::uint8_t* dst = target.scanLine(at.y() + y) + std::size_t(at.x()) * 4;
                for (int x = xb; x < xe; ++x) {
                    const std::uint16_t* v = s.a.data() + (std::size_t(x) * h + y) * 4;
                    writePixel((v[0] + kRound) >> kFractionBits, (v[1] + kRound) >> kFractionBits,
                               (v[2] + kRound) >> kFractionBits, (v[3] + kRound) >> kFractionBits,
                               dst + std::size_t(x) * 4, compose);
                }
            }
        }
    }
}

}  // namespace

void GaussianBlur::blur(const QImage& source, QRect rect, double sigma, QImage& target, Compose compose) {
    blur(source, rect, sigma, target, compose, threadScratch());
}

void GaussianBlur::blur(const QImage& source, QRect rect, double sigma, QImage& target, Compose compose,
                        Workspace& workspace) {
    rect &= source.rect();
    rect &= target.rect();
    if (rect.isEmpty()) return;
    blurTo(source, rect, sigma, target, rect.topLeft(), compose, workspace);
}

QRect GaussianBlur::blurLayer(const QImage& source, QRect rect, double sigma, QImage& layer, Workspace& workspace) {
    rect &= source.rect();
    if (rect.isEmpty()) return {};
    if (layer.size() != rect.size() || layer.format() != QImage::Format_ARGB32_Premultiplied)
        layer = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
    blurTo(source, rect, sigma, layer, QPoint(0, 0), Compose::replace, workspace);
    return rect;
}

void GaussianBlur::composeOver(const QImage& layer, QImage& target, QPoint at) {
    for (int y = 0; y < layer.height(); ++y) {
        const std::uint8_t* from = layer.constScanLine(y);
        std::uint8_t* to = target.scanLine(at.y() + y) + std::size_t(at.x()) * 4;
        for (int x = 0; x < layer.width(); ++x)
            writePixel(from[x * 4], from[x * 4 + 1], from[x * 4 + 2], from[x * 4 + 3], to + x * 4, Compose::sourceOver);
    }
}

}  // namespace brivel
