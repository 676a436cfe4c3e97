/*
 * Runs a person-segmentation ONNX network on the CPU through OpenCV: run fits the picture into the
 * network's input square, fillBlob turns that square into planar float RGB, and the probability
 * map that comes out is cropped back to the picture's area and scaled to the requested mask size.
 * The blob is allocated once in the constructor, and content, square and blob are member buffers
 * reused by every run on the same object.
 */
#include "OpenCvSegmentationNetwork.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brivel {

OpenCvSegmentationNetwork::OpenCvSegmentationNetwork(std::string_view onnx, VisionModule::NetworkShape shape)
    : net(cv::dnn::readNetFromONNX(onnx.data(), onnx.size())), shape(shape) {
    // A batch of one image with three colour planes, in the fixed size fillBlob writes into.
    const int blobShape[] = {1, 3, shape.inputHeight, shape.inputWidth};
    blob.create(4, blobShape, CV_32F);
}

// Where the picture sits inside the input square: fitted whole, centred, its proportions kept.
// The network was trained on undistorted people; the rest of the square repeats the picture's
// edges so that no artificial border shows.
cv::Rect OpenCvSegmentationNetwork::fit(int width, int height) const {
    // Example: a 640 x 480 picture in a 256 x 256 input gives scale min(0.4, 0.533) = 0.4, so w =
    // 256, h = 192 and the rectangle (0, 32, 256, 192).
    const double scale = std::min(double(shape.inputWidth) / width, double(shape.inputHeight) / height);
    const int w = std::clamp(int(std::lround(width * scale)), 1, shape.inputWidth);
    const int h = std::clamp(int(std::lround(height * scale)), 1, shape.inputHeight);
    return {(shape.inputWidth - w) / 2, (shape.inputHeight - h) / 2, w, h};
}

void OpenCvSegmentationNetwork::fillBlob() {
    const int plane = shape.inputWidth * shape.inputHeight;
    float* r = blob.ptr<float>();
    float* g = r + plane;
    float* b = g + plane;
    constexpr float unit = 1.0f / 255.0f;
    for (int y = 0; y < shape.inputHeight; ++y) {
        const std::uint8_t* px = square.ptr<std::uint8_t>(y);
        // Bytes are read in B, G, R, A order and written to the R, G and B planes; alpha is
        // dropped.
        for (int x = 0; x < shape.inputWidth; ++x, px += 4) {
            *b++ = px[0] * unit;
            *g++ = px[1] * unit;
            *r++ = px[2] * unit;
        }
    }
}

std::optional<QImage> OpenCvSegmentationNetwork::run(const QImage& picture, QSize size) {
    // Only 32-bit pictures match the four-channel view below; any OpenCV exception becomes an
    // empty result.
    if (picture.isNull() || picture.depth() != 32) return std::nullopt;
    try {
        const cv::Mat bgra(picture.height(), picture.width(), CV_8UC4, const_cast<uchar*>(picture.constBits()),
                           std::size_t(picture.bytesPerLine()));
        return run(bgra, size);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QImage> OpenCvSegmentationNetwork::run(const cv::Mat& picture, QSize size) {
    const cv::Rect area = fit(picture.cols, picture.rows);
    cv::resize(picture, content, area.size(), 0, 0, cv::INTER_AREA);
    cv::copyMakeBorder(content, square, area.y, shape.inputHeight - area.y - area.height, area.x,
                       shape.inputWidth - area.x - area.width, cv::BORDER_REPLICATE);
    fillBlob();
    net.setInput(blob);
    const cv::Mat out = net.forward();
    // Anything other than a 1 x 1 x H x W map of the expected output size is refused rather than
    // misread.
    if (out.dims != 4 || out.size[0] != 1 || out.size[1] != 1 || out.size[2] != shape.outputHeight ||
        out.size[3] != shape.outputWidth)
        return std::nullopt;
    const cv::Mat probability(shape.outputHeight, shape.outputWidth, CV_32F, const_cast<float*>(out.ptr<float>()));
    // The picture's area in output pixels.
    const double sx = double(shape.outputWidth) / shape.inputWidth, sy = double(shape.outputHeight) / shape.inputHeight;
    // The clamps keep the crop at least one output pixel wide and high. Example: a 128 x 128
    // output with the area above gives sy = 0.5, so y0 = 16 and y1 = 112.
    const int x0 = std::clamp(int(std::floor(area.x * sx)), 0, shape.outputWidth - 1);
    const int y0 = std::clamp(int(std::floor(area.y * sy)), 0, shape.outputHeight - 1);
    const int x1 = std::clamp(int(std::ceil((area.x + area.width) * sx)), x0 + 1, shape.outputWidth);
    const int y1 = std::clamp(int(std::ceil((area.y + area.height) * sy)), y0 + 1, shape.outputHeight);
    cv::Mat levels;
    // Probabilities 0 to 1 become levels 0 to 255, saturating outside that range.
    probability(cv::Rect(x0, y0, x1 - x0, y1 - y0)).convertTo(levels, CV_8U, 255.0);
    QImage mask(size, QImage::Format_Grayscale8);
    if (mask.isNull()) return std::nullopt;
    cv::Mat target(size.height(), size.width(), CV_8UC1, mask.bits(), std::size_t(mask.bytesPerLine()));
    // Target already has the mask's size and type, so resize writes straight into the mask's
    // pixels.
    cv::resize(levels, target, target.size(), 0, 0, cv::INTER_LINEAR);
    return mask;
}

}  // namespace brivel
