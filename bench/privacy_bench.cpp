// The live privacy processor on a 1920x1080 frame with three blur regions of
// strength 24, each covering a tenth of the frame, plus a drawing overlay
// covering the whole frame; one core. The reference is OpenCV's GaussianBlur
// on the same regions (same standard deviation, reading the real pixels around
// each region, edge pixels repeated at the frame's border).
//
//   privacy_bench [frames]

#include "MediaEffects/AnnotationRenderer.h"
#include "MediaEffects/FrameAdapter.h"
#include "MediaEffects/GaussianBlur.h"
#include "MediaEffects/PrivacyRenderer.h"
#include "MediaEffects/RecordingPrivacyProcessor.h"

#include "Foundation/NumberFormat.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace brivel;

namespace {

using Clock = std::chrono::steady_clock;

// Converts the steady-clock time elapsed since start into seconds as a double, so the per-frame
// figures below can simply divide by a loop count.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Builds the same synthetic frame on every run: a checkerboard of 40 x 30 pixel tiles (red base 60
// or 230) with noise added to red, green rising from left to right and blue from top to bottom.
// qRgb sets alpha to 255, so the premultiplied format holds the colours unchanged.
QImage screenLikeImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A fixed seed and an unsigned 32-bit linear congruential step that wraps around give
            // identical noise each run. The state >> 29 below keeps the top three bits, so red
            // gains 0 to 7 and peaks at 237.
            state = state * 1664525u + 1013904223u;
            // Tiles alternate by the parity of tile column plus tile row. For example, x=45, y=10
            // gives 1+0, which is odd, so the base is 230.
            const int base = ((x / 40 + y / 30) % 2) ? 230 : 60;
            row[x] = qRgb(base + int(state >> 29), (x * 255) / width, (y * 255) / height);
        }
    }
    return image;
}

ScreenAnnotation mark(ScreenAnnotation::Shape shape, std::vector<Point> points, double linePixels, double opacity,
                      bool glow) {
    // The line width is passed as a fraction of a 1080-pixel frame height. For example, 18 pixels
    // becomes about 0.0167.
    return ScreenAnnotation{shape, std::move(points), 0.9, 0.2, 0.3, opacity, linePixels / 1080, glow};
}

std::string fixed(double value, int digits) { return NumberFormat::fixed(value, digits); }

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument parses as 0 and is raised to 1, so there is always at least one timed
    // frame.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    // Restricts OpenCV to one thread so its timings match the single-core process() figures.
    cv::setNumThreads(1);
    const int width = 1920, height = 1080;
    const QImage screen = screenLikeImage(width, height);
    const VideoFramePtr input = FrameAdapter::frame(screen);

    // Three regions of a tenth of the frame each (0.4 x 0.25), strength 24.
    const std::vector<PrivacyRegion> regions{
        {"a", 0.05, 0.05, 0.4, 0.25, PrivacyRegion::Mode::blur, 24, 0, std::nullopt},
        {"b", 0.55, 0.10, 0.4, 0.25, PrivacyRegion::Mode::blur, 24, 0, std::nullopt},
        {"c", 0.30, 0.60, 0.4, 0.25, PrivacyRegion::Mode::blur, 24, 0, std::nullopt},
    };
    // Marks spanning the whole frame, so the overlay is 1920 x 1080.
    using S = ScreenAnnotation::Shape;
    const std::vector<ScreenAnnotation> marks{
        mark(S::rectangle, {{0.0, 0.0}, {1.0, 1.0}}, 4, 1, false),
        mark(S::freehand, {{0.1, 0.5}, {0.3, 0.3}, {0.5, 0.7}, {0.7, 0.3}, {0.9, 0.5}}, 18, 0.4, false),
        mark(S::arrow, {{0.2, 0.9}, {0.8, 0.2}}, 5, 1, false),
        mark(S::freehand, {{0.1, 0.1}, {0.5, 0.2}, {0.9, 0.9}}, 5, 1, true),
    };
    auto start = Clock::now();
    auto overlay = AnnotationRenderer::overlay(marks, QSize(width, height));
    // The first render is reported separately as the cold figure. The warm average below leaves it
    // out.
    const double overlayColdSeconds = secondsSince(start);
    // Re-rendered while a laser mark fades (about 30 times a second): the warm figure counts.
    constexpr int overlayRenders = 10;
    start = Clock::now();
    for (int i = 0; i < overlayRenders; ++i) overlay = AnnotationRenderer::overlay(marks, QSize(width, height));
    const double overlaySeconds = secondsSince(start) / overlayRenders;
    // The size is checked after timing. It must match the frame, or process() would composite a
    // mismatched overlay.
    if (!overlay || overlay->image.size() != QSize(width, height)) {
        std::fprintf(stderr, "privacy_bench: the overlay does not cover the frame\n");
        return 1;
    }

    RecordingPrivacyProcessor processor;
    processor.overlay = overlay;
    // Ten untimed calls let any first-use setup happen outside the measurement.
    for (int i = 0; i < 10; ++i) processor.process(*input, regions);  // warm up
    start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        if (!processor.process(*input, regions)) {
            std::fprintf(stderr, "privacy_bench: a frame was not processed\n");
            return 1;
        }
    }
    const double processSeconds = secondsSince(start) / frames;

    // The blur alone: ours and OpenCV's on the same rectangles.
    std::vector<QRect> rects;
    // Every region lies inside the frame, so pixelRect yields a rectangle. Each one is about 768 x
    // 270 pixels (0.4 x 1920, 0.25 x 1080).
    for (const PrivacyRegion& r : regions) rects.push_back(*PrivacyRenderer::pixelRect(r, screen.size()));
    // Strength 24 and the frame height give the standard deviation. Both blurs receive this same
    // value, so their outputs are comparable.
    const double sigma = PrivacyRenderer::blurRadius(24, height);
    // The blur reads from screen and replaces pixels in ours inside each rectangle. Pixels outside
    // the rectangles keep their original values.
    QImage ours = screen.copy();
    start = Clock::now();
    for (int i = 0; i < frames; ++i)
        for (const QRect& rect : rects) GaussianBlur::blur(screen, rect, sigma, ours, GaussianBlur::Compose::replace);
    const double oursSeconds = secondsSince(start) / frames;

    // Wraps the QImage's pixels without copying them, using bytesPerLine as the row step. The
    // const_cast only satisfies the constructor; source is only read.
    const cv::Mat source(height, width, CV_8UC4, const_cast<uchar*>(screen.constBits()), size_t(screen.bytesPerLine()));
    cv::Mat reference = source.clone();
    // OpenCV runs a tenth as many frames, with a minimum of one. For example, 300 frames gives 30.
    const int referenceFrames = std::max(1, frames / 10);
    start = Clock::now();
    for (int i = 0; i < referenceFrames; ++i)
        for (const QRect& rect : rects) {
            const cv::Rect roi(rect.x(), rect.y(), rect.width(), rect.height());
            cv::Mat out = reference(roi);
            // Because source(roi) is a submatrix, OpenCV reads real neighbouring pixels across the
            // region edge and replicates only at the frame border. out shares reference's memory,
            // so the result lands in place.
            cv::GaussianBlur(source(roi), out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        }
    const double referenceSeconds = secondsSince(start) / referenceFrames;

    // How far apart the two blurs are, in 8-bit levels.
    double worst = 0, total = 0;
    // With 768 x 270 rectangles this counts 3 regions x 207,360 pixels x 3 channels = 1,866,240
    // samples.
    long long count = 0;
    for (const QRect& rect : rects)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                for (int c = 0; c < 3; ++c) {
                    // Compares only the first three bytes of each 4-byte pixel and skips the
                    // fourth.
                    const double d = std::abs(int(ours.constScanLine(y)[x * 4 + c]) - int(reference.ptr<uchar>(y)[x * 4 + c]));
                    worst = std::max(worst, d);
                    total += d;
                    ++count;
                }

    std::printf("privacy_bench: 1920x1080, 3 blur regions (strength 24, 0.1 of the frame each) + full overlay, 1 core\n");
    std::printf("  overlay render (once per drawing change): %s ms (first: %s ms)\n", fixed(overlaySeconds * 1000, 2).c_str(),
                fixed(overlayColdSeconds * 1000, 2).c_str());
    std::printf("  process():        %s ms/frame = %s frames/s (budget 16.67 ms: %s)\n",
                fixed(processSeconds * 1000, 2).c_str(), fixed(1 / processSeconds, 1).c_str(),
                processSeconds < 1.0 / 60 ? "met" : "MISSED");
    std::printf("  blur only, ours:   %s ms/frame\n", fixed(oursSeconds * 1000, 2).c_str());
    std::printf("  blur only, OpenCV GaussianBlur: %s ms/frame\n", fixed(referenceSeconds * 1000, 2).c_str());
    // A ratio above 1 means the processor's own blur was faster than OpenCV's.
    std::printf("  ratio OpenCV blur / our blur:      %s\n", fixed(referenceSeconds / oursSeconds, 2).c_str());
    std::printf("  ratio OpenCV blur / our process(): %s\n", fixed(referenceSeconds / processSeconds, 2).c_str());
    std::printf("  difference to OpenCV: mean %s, max %s levels\n", fixed(total / double(count), 3).c_str(),
                fixed(worst, 0).c_str());
    return 0;
}
