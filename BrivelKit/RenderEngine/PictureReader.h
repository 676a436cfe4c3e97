#pragma once
// The render loop's reading stage: the screen and camera pictures of each
// planned frame, each track read on a thread of its own ahead of composition.

#include "RenderEngine/RenderPlan.h"
#include "RenderEngine/SegmentFrameCursor.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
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

// Advances each track's cursor frame by frame on a thread of its own, a bounded
// number of frames ahead of the consumer: the screen and the camera are decoded
// side by side, and a chunk opened by one track does not hold up the other.
class PictureReader {
public:
    PictureReader(const RenderPlan& plan, SegmentFrameCursor screen, std::optional<SegmentFrameCursor> camera,
                  int capacity);
    ~PictureReader();

    // The next frame's pictures, in plan order (consumer thread).
    FramePictures next();

    int failedReads() const;

private:
    // One track's pictures for every planned frame, read on the track's own thread.
    class Track {
    public:
        struct Picture {
            PicturePtr picture;
            bool unreadable = false;  // the track has media but none of it could be read
        };
        Track(const RenderPlan& plan, SegmentFrameCursor cursor, double leadIn, int capacity);
        ~Track();
        Picture next();
        int failedReads() const { return failures; }

    private:
        void run(std::stop_token stop);

        const RenderPlan& plan;
        SegmentFrameCursor cursor;  // the track's thread only
        const double leadIn;
        const int capacity;
        std::atomic<int> failures = 0;
        std::mutex mutex;  // guards queue, stopping
        std::condition_variable changed;
        std::deque<Picture> queue;
        bool stopping = false;
        std::jthread thread;  // last member: stopped first
    };

    std::unique_ptr<Track> screen;
    std::unique_ptr<Track> camera;  // none without a camera track
};

}  // namespace brivel
