#pragma once
// The render loop's reading stage: the screen and camera pictures of each
// planned frame, read on a thread of its own ahead of composition.

#include "RenderEngine/RenderPlan.h"
#include "RenderEngine/SegmentFrameCursor.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace brivel {

// The pictures of one frame, read ahead of composition.
struct FramePictures {
    PicturePtr screen;
    PicturePtr camera;
    bool screenUnreadable = false;  // the screen has media but none of it could be read
};

// Advances the track cursors frame by frame on a thread of its own, a bounded
// number of frames ahead of the consumer.
class PictureReader {
public:
    PictureReader(const RenderPlan& plan, SegmentFrameCursor screen, std::optional<SegmentFrameCursor> camera,
                  int capacity);
    ~PictureReader();

    // The next frame's pictures, in plan order (consumer thread).
    FramePictures next();

    int failedReads() const { return screenFailures + cameraFailures; }

private:
    void run(std::stop_token stop);

    const RenderPlan& plan;
    SegmentFrameCursor screenCursor;               // reader thread only
    std::optional<SegmentFrameCursor> cameraCursor;  // reader thread only
    const int capacity;
    std::atomic<int> screenFailures = 0;
    std::atomic<int> cameraFailures = 0;
    std::mutex mutex;  // guards queue, stopping
    std::condition_variable changed;
    std::deque<FramePictures> queue;
    bool stopping = false;
    std::jthread thread;  // last member: stopped first
};

}  // namespace brivel
