#pragma once
// Reusable BGRA frames of one size, the process's one pool of pictures made again and
// again (the cameras', the compositor's, the recorder's privacy output), over
// PictureMemory's blocks. A frame handed out returns to the pool when its last
// reference is dropped, on whatever thread that happens (the encoder's, typically);
// the pool may be destroyed before the frames it handed out, and its idle memory then
// goes back to PictureMemory for the next pictures of that size. Rows start on 64-byte
// boundaries and the memory runs a little past the last pixel, for readers' vector loads.

#include "Foundation/VideoFrame.h"

#include <cstddef>
#include <limits>
#include <memory>

namespace brivel {

class FramePool {
public:
    // None when the size is not positive or too large to address.
    static std::unique_ptr<FramePool> create(int width, int height);

    // A frame of the pool's size with uninitialised pixels, or none when `threshold`
    // frames of this pool are still in use (or memory runs out).
    VideoFramePtr allocate(int threshold = noLimit);
    static constexpr int noLimit = std::numeric_limits<int>::max();
    // A frame of `width` by `height` from `pool`, which is made anew for a new size (frames of
    // the old size still out go back to the old pool, freed with the last of them).
    static VideoFramePtr allocate(std::unique_ptr<FramePool>& pool, int width, int height, int threshold = noLimit);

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
