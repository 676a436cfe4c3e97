/*
 * Runs one Track per media track. Each Track's thread walks the plan's frames in order, advances
 * its cursor to each frame's source time and pushes the picture into a queue capped at `capacity`.
 * next() pops one picture per track under the same mutex and condition variable. The consumer must
 * therefore call it once per planned frame, in order.
 */
#include "RenderEngine/PictureReader.h"

#include <algorithm>

namespace brivel {

PictureReader::PictureReader(const RenderPlan& plan, SegmentFrameCursor screenCursor,
                             std::optional<SegmentFrameCursor> cameraCursor, int capacity)
    : screen(std::make_unique<Track>(plan, std::move(screenCursor), plan.leadIns.screen, capacity)) {
    // A camera track exists only when a cursor for it was given; otherwise camera pictures stay
    // empty.
    if (cameraCursor) camera = std::make_unique<Track>(plan, std::move(*cameraCursor), plan.leadIns.camera, capacity);
}

PictureReader::~PictureReader() = default;

FramePictures PictureReader::next() {
    FramePictures pictures;
    Track::Picture shown = screen->next();
    pictures.screen = std::move(shown.picture);
    pictures.screenUnreadable = shown.unreadable;
    if (camera) pictures.camera = camera->next().picture;
    return pictures;
}

int PictureReader::failedReads() const {
    return screen->failedReads() + (camera ? camera->failedReads() : 0);
}

PictureReader::Track::Track(const RenderPlan& plan, SegmentFrameCursor trackCursor, double leadIn, int capacity)
    : plan(plan), cursor(std::move(trackCursor)), leadIn(leadIn), capacity(std::max(capacity, 1)) {
    // Started last, in the body, so the thread never sees members that are not yet set up.
    thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

// stopping is set under the mutex and all waiters are woken, so a producer blocked on a full queue
// returns. The jthread member is destroyed first and then joins.
PictureReader::Track::~Track() {
    thread.request_stop();
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
}

PictureReader::Track::Picture PictureReader::Track::next() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !queue.empty(); });
    Picture picture = std::move(queue.front());
    queue.pop_front();
    // Wakes the producer, which may be waiting for room in the queue.
    changed.notify_all();
    return picture;
}

void PictureReader::Track::run(std::stop_token stop) {
    for (const FrameSpec& frame : plan.frames) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping || static_cast<int>(queue.size()) < capacity; });
            if (stopping || stop.stop_requested()) return;
        }
        Picture picture;
        // The lead-in shifts the source time; the result is clamped so it never falls below 0.
        picture.picture = cursor.advance(frame.segment, std::max(frame.sourceTime + leadIn, 0.0));
        picture.unreadable = cursor.hasMedia() && cursor.isExhausted() && !cursor.hasDeliveredPicture();
        // Atomic, so the consumer's failedReads() can read it while this thread writes.
        failures = cursor.failedReads();
        std::lock_guard lock(mutex);
        queue.push_back(std::move(picture));
        changed.notify_all();
    }
}

}  // namespace brivel
