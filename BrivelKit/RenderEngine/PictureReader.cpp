#include "RenderEngine/PictureReader.h"

#include <algorithm>

namespace brivel {

PictureReader::PictureReader(const RenderPlan& plan, SegmentFrameCursor screen, std::optional<SegmentFrameCursor> camera,
                             int capacity)
    : plan(plan), screenCursor(std::move(screen)), cameraCursor(std::move(camera)), capacity(std::max(capacity, 1)) {
    thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

PictureReader::~PictureReader() {
    thread.request_stop();
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
}

FramePictures PictureReader::next() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !queue.empty(); });
    FramePictures pictures = std::move(queue.front());
    queue.pop_front();
    changed.notify_all();
    return pictures;
}

void PictureReader::run(std::stop_token stop) {
    for (const FrameSpec& frame : plan.frames) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping || static_cast<int>(queue.size()) < capacity; });
            if (stopping || stop.stop_requested()) return;
        }
        FramePictures pictures;
        pictures.screen = screenCursor.advance(frame.segment, std::max(frame.sourceTime + plan.leadIns.screen, 0.0));
        if (cameraCursor)
            pictures.camera = cameraCursor->advance(frame.segment, std::max(frame.sourceTime + plan.leadIns.camera, 0.0));
        pictures.screenUnreadable =
            screenCursor.hasMedia() && screenCursor.isExhausted() && !screenCursor.hasDeliveredPicture();
        screenFailures = screenCursor.failedReads();
        cameraFailures = cameraCursor ? cameraCursor->failedReads() : 0;
        std::lock_guard lock(mutex);
        queue.push_back(std::move(pictures));
        changed.notify_all();
    }
}

}  // namespace brivel
