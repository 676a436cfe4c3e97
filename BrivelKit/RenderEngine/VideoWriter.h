#pragma once
// Feeds composed frames to a VideoEncoder on an encoding thread of its own,
// through a bounded queue, so composing the next frame overlaps encoding the
// previous ones.
//
// append() waits while the queue is full (polling every few milliseconds): it
// ends the wait with RenderCancelled when the caller cancels, with the
// encoder's own RenderError when encoding failed, and with "video writer
// stopped" when the encoder has made no progress for `stallLimit` (a stuck
// encoder does not hold the render's frame loop forever).
//
// The render thread calls append/finish; the encoding thread only encodes.

#include "Foundation/VideoFrame.h"
#include "RenderEngine/VideoEncoder.h"

#include <QImage>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace brivel {

class VideoWriter {
public:
    struct Options {
        int capacity = 4;  // frames queued ahead of the encoder
        std::chrono::milliseconds pollInterval{5};
        std::chrono::milliseconds stallLimit{60'000};
    };
    using IsCancelled = std::function<bool()>;

    VideoWriter(std::unique_ptr<VideoEncoder> encoder, Options options);
    // Stops the encoding thread and waits for it (see cancel()).
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Throws RenderError or RenderCancelled.
    void waitUntilReady(const IsCancelled& isCancelled);
    // Queues one frame (its pixels are shared, not copied: do not draw on it afterwards).
    void append(QImage frame, double outputTime, const IsCancelled& isCancelled);
    // Queues one picture in the encoder's format (EncoderPicture).
    void append(VideoFramePtr picture, double outputTime, const IsCancelled& isCancelled);
    // Encodes everything queued and completes the file. Throws RenderError.
    void finish(const IsCancelled& isCancelled = {});
    // Drops whatever is queued, stops encoding and waits until the encoding
    // thread has ended (an encoder call under way is let finish), so the file
    // is no longer written when it returns; the file stays incomplete.
    void cancel();

    // Frames the encoder has taken so far (encoding thread progress).
    std::int64_t encodedFrames() const;

private:
    struct Shared;
    void waitFor(const std::function<bool()>& done, const IsCancelled& isCancelled);
    void queue(QImage frame, VideoFramePtr picture, double outputTime, const IsCancelled& isCancelled);

    Options options;
    std::shared_ptr<Shared> shared;
    std::thread encodingThread;  // last member; joined by cancel() and the destructor
};

}  // namespace brivel
