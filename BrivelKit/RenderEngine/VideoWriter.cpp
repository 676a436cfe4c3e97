/*
 * Runs a VideoEncoder on its own thread fed by a job queue under one mutex: append and finish push
 * jobs, run pops them, encodes outside the lock and records progress, failure or completion. The
 * render thread only polls that shared state in waitFor, so a failed, cancelled or stalled encoder
 * ends the wait with an exception instead of blocking it. Shared is held by the thread as well,
 * and cancel joins the thread before the writer goes away.
 */
#include "RenderEngine/VideoWriter.h"

#include "RenderEngine/RenderError.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace brivel {

// Shared by the render thread and the encoding thread, so that an encoding thread
// that outlives the writer (stuck in the encoder) still finds valid state.
struct VideoWriter::Shared {
    // A job holds either a QImage or a picture in the encoder's format, or, with finish set,
    // neither.
    struct Job {
        QImage frame;
        VideoFramePtr picture;  // set instead of frame for a picture in the encoder's format
        double outputTime = 0;
        bool finish = false;
    };

    std::unique_ptr<VideoEncoder> encoder;  // encoding thread only
    std::mutex mutex;                       // guards everything below
    std::condition_variable wake;
    std::deque<Job> queue;
    std::int64_t progress = 0;  // grows with every frame taken and every job done
    std::int64_t encoded = 0;
    std::optional<RenderError> failure;
    bool finished = false;
    bool stopping = false;

    void run() {
        while (true) {
            Job job;
            {
                std::unique_lock lock(mutex);
                // stopping wins over queued work, so cancel leaves the remaining jobs unencoded.
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping) return;
                job = std::move(queue.front());
                queue.pop_front();
                // Counting the take as well as the completion lets waitFor see movement as soon as
                // the encoder starts a job.
                ++progress;
            }
            std::optional<RenderError> error;
            try {
                if (job.finish) {
                    encoder->finish();
                } else if (job.picture) {
                    encoder->encode(*job.picture, job.outputTime);
                } else {
                    encoder->encode(job.frame, job.outputTime);
                }
            } catch (const RenderError& e) {
                error = e;
            } catch (const std::exception& e) {
                error = RenderError::writerFailed(e.what());
            }
            // Frees the job's pixels before taking the lock rather than when the job goes out of
            // scope.
            job.frame = QImage();
            job.picture.reset();
            std::lock_guard lock(mutex);
            ++progress;
            // A frame job counts as encoded even when its encode threw.
            if (!job.finish) ++encoded;
            if (error) {
                failure = std::move(error);
                // Queued frames are dropped once encoding failed; the thread ends and waitFor
                // rethrows the failure.
                queue.clear();
                return;
            }
            if (job.finish) {
                finished = true;
                return;
            }
        }
    }
};

VideoWriter::VideoWriter(std::unique_ptr<VideoEncoder> encoder, Options writerOptions)
    : options(writerOptions), shared(std::make_shared<Shared>()) {
    shared->encoder = std::move(encoder);
    // A capacity below one would never let waitUntilReady return normally, so one frame is always
    // allowed.
    if (options.capacity < 1) options.capacity = 1;
    encodingThread = std::thread([state = shared] { state->run(); });
}

VideoWriter::~VideoWriter() { cancel(); }

void VideoWriter::cancel() {
    {
        std::lock_guard lock(shared->mutex);
        shared->stopping = true;
        shared->queue.clear();
        shared->wake.notify_all();
    }
    // The encoder may be inside a call that writes the file: once this returns,
    // nothing writes it any more and the caller may remove it.
    if (encodingThread.joinable()) encodingThread.join();
}

std::int64_t VideoWriter::encodedFrames() const {
    std::lock_guard lock(shared->mutex);
    return shared->encoded;
}

void VideoWriter::waitFor(const std::function<bool()>& done, const IsCancelled& isCancelled) {
    using Clock = std::chrono::steady_clock;
    // -1 matches no progress count, so the first pass records the current count and starts the
    // stall clock.
    std::int64_t seenProgress = -1;
    Clock::time_point lastProgress = Clock::now();
    while (true) {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->failure) throw *shared->failure;
            if (shared->stopping) throw RenderError::writerFailed("video writer stopped");
            // done reads the shared queue or flag, so it runs under the lock.
            if (done()) return;
            if (shared->progress != seenProgress) {
                seenProgress = shared->progress;
                lastProgress = Clock::now();
            }
        }
        if (isCancelled && isCancelled()) throw RenderCancelled();
        // The stall clock restarts only when progress changes; with the default 60000 ms, an
        // encoder stuck on one job for a minute ends the wait.
        if (Clock::now() - lastProgress > options.stallLimit) throw RenderError::writerFailed("video writer stopped");
        std::this_thread::sleep_for(options.pollInterval);
    }
}

void VideoWriter::waitUntilReady(const IsCancelled& isCancelled) {
    waitFor([&] { return static_cast<int>(shared->queue.size()) < options.capacity; }, isCancelled);
}

void VideoWriter::append(QImage frame, double outputTime, const IsCancelled& isCancelled) {
    queue(std::move(frame), nullptr, outputTime, isCancelled);
}

void VideoWriter::append(VideoFramePtr picture, double outputTime, const IsCancelled& isCancelled) {
    queue(QImage(), std::move(picture), outputTime, isCancelled);
}

void VideoWriter::queue(QImage frame, VideoFramePtr picture, double outputTime, const IsCancelled& isCancelled) {
    waitUntilReady(isCancelled);
    std::lock_guard lock(shared->mutex);
    shared->queue.push_back({std::move(frame), std::move(picture), outputTime, false});
    shared->wake.notify_all();
}

void VideoWriter::finish(const IsCancelled& isCancelled) {
    {
        std::lock_guard lock(shared->mutex);
        if (shared->failure) throw *shared->failure;
        // The finish job is queued without waiting for room, so the queue can hold one more than
        // capacity.
        shared->queue.push_back({QImage(), nullptr, 0, true});
        shared->wake.notify_all();
    }
    waitFor([&] { return shared->finished; }, isCancelled);
}

}  // namespace brivel
