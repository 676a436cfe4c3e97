#include "RenderEngine/PersonSegmentationLive.h"

#include "RenderEngine/SegmentationModelError.h"
#include "RenderEngine/TfliteOnnxConverter.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#ifndef BRIVEL_SELFIE_MODEL_CACHE_PATH
#define BRIVEL_SELFIE_MODEL_CACHE_PATH ""
#endif

namespace brivel {
namespace {

constexpr std::uintmax_t maxModelBytes = 64u << 20;

std::vector<std::uint8_t> readModelFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw SegmentationModelError::unreadable("cannot read the model file " + path.string());
    if (size > maxModelBytes) throw SegmentationModelError::unsupported("model file too large: " + path.string());
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) throw SegmentationModelError::unreadable("cannot read the model file " + path.string());
    return bytes;
}

}  // namespace

// The converted network and the buffers of one run, kept from frame to frame.
struct PersonSegmentationLive::Network {
    cv::dnn::Net net;
    int inputWidth = 0, inputHeight = 0;
    int outputWidth = 0, outputHeight = 0;
    cv::Mat content;   // the frame fitted into the input square, BGRA
    cv::Mat square;    // the network's input picture, BGRA, edges repeated around the content
    cv::Mat blob;      // 1 x 3 x H x W float RGB in [0, 1]

    // Where the picture sits inside the input square: fitted whole, centred, its
    // proportions kept. The network was trained on undistorted people; the rest of
    // the square repeats the picture's edges so that no artificial border shows.
    cv::Rect fit(int width, int height) const {
        const double scale = std::min(double(inputWidth) / width, double(inputHeight) / height);
        const int w = std::clamp(int(std::lround(width * scale)), 1, inputWidth);
        const int h = std::clamp(int(std::lround(height * scale)), 1, inputHeight);
        return {(inputWidth - w) / 2, (inputHeight - h) / 2, w, h};
    }

    void fillBlob() {
        const int plane = inputWidth * inputHeight;
        float* r = blob.ptr<float>();
        float* g = r + plane;
        float* b = g + plane;
        constexpr float unit = 1.0f / 255.0f;
        for (int y = 0; y < inputHeight; ++y) {
            const std::uint8_t* px = square.ptr<std::uint8_t>(y);
            for (int x = 0; x < inputWidth; ++x, px += 4) {
                *b++ = px[0] * unit;
                *g++ = px[1] * unit;
                *r++ = px[2] * unit;
            }
        }
    }

    // The person probability of `picture` (BGRA) as an 8-bit mask of `size`.
    std::optional<QImage> run(const cv::Mat& picture, QSize size) {
        const cv::Rect area = fit(picture.cols, picture.rows);
        cv::resize(picture, content, area.size(), 0, 0, cv::INTER_AREA);
        cv::copyMakeBorder(content, square, area.y, inputHeight - area.y - area.height, area.x,
                           inputWidth - area.x - area.width, cv::BORDER_REPLICATE);
        fillBlob();
        net.setInput(blob);
        const cv::Mat out = net.forward();
        if (out.dims != 4 || out.size[0] != 1 || out.size[1] != 1 || out.size[2] != outputHeight ||
            out.size[3] != outputWidth)
            return std::nullopt;
        const cv::Mat probability(outputHeight, outputWidth, CV_32F, const_cast<float*>(out.ptr<float>()));
        // The picture's area in output pixels.
        const double sx = double(outputWidth) / inputWidth, sy = double(outputHeight) / inputHeight;
        const int x0 = std::clamp(int(std::floor(area.x * sx)), 0, outputWidth - 1);
        const int y0 = std::clamp(int(std::floor(area.y * sy)), 0, outputHeight - 1);
        const int x1 = std::clamp(int(std::ceil((area.x + area.width) * sx)), x0 + 1, outputWidth);
        const int y1 = std::clamp(int(std::ceil((area.y + area.height) * sy)), y0 + 1, outputHeight);
        cv::Mat levels;
        probability(cv::Rect(x0, y0, x1 - x0, y1 - y0)).convertTo(levels, CV_8U, 255.0);
        QImage mask(size, QImage::Format_Grayscale8);
        if (mask.isNull()) return std::nullopt;
        cv::Mat target(size.height(), size.width(), CV_8UC1, mask.bits(), std::size_t(mask.bytesPerLine()));
        cv::resize(levels, target, target.size(), 0, 0, cv::INTER_LINEAR);
        return mask;
    }
};

PersonSegmentationLive::PersonSegmentationLive(Quality quality, double maxDownscaledDimension,
                                               std::unique_ptr<Network> network)
    : level(quality), bound(maxDownscaledDimension), network(std::move(network)) {}

PersonSegmentationLive::~PersonSegmentationLive() = default;

std::unique_ptr<PersonSegmentationLive> PersonSegmentationLive::load(Quality quality, double maxDownscaledDimension,
                                                                     const std::filesystem::path& model) {
    try {
        const ConvertedNetwork converted = TfliteOnnxConverter::convert(readModelFile(model));
        if (converted.inputChannels != 3 || converted.outputChannels != 1) return nullptr;
        auto network = std::make_unique<Network>();
        network->net = cv::dnn::readNetFromONNX(converted.onnx.data(), converted.onnx.size());
        if (network->net.empty()) return nullptr;
        network->inputWidth = converted.inputWidth;
        network->inputHeight = converted.inputHeight;
        network->outputWidth = converted.outputWidth;
        network->outputHeight = converted.outputHeight;
        const int blobShape[] = {1, 3, converted.inputHeight, converted.inputWidth};
        network->blob.create(4, blobShape, CV_32F);
        // One run now: a network OpenCV cannot execute is refused here rather than on
        // every frame, and the first exported frame does not pay for the set-up.
        const cv::Mat probe(converted.inputHeight, converted.inputWidth, CV_8UC4, cv::Scalar::all(128));
        if (!network->run(probe, QSize(1, 1))) return nullptr;
        return std::unique_ptr<PersonSegmentationLive>(
            new PersonSegmentationLive(quality, maxDownscaledDimension, std::move(network)));
    } catch (const SegmentationModelError&) {
        return nullptr;
    } catch (const cv::Exception&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<PersonSegmentation> PersonSegmentationLive::loadForVideo() {
    return load(Quality::fast, 256, defaultModelPath());
}

std::filesystem::path PersonSegmentationLive::defaultModelPath() {
    if (const char* env = std::getenv("BRIVEL_SEGMENTATION_MODEL"); env && *env) return env;
    std::filesystem::path dataHome;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) dataHome = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) dataHome = std::filesystem::path(home) / ".local/share";
    if (!dataHome.empty()) {
        const auto installed = dataHome / "Brivel" / "models" / "selfie_segmentation.tflite";
        std::error_code error;
        if (std::filesystem::is_regular_file(installed, error)) return installed;
    }
    return BRIVEL_SELFIE_MODEL_CACHE_PATH;
}

std::optional<QSize> PersonSegmentationLive::reducedSize(int width, int height, double bound) {
    const int longest = std::max(width, height);
    if (!(bound > 0) || !(bound < longest)) return std::nullopt;
    const double scale = bound / longest;
    return QSize(std::max(1, int(std::lround(scale * width))), std::max(1, int(std::lround(scale * height))));
}

std::optional<QImage> PersonSegmentationLive::mask(const QImage& frame) {
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0) return std::nullopt;
    try {
        QImage bgra = frame;
        switch (frame.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied: break;
        default: bgra = frame.convertToFormat(QImage::Format_ARGB32);
        }
        if (bgra.isNull()) return std::nullopt;
        const cv::Mat full(bgra.height(), bgra.width(), CV_8UC4, const_cast<uchar*>(bgra.constBits()),
                           std::size_t(bgra.bytesPerLine()));
        cv::Mat picture = full;
        if (const auto reduced = reducedSize(frame.width(), frame.height(), bound)) {
            // A failed buffer falls back to segmenting the full frame.
            if (QImage* buffer = reducedBuffer(reduced->width(), reduced->height())) {
                cv::Mat target(buffer->height(), buffer->width(), CV_8UC4, buffer->bits(), std::size_t(buffer->bytesPerLine()));
                cv::resize(full, target, target.size(), 0, 0, cv::INTER_AREA);
                picture = target;
            }
        }
        return network->run(picture, frame.size());
    } catch (...) {
        return std::nullopt;
    }
}

QSize PersonSegmentationLive::pooledSize() const { return pooledBuffer.size(); }

QImage* PersonSegmentationLive::reducedBuffer(int width, int height) {
    if (!pooledBuffer.isNull() && pooledBuffer.width() == width && pooledBuffer.height() == height)
        return &pooledBuffer;
    pooledBuffer = QImage(width, height, QImage::Format_ARGB32);
    ++bufferCreations;
    return pooledBuffer.isNull() ? nullptr : &pooledBuffer;
}

}  // namespace brivel
