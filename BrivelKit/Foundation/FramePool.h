#pragma once
// Reusable BGRA frames of one size. A frame handed out returns to the pool when
// its last reference is dropped, on whatever thread that happens (the encoder's,
// typically); the pool may be destroyed before the frames it handed out.

#include "Foundation/VideoFrame.h"

#include <cstddef>
#include <memory>

namespace brivel {

class FramePool {
public:
    // None when the size is not positive or too large to address.
    static std::unique_ptr<FramePool> create(int width, int height);

    // A frame of the pool's size with uninitialised pixels, or none when `threshold`
    // frames of this pool are still in use (or memory runs out).
    VideoFramePtr allocate(int threshold);

    // Frames handed out and not yet returned. Any thread.
    int inUse() const;

    int width() const { return frameWidth; }
    int height() const { return frameHeight; }

    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

private:
    struct Store;
    FramePool(int width, int height, int lineSize, std::size_t bufferSize);

    int frameWidth;
    int frameHeight;
    int lineSize;
    std::shared_ptr<Store> store;
};

}  // namespace brivel
