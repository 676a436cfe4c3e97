// libbrivel-vision.so: the VisionModule done with OpenCV, and the module's entry.
#include "OpenCvSegmentationNetwork.h"
#include "RenderEngine/CameraPictureFilter.h"
#include "RenderEngine/VisionModule.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>

namespace brivel {
namespace {

// What is added to the neighbourhood mean for a pixel that differs from it by d
// (full scale 255): nothing for grain, the detail raised by the sharpness for an edge.
struct NoiseTable {
    std::array<int, 511> offset{};
    NoiseTable() {
        const double level = CameraPictureFilter::noiseLevel * 255;
        for (int d = -255; d <= 255; ++d) {
            const double weight = std::clamp((std::abs(d) - level) / level, 0.0, 1.0);
            offset[static_cast<std::size_t>(d + 255)] =
                static_cast<int>(std::lround(weight * d * (1 + CameraPictureFilter::noiseSharpness)));
        }
    }
};

// What is added to every colour for a luminance that differs from its blurred self by d.
struct LiftTable {
    std::array<int, 511> offset{};
    LiftTable() {
        for (int d = -255; d <= 255; ++d)
            offset[static_cast<std::size_t>(d + 255)] =
                static_cast<int>(std::lround(d * CameraPictureFilter::luminanceSharpness));
    }
};

std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

cv::Mat matOf(QImage& image) {
    return {image.height(), image.width(), CV_8UC4, image.bits(), static_cast<std::size_t>(image.bytesPerLine())};
}

void filter(QImage& image, const QRect& target) {
    static const NoiseTable noise;
    static const LiftTable lift;
    cv::Mat pixels = matOf(image)(cv::Rect(target.x(), target.y(), target.width(), target.height()));
    const int width = pixels.cols;

    // Noise reduction against the mean of the 3 x 3 neighbourhood; the luminance of
    // the result (BGRA bytes) on the way.
    cv::Mat mean;
    cv::blur(pixels, mean, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::Mat luminance(pixels.rows, width, CV_8UC1);
    cv::parallel_for_(cv::Range(0, pixels.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            std::uint8_t* p = pixels.ptr<std::uint8_t>(y);
            const std::uint8_t* m = mean.ptr<std::uint8_t>(y);
            std::uint8_t* l = luminance.ptr<std::uint8_t>(y);
            for (int x = 0; x < width; ++x, p += 4, m += 4) {
                for (int c = 0; c < 3; ++c) p[c] = clampByte(m[c] + noise.offset[static_cast<std::size_t>(p[c] - m[c] + 255)]);
                p[3] = 255;
                l[x] = static_cast<std::uint8_t>((29 * p[0] + 150 * p[1] + 77 * p[2] + 128) >> 8);
            }
        }
    });

    // Luminance sharpening: the unsharp mask of the luminance, added to every colour.
    cv::Mat soft;
    cv::GaussianBlur(luminance, soft, cv::Size(0, 0), CameraPictureFilter::sharpenRadius,
                     CameraPictureFilter::sharpenRadius, cv::BORDER_REPLICATE);
    cv::parallel_for_(cv::Range(0, pixels.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            std::uint8_t* p = pixels.ptr<std::uint8_t>(y);
            const std::uint8_t* l = luminance.ptr<std::uint8_t>(y);
            const std::uint8_t* s = soft.ptr<std::uint8_t>(y);
            for (int x = 0; x < width; ++x, p += 4) {
                const int add = lift.offset[static_cast<std::size_t>(l[x] - s[x] + 255)];
                if (add == 0) continue;
                for (int c = 0; c < 3; ++c) p[c] = clampByte(p[c] + add);
            }
        }
    });
}

class OpenCvVisionModule final : public VisionModule {
public:
    void filterCameraPicture(QImage& image, const QRect& area) const override {
        const QRect target = area.intersected(image.rect());
        if (target.width() < 3 || target.height() < 3 || image.depth() != 32) return;
        try {
            filter(image, target);
        } catch (...) {
            // The picture is left as it was where OpenCV could not work (memory, above all).
        }
    }

    bool reduce(const QImage& from, QImage& into) const override {
        if (from.isNull() || into.isNull() || from.depth() != 32 || into.depth() != 32) return false;
        try {
            const cv::Mat source(from.height(), from.width(), CV_8UC4, const_cast<uchar*>(from.constBits()),
                                 static_cast<std::size_t>(from.bytesPerLine()));
            cv::Mat target = matOf(into);
            cv::resize(source, target, target.size(), 0, 0, cv::INTER_AREA);
            return true;
        } catch (...) {
            return false;
        }
    }

    std::unique_ptr<SegmentationNetwork> readNetwork(std::string_view onnx, NetworkShape shape) const override {
        if (shape.inputWidth <= 0 || shape.inputHeight <= 0 || shape.outputWidth <= 0 || shape.outputHeight <= 0)
            return nullptr;
        try {
            auto network = std::make_unique<OpenCvSegmentationNetwork>(onnx, shape);
            if (network->empty()) return nullptr;
            // One run now: a network OpenCV cannot execute is refused here rather than on
            // every frame, and the first frame does not pay for the set-up.
            const cv::Mat probe(shape.inputHeight, shape.inputWidth, CV_8UC4, cv::Scalar::all(128));
            if (!network->run(probe, QSize(1, 1))) return nullptr;
            return network;
        } catch (...) {
            return nullptr;
        }
    }
};

}  // namespace
}  // namespace brivel

extern "C" [[gnu::visibility("default")]] const brivel::VisionModule* brivel_vision_module() {
    static const brivel::OpenCvVisionModule module;
    return &module;
}
