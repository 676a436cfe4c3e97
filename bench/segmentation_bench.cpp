// The person segmenter on 1280x720 camera frames reduced to 256x144 (the export's
// bound), per frame: frame reduced, fitted into the network's 256x256 input, run,
// mask scaled back to 1280x720. The reference is OpenCV dnn running the same
// converted network on an already prepared 256x256 input blob, so the ratio is the
// cost of our preparation and mask output on top of the network itself. Both run
// with OpenCV's default thread pool and then with one thread. Also the load: file
// read and parse, conversion, network import, and the whole load() with its probe run.
//
//   segmentation_bench [frames] [model.tflite]

#include "RenderEngine/PersonSegmentationLive.h"
#include "RenderEngine/TfliteModel.h"
#include "RenderEngine/TfliteOnnxConverter.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>

#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace brivel;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A camera-like frame: a lit wall, a dark figure, some noise.
QImage cameraFrame() {
    QImage frame(1280, 720, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient wall(0, 0, 1280, 720);
    wall.setColorAt(0, QColor(190, 200, 210));
    wall.setColorAt(1, QColor(120, 130, 150));
    p.fillRect(frame.rect(), wall);
    p.setBrush(QColor(40, 60, 110));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRect(420, 460, 440, 300), 120, 120);
    p.setBrush(QColor(224, 172, 140));
    p.drawEllipse(QPoint(640, 300), 105, 130);
    p.end();
    std::uint32_t state = 99;
    for (int y = 0; y < frame.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28) - 8;
            const QRgb c = row[x];
            row[x] = qRgb(std::clamp(qRed(c) + noise, 0, 255), std::clamp(qGreen(c) + noise, 0, 255),
                          std::clamp(qBlue(c) + noise, 0, 255));
        }
    }
    return frame;
}

struct Timing {
    double ours = 0, reference = 0;
};

// Alternating blocks of both, so that load from elsewhere on the machine hits both alike.
Timing measure(PersonSegmentationLive& segmenter, cv::dnn::Net& net, const QImage& frame, const cv::Mat& blob, int frames) {
    constexpr int block = 10;
    Timing t;
    int done = 0;
    while (done < frames) {
        const int n = std::min(block, frames - done);
        auto start = Clock::now();
        for (int i = 0; i < n; ++i)
            if (!segmenter.mask(frame)) {
                std::fprintf(stderr, "segmentation failed\n");
                std::exit(1);
            }
        t.ours += millisecondsSince(start);
        start = Clock::now();
        for (int i = 0; i < n; ++i) {
            net.setInput(blob);
            cv::Mat out = net.forward();
        }
        t.reference += millisecondsSince(start);
        done += n;
    }
    t.ours /= frames;
    t.reference /= frames;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    const std::filesystem::path model = argc > 2 ? std::filesystem::path(argv[2]) : PersonSegmentationLive::defaultModelPath();

    // Load, step by step (best of five).
    double readParse = 1e9, convert = 1e9, import = 1e9, load = 1e9;
    ConvertedNetwork converted;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        std::ifstream file(model, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.empty()) {
            std::fprintf(stderr, "no model at %s (run scripts/setup)\n", model.c_str());
            return 1;
        }
        const TfliteModel parsed = TfliteModel::parse(bytes);
        readParse = std::min(readParse, millisecondsSince(start));
        start = Clock::now();
        converted = TfliteOnnxConverter::convert(parsed);
        convert = std::min(convert, millisecondsSince(start));
        start = Clock::now();
        cv::dnn::Net probe = cv::dnn::readNetFromONNX(converted.onnx.data(), converted.onnx.size());
        import = std::min(import, millisecondsSince(start));
        start = Clock::now();
        auto segmenter = PersonSegmentationLive::load(PersonSegmentationLive::Quality::fast, 256, model);
        load = std::min(load, millisecondsSince(start));
        if (!segmenter) {
            std::fprintf(stderr, "the segmenter did not load\n");
            return 1;
        }
    }
    std::printf("model %s: %zu bytes of ONNX\n", model.c_str(), converted.onnx.size());
    std::printf("load: read+parse %.2f ms, convert %.2f ms, OpenCV import %.2f ms; load() with its probe run %.2f ms\n",
                readParse, convert, import, load);

    auto segmenter = PersonSegmentationLive::load(PersonSegmentationLive::Quality::fast, 256, model);
    cv::dnn::Net net = cv::dnn::readNetFromONNX(converted.onnx.data(), converted.onnx.size());
    const int shape[] = {1, 3, converted.inputHeight, converted.inputWidth};
    cv::Mat blob(4, shape, CV_32F);
    cv::randu(blob, 0.0f, 1.0f);
    const QImage frame = cameraFrame();
    measure(*segmenter, net, frame, blob, 10);  // warm up both

    std::printf("OpenCV %s, %d threads by default on %d cores\n", CV_VERSION, cv::getNumThreads(), cv::getNumberOfCPUs());
    const int defaultThreads = cv::getNumThreads();
    for (const int threads : {defaultThreads, 1}) {
        cv::setNumThreads(threads);
        const Timing t = measure(*segmenter, net, frame, blob, frames);
        std::printf("%d thread(s), %d frames 1280x720 -> 256x144: segmenter %.2f ms/frame, network alone %.2f ms/frame, "
                    "ratio %.2f\n",
                    cv::getNumThreads(), frames, t.ours, t.reference, t.ours / t.reference);
    }
    return 0;
}
