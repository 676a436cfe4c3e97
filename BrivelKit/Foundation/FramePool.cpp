/*
 * Hands out single-plane BGRA frames whose pixel memory is recycled. allocate() reuses an idle
 * buffer or makes a new one, and wraps it in an FFmpeg buffer whose free callback returns the
 * memory to the shared Store. It refuses once threshold frames are out. Each outstanding buffer
 * holds the Store through a heap-allocated shared_ptr, so a frame may outlive its pool and still
 * give its memory back.
 */
#include "FramePool.h"

#include "Foundation/PictureMemory.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/mem.h>
}

#include <limits>
#include <mutex>
#include <vector>

namespace brivel {

// Shared by the pool and every frame it handed out; lives until the last of them is gone.
struct FramePool::Store {
    std::size_t bufferSize = 0;
    mutable std::mutex mutex;  // guards idle and inUse
    std::vector<uint8_t*> idle;
    int inUse = 0;

    ~Store() {
        // Only idle buffers are released here: a buffer still in a frame keeps the Store alive, so
        // none is out when this runs.
        for (uint8_t* data : idle) PictureMemory::release(data);
    }

    void giveBack(uint8_t* data) {
        std::lock_guard lock(mutex);
        --inUse;
        idle.push_back(data);
    }
};

namespace {
constexpr int kRowAlignment = 64;
constexpr long long padding = 64;  // past the last pixel
}  // namespace

std::unique_ptr<FramePool> FramePool::create(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    // Each row of 4 bytes per pixel is rounded up to a multiple of 64: width 100 gives 400,
    // rounded up to 448.
    const long long line = ((static_cast<long long>(width) * 4 + kRowAlignment - 1) / kRowAlignment) * kRowAlignment;
    if (line > std::numeric_limits<int>::max()) return nullptr;
    // For example, 448 × 100 + 64 = 44 864 bytes per buffer.
    const long long size = line * height + padding;
    if (size > std::numeric_limits<int>::max()) return nullptr;  // FFmpeg buffers are int-sized
    return std::unique_ptr<FramePool>(new FramePool(width, height, int(line), std::size_t(size)));
}

FramePool::FramePool(int width, int height, int lineSize, std::size_t bufferSize)
    : frameWidth(width), frameHeight(height), lineSize(lineSize), store(std::make_shared<Store>()) {
    store->bufferSize = bufferSize;
}

FramePool::~FramePool() = default;

int FramePool::inUse() const {
    std::lock_guard lock(store->mutex);
    return store->inUse;
}

VideoFramePtr FramePool::allocate(std::unique_ptr<FramePool>& pool, int width, int height, int threshold) {
    // A size change replaces the pool. Frames still out keep the old Store, which frees their
    // memory once the last one comes back.
    if (!pool || pool->width() != width || pool->height() != height) pool = create(width, height);
    return pool ? pool->allocate(threshold) : nullptr;
}

VideoFramePtr FramePool::allocate(int threshold) {
    uint8_t* data = nullptr;
    {
        std::lock_guard lock(store->mutex);
        // inUse is counted before any memory is made, so concurrent callers cannot pass the
        // threshold together; each failure below undoes it.
        if (store->inUse >= threshold) return nullptr;
        if (!store->idle.empty()) {
            data = store->idle.back();
            store->idle.pop_back();
        }
        ++store->inUse;
    }
    if (!data) data = static_cast<uint8_t*>(PictureMemory::allocate(store->bufferSize));
    VideoFramePtr frame(data ? av_frame_alloc() : nullptr);
    // Each buffer holds the store alive until it comes back.
    auto* holder = frame ? new std::shared_ptr<Store>(store) : nullptr;
    AVBufferRef* buffer = holder ? av_buffer_create(
                                       data, store->bufferSize,
                                       [](void* opaque, uint8_t* bytes) {
                                           auto* owner = static_cast<std::shared_ptr<Store>*>(opaque);
                                           (*owner)->giveBack(bytes);
                                           delete owner;
                                       },
                                       holder, 0)
                                 : nullptr;
    if (!buffer) {
        delete holder;
        // Memory that was obtained goes back to the idle list; otherwise only the count is undone.
        if (data) store->giveBack(data);
        else {
            std::lock_guard lock(store->mutex);
            --store->inUse;
        }
        return nullptr;
    }
    frame->buf[0] = buffer;
    frame->data[0] = data;
    frame->linesize[0] = lineSize;
    frame->width = frameWidth;
    frame->height = frameHeight;
    frame->format = AV_PIX_FMT_BGRA;
    return frame;
}

}  // namespace brivel
