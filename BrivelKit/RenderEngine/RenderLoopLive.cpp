#include "RenderEngine/RenderLoopLive.h"

#include "EditModel/CursorArrow.h"
#include "EditModel/NumberFormat.h"
#include "Recorder/FileLog.h"
#include "RenderEngine/RenderError.h"
#include "RenderEngine/SegmentFrameCursor.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace brivel {

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

std::string seconds(double value) {
    std::string text = NumberFormat::shortest(value);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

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
                  int capacity)
        : plan(plan), screenCursor(std::move(screen)), cameraCursor(std::move(camera)),
          capacity(std::max(capacity, 1)) {
        thread = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~PictureReader() {
        thread.request_stop();
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
    }

    // The next frame's pictures, in plan order (consumer thread).
    FramePictures next() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !queue.empty(); });
        FramePictures pictures = std::move(queue.front());
        queue.pop_front();
        changed.notify_all();
        return pictures;
    }

    int failedReads() const { return screenFailures + cameraFailures; }

private:
    void run(std::stop_token stop) {
        for (const FrameSpec& frame : plan.frames) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || static_cast<int>(queue.size()) < capacity; });
                if (stopping || stop.stop_requested()) return;
            }
            FramePictures pictures;
            pictures.screen = screenCursor.advance(std::max(frame.sourceTime + plan.leadIns.screen, 0.0));
            if (cameraCursor)
                pictures.camera = cameraCursor->advance(std::max(frame.sourceTime + plan.leadIns.camera, 0.0));
            pictures.screenUnreadable =
                screenCursor.hasMedia() && screenCursor.isExhausted() && !screenCursor.hasDeliveredPicture();
            screenFailures = screenCursor.failedReads();
            cameraFailures = cameraCursor ? cameraCursor->failedReads() : 0;
            std::lock_guard lock(mutex);
            queue.push_back(std::move(pictures));
            changed.notify_all();
        }
    }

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

}  // namespace

std::string RenderLoopLive::profileLine(std::int64_t frames, double read, double mask, double compose, double append) {
    return "BRIVEL_EXPORT_PROFILE frames=" + std::to_string(frames) + " read=" + seconds(read) + " mask=" + seconds(mask) +
           " compose=" + seconds(compose) + " append=" + seconds(append) + "\n";
}

bool RenderLoopLive::reportsProgress(std::int64_t index, std::int64_t frames) {
    const std::int64_t step = frames < 33 ? 1 : frames / 33;
    return index % step == 0 || index == frames - 1;
}

void RenderLoopLive::render(const Request& request, const Progress& progress, const IsCancelled& isCancelled,
                            const Options& options) {
    const RenderPlan& plan = request.plan;
    std::error_code ignored;
    std::filesystem::remove(request.output, ignored);

    VideoEncoderSettings settings = VideoEncoderSettings::forPlan(plan);
    settings.preset = options.preset;
    std::unique_ptr<VideoEncoder> encoder = options.encoder ? options.encoder(request.output, settings)
                                                            : VideoEncoderLive::open(request.output, settings);
    VideoWriter writer(std::move(encoder), options.writer);

    const char* profileSetting = std::getenv("BRIVEL_EXPORT_PROFILE");
    const bool profiling = profileSetting && std::string(profileSetting) == "1";
    double readTime = 0, composeTime = 0, appendTime = 0;
    const auto frameCount = static_cast<std::int64_t>(plan.frames.size());

    try {
        const QImage background = BackgroundImageLive::makeImage(request.background, plan.width, plan.height);
        std::optional<SegmentFrameCursor> camera;
        if (request.camera) camera.emplace(request.camera->video, plan.cameraRanges, "camera");
        PictureReader reader(plan, SegmentFrameCursor(request.screen.video, plan.screenRanges, "screen"),
                             std::move(camera), options.readAhead);

        const std::optional<CursorLayer>& cursorLayer = request.state.cursorLayer;
        const double cursorSize = cursorLayer ? cursorLayer->size : 1;
        std::optional<CursorOverlayRenderer::ArrowAsset> arrow;
        if ((!cursorLayer || cursorLayer->enabled) && !request.cursorTimeline.events().empty())
            arrow = CursorOverlayRenderer::makeArrowAsset(plan.height / 1080.0 * cursorSize * CursorArrow::baseHeight);
        const bool drawRipples = !cursorLayer || cursorLayer->clickHighlight;
        const std::vector<PrivacyRegion> noRegions;
        const std::vector<PrivacyRegion>& privacy = request.state.privacyRegions ? *request.state.privacyRegions : noRegions;

        FrameCompositor compositor;
        for (std::int64_t i = 0; i < frameCount; ++i) {
            const FrameSpec& spec = plan.frames[static_cast<std::size_t>(i)];
            if (isCancelled && isCancelled()) throw RenderCancelled();

            SteadyClock::time_point start = SteadyClock::now();
            const FramePictures pictures = reader.next();
            readTime += secondsSince(start);
            if (pictures.screenUnreadable) {
                FileLog::log("RenderLoopLive.render: no picture of the screen media could be read");
                throw RenderError::writerFailed("screen video could not be read");
            }

            const FrameLayout layout = LayoutMath::frameLayout(spec.sourceTime, request.state, plan.width, plan.height);
            start = SteadyClock::now();
            QImage frame = compositor.compose(background, pictures.screen.get(), privacy, spec.sourceTime,
                                              pictures.camera.get(), request.cameraEffect, layout,
                                              plan.primaryVideoFillsFrame, plan.width, plan.height);
            if (arrow) {
                // The cursor stands still while the screen picture is frozen.
                const double cursorTime = request.state.screenImageTime(spec.sourceTime, plan.fps);
                if (const std::optional<Point> position = request.cursorTimeline.position(cursorTime)) {
                    compositor.drawCursor(frame, *arrow, *position,
                                          drawRipples ? request.cursorTimeline.clickHighlights(cursorTime, cursorSize)
                                                      : std::vector<CursorClickHighlightInstance>{},
                                          drawRipples, layout);
                }
            }
            if (request.overlay) request.overlay(frame, spec.sourceTime, layout);
            composeTime += secondsSince(start);

            start = SteadyClock::now();
            writer.append(std::move(frame), spec.outputTime, isCancelled);
            appendTime += secondsSince(start);

            if (progress && reportsProgress(i, frameCount))
                progress(static_cast<double>(i + 1) / static_cast<double>(frameCount));
        }
        if (reader.failedReads() > 0)
            FileLog::log("RenderLoopLive.render: " + std::to_string(reader.failedReads()) +
                         " pieces of media could not be read; their time shows the last picture before them");
    } catch (...) {
        writer.cancel();
        std::filesystem::remove(request.output, ignored);
        throw;
    }

    if (profiling) {
        const std::string line = profileLine(frameCount, readTime, 0, composeTime, appendTime);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    writer.finish(isCancelled);
}

}  // namespace brivel
