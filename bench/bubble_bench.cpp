// The camera bubble's picture on one core: 1280x720 camera frames (scikit-image's astronaut
// photo fetched by scripts/setup, else a drawn figure) in the camera's YUV 4:2:0 layout, scaled
// to the bubble's 360-pixel short side, composited with the blurred background through the
// person mask and readied for display, the mask recomputed on every 4th frame as the bubble does.
// The reference is the same frames shown without the effect (scaling and display only), in the
// same run. The goal is under 15 ms per frame with the effect.
//
//   bubble_bench [frames]     (default 300)

#include "BrivelApp/RecordingControl/BubbleFrameRenderer.h"
#include "MediaEffects/FrameAdapter.h"
#include "RenderEngine/CameraEffectCompositor.h"
#include "RenderEngine/PersonSegmentationLive.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

extern "C" {
#include <libswscale/swscale.h>
}

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace brivel;

namespace {

using SteadyClock = std::chrono::steady_clock;

QImage cameraPicture() {
    const std::filesystem::path photo = std::filesystem::path(BRIVEL_THIRD_PARTY_CACHE_DIR) / "test-photos/astronaut.png";
    QImage picture(1280, 720, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(90, 110, 140));
    QPainter painter(&picture);
    QImage person(QString::fromStdString(photo.string()));
    if (!person.isNull()) {
        painter.drawImage(QRect(280, 0, 720, 720), person);
    } else {
        painter.setBrush(QColor(220, 180, 150));
        painter.drawEllipse(QRect(520, 120, 240, 300));
        painter.drawRect(QRect(440, 420, 400, 300));
    }
    return picture;
}

// The picture as a camera delivers it: planar YUV 4:2:0.
VideoFramePtr yuvFrame(const QImage& picture) {
    VideoFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = picture.width();
    frame->height = picture.height();
    av_frame_get_buffer(frame.get(), 32);
    const SwsContextPtr toYuv(sws_getContext(picture.width(), picture.height(), AV_PIX_FMT_BGRA, picture.width(),
                                             picture.height(), AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                             nullptr));
    const uint8_t* planes[4] = {picture.constBits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
    sws_scale(toYuv.get(), planes, strides, 0, picture.height(), frame->data, frame->linesize);
    return frame;
}

struct Figures {
    double millisPerFrame = 0;
    double maskMillis = 0;
};

Figures run(const AVFrame& frame, int frames, const CameraBackgroundEffect* effect, PersonSegmentation* segmenter) {
    BubbleFrameRenderer renderer;
    std::optional<QImage> mask;
    double maskTotal = 0;
    int masks = 0;
    const auto start = SteadyClock::now();
    for (int i = 1; i <= frames; ++i) {
        const std::optional<QImage> small = renderer.downscale(frame, 360);
        if (!small) std::abort();
        const QImage composited = effect && mask ? CameraEffectCompositor::apply(*effect, *small, &*mask) : *small;
        const auto display = BubbleFrameRenderer::renderForDisplay(composited);
        if (!display) std::abort();
        if (effect && segmenter && (!mask || i % 4 == 0)) {
            const auto maskStart = SteadyClock::now();
            if (auto made = segmenter->mask(*small)) mask = std::move(made);
            maskTotal += std::chrono::duration<double, std::milli>(SteadyClock::now() - maskStart).count();
            ++masks;
        }
    }
    const double total = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    return {total / frames, masks ? maskTotal / masks : 0};
}

}  // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(qtArgc, argv);
    const int frames = argc > 1 ? std::max(8, std::atoi(argv[1])) : 300;

    // One core, as the goal says: the compositing and the mask workers of the bubble share it here.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    const VideoFramePtr frame = yuvFrame(cameraPicture());
    auto segmenter = PersonSegmentationLive::load(PersonSegmentationLive::Quality::fast, 200,
                                                  PersonSegmentationLive::defaultModelPath());
    std::printf("camera 1280x720 yuv420p -> bubble 640x360; segmenter: %s\n",
                segmenter ? "selfie network (fast, 200 px)" : "MISSING (mask skipped)");

    const CameraBackgroundEffect blur = CameraBackgroundEffect::blur(0.7);
    run(*frame, 10, &blur, segmenter.get());  // warm up
    const Figures plain = run(*frame, frames, nullptr, nullptr);
    const Figures blurred = run(*frame, frames, &blur, segmenter.get());
    const CameraBackgroundEffect color = CameraBackgroundEffect::color("#0F172A");
    const Figures colored = run(*frame, frames, &color, segmenter.get());

    std::printf("frames per run: %d, one core\n", frames);
    std::printf("no effect (reference): %.2f ms/frame\n", plain.millisPerFrame);
    std::printf("blur 0.7:  %.2f ms/frame (mask %.2f ms, every 4th frame), %.2fx the reference\n",
                blurred.millisPerFrame, blurred.maskMillis, blurred.millisPerFrame / plain.millisPerFrame);
    std::printf("colour:    %.2f ms/frame (mask %.2f ms, every 4th frame), %.2fx the reference\n",
                colored.millisPerFrame, colored.maskMillis, colored.millisPerFrame / plain.millisPerFrame);
    const bool met = blurred.millisPerFrame < 15;
    std::printf("goal: blur under 15 ms per frame: %s (%.2f ms)\n", met ? "met" : "NOT met", blurred.millisPerFrame);
    return met ? 0 : 1;
}
