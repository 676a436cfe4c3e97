/*
 * Loads the selfie network: it reads the .tflite file, converts it through ConvertedModelCache,
 * checks its channels and hands the ONNX form to the picture module. mask() brings each frame to a
 * 32-bit BGRA layout. It may shrink the frame into a pooled buffer through the module before
 * running the network, which returns a mask at the frame's own size. Every failure ends as a null
 * segmenter or no mask. Only the file's own errors are thrown, and load() catches them.
 */
#include "RenderEngine/PersonSegmentationLive.h"

#include "RenderEngine/SegmentationModelError.h"
#include "RenderEngine/ConvertedModelCache.h"
#include "RenderEngine/ModuleLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#ifndef BRIVEL_SELFIE_MODEL_CACHE_PATH
#define BRIVEL_SELFIE_MODEL_CACHE_PATH ""
#endif

namespace brivel {
namespace {

// 64 << 20 is 67,108,864 bytes.
constexpr std::uintmax_t maxModelBytes = 64u << 20;

std::vector<std::uint8_t> readModelFile(const std::filesystem::path& path) {
    std::error_code error;
    // The size is checked before reading, so an oversized file is never read into memory.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw SegmentationModelError::unreadable("cannot read the model file " + path.string());
    if (size > maxModelBytes) throw SegmentationModelError::unsupported("model file too large: " + path.string());
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reading to the end with istreambuf_iterator sets eof, so eof alone is the normal end. Any
    // other failed state counts as unreadable.
    if (!file.good() && !file.eof()) throw SegmentationModelError::unreadable("cannot read the model file " + path.string());
    return bytes;
}

}  // namespace

PersonSegmentationLive::PersonSegmentationLive(Quality quality, double maxDownscaledDimension,
                                               const VisionModule& vision, std::unique_ptr<SegmentationNetwork> network)
    : level(quality), bound(maxDownscaledDimension), vision(vision), network(std::move(network)) {}

PersonSegmentationLive::~PersonSegmentationLive() = default;

std::unique_ptr<PersonSegmentationLive> PersonSegmentationLive::load(Quality quality, double maxDownscaledDimension,
                                                                     const std::filesystem::path& model) {
    try {
        // The whole file's bytes are handed over; the cache folder holds the result of a
        // conversion made earlier.
        const ConvertedNetwork converted =
            ConvertedModelCache::load(readModelFile(model), ConvertedModelCache::defaultFolder()).network;
        // Only a network with three input channels and one output channel is accepted; any other
        // gives no segmenter.
        if (converted.inputChannels != 3 || converted.outputChannels != 1) return nullptr;
        // This may open the picture library now, on the calling thread.
        const VisionModule* vision = ModuleLoader<VisionModule>::module();
        if (!vision) return nullptr;
        std::unique_ptr<SegmentationNetwork> network = vision->readNetwork(
            converted.onnx, {converted.inputWidth, converted.inputHeight, converted.outputWidth, converted.outputHeight});
        if (!network) return nullptr;
        return std::unique_ptr<PersonSegmentationLive>(
            new PersonSegmentationLive(quality, maxDownscaledDimension, *vision, std::move(network)));
    } catch (const SegmentationModelError&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<PersonSegmentation> PersonSegmentationLive::loadForVideo() {
    return load(Quality::fast, 256, defaultModelPath());
}

std::filesystem::path PersonSegmentationLive::defaultModelPath() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("BRIVEL_SEGMENTATION_MODEL"); env && *env) return env;
    std::filesystem::path dataHome;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) dataHome = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) dataHome = std::filesystem::path(home) / ".local/share";
    if (!dataHome.empty()) {
        const auto installed = dataHome / "Brivel" / "models" / "selfie_segmentation.tflite";
        std::error_code error;
        if (std::filesystem::is_regular_file(installed, error)) return installed;
    }
    // Without the macro this is an empty path.
    return BRIVEL_SELFIE_MODEL_CACHE_PATH;
}

std::optional<QSize> PersonSegmentationLive::reducedSize(int width, int height, double bound) {
    const int longest = std::max(width, height);
    // The negated comparisons also reject a NaN bound. For 1920 x 1080 with bound 256 the scale is
    // 256/1920, which gives 256 x 144.
    if (!(bound > 0) || !(bound < longest)) return std::nullopt;
    const double scale = bound / longest;
    return QSize(std::max(1, int(std::lround(scale * width))), std::max(1, int(std::lround(scale * height))));
}

std::optional<QImage> PersonSegmentationLive::mask(const QImage& frame) {
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0) return std::nullopt;
    try {
        // Frames already in one of the three accepted formats are used as they are; any other is
        // converted to ARGB32.
        QImage bgra = frame;
        switch (frame.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied: break;
        default: bgra = frame.convertToFormat(QImage::Format_ARGB32);
        }
        if (bgra.isNull()) return std::nullopt;
        const QImage* picture = &bgra;
        // The reduced size comes from the original frame's dimensions.
        if (const auto reduced = reducedSize(frame.width(), frame.height(), bound)) {
            // A failed buffer or reduction falls back to segmenting the full frame.
            if (QImage* buffer = reducedBuffer(reduced->width(), reduced->height()); buffer && vision.reduce(bgra, *buffer))
                picture = buffer;
        }
        // The network is told the full frame size, so the mask matches the frame even when it ran
        // on the reduced picture.
        return network->run(*picture, frame.size());
    } catch (...) {
        return std::nullopt;
    }
}

QSize PersonSegmentationLive::pooledSize() const { return pooledBuffer.size(); }

// The buffer is reused while the requested size matches. A new one counts in bufferCreations even
// when its allocation fails.
QImage* PersonSegmentationLive::reducedBuffer(int width, int height) {
    if (!pooledBuffer.isNull() && pooledBuffer.width() == width && pooledBuffer.height() == height)
        return &pooledBuffer;
    pooledBuffer = QImage(width, height, QImage::Format_ARGB32);
    ++bufferCreations;
    // A failed allocation leaves a null QImage, and the caller then falls back to the full frame.
    return pooledBuffer.isNull() ? nullptr : &pooledBuffer;
}

}  // namespace brivel
