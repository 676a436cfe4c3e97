#pragma once
// A person segmentation network run on the CPU by OpenCV's dnn module, with the buffers of one
// run kept from frame to frame. Part of libbrivel-vision.so.

#include "RenderEngine/VisionModule.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

namespace brivel {

class OpenCvSegmentationNetwork final : public SegmentationNetwork {
public:
    // Throws cv::Exception when OpenCV cannot read `onnx`.
    OpenCvSegmentationNetwork(std::string_view onnx, VisionModule::NetworkShape shape);

    bool empty() const { return net.empty(); }
    std::optional<QImage> run(const QImage& picture, QSize size) override;
    std::optional<QImage> run(const cv::Mat& picture, QSize size);

private:
    cv::Rect fit(int width, int height) const;
    void fillBlob();

    cv::dnn::Net net;
    VisionModule::NetworkShape shape;
    cv::Mat content;  // the frame fitted into the input square, BGRA
    cv::Mat square;   // the network's input picture, BGRA, edges repeated around the content
    cv::Mat blob;     // 1 x 3 x H x W float RGB in [0, 1]
};

}  // namespace brivel
