#include "RecordingPrivacyProcessor.h"

#include "FrameAdapter.h"
#include "PrivacyRenderer.h"

#include <QPainter>

#include <cstring>

namespace brivel {

RecordingPrivacyProcessor::RecordingPrivacyProcessor() = default;
RecordingPrivacyProcessor::~RecordingPrivacyProcessor() = default;

int RecordingPrivacyProcessor::framesInUse() const { return pool ? pool->inUse() : 0; }

VideoFramePtr RecordingPrivacyProcessor::process(const AVFrame& frame, const std::vector<PrivacyRegion>& regions) {
    if (regions.empty() && !overlay) return VideoFramePtr(av_frame_clone(&frame));

    // The input as a read-only image: BGRA and BGR0 frames are read in place, other
    // formats converted once.
    std::optional<QImage> source = FrameAdapter::constView(frame);
    if (!source) source = FrameAdapter::image(frame);
    if (!source) return nullptr;

    const QSize frameSize = source->size();
    VideoFramePtr output = FramePool::allocate(pool, frameSize.width(), frameSize.height(), allocationThreshold);
    if (!output) return nullptr;
    std::optional<QImage> target = FrameAdapter::view(*output);
    if (!target) return nullptr;

    // Start from the input's pixels; padding bytes of an opaque input become opaque alpha.
    const bool opaque = source->format() == QImage::Format_RGB32;
    const qsizetype rowBytes = qsizetype(frameSize.width()) * 4;
    for (int row = 0; row < frameSize.height(); ++row) {
        const uchar* from = source->constScanLine(row);
        uchar* to = target->scanLine(row);
        if (!opaque) {
            std::memcpy(to, from, size_t(rowBytes));
            continue;
        }
        const auto* in = reinterpret_cast<const quint32*>(from);
        auto* out = reinterpret_cast<quint32*>(to);
        for (int x = 0; x < frameSize.width(); ++x) out[x] = in[x] | 0xff000000u;
    }

    // Every region applies for the whole take: evaluate all of them at time 0.
    std::vector<PrivacyRegion> live = regions;
    for (PrivacyRegion& region : live) {
        region.start = 0;
        region.end.reset();
    }
    PrivacyRenderer::render(*source, *target, live, 0);

    if (overlay && !overlay->image.isNull()) {
        QPainter painter(&*target);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(overlay->origin, overlay->image);
    }

    FrameAdapter::copyTiming(frame, *output);
    return output;
}

}  // namespace brivel
