#include "RenderEngine/RenderLoopLive.h"

#include "EditModel/CursorArrow.h"
#include "Foundation/NumberFormat.h"
#include "MediaEffects/FrameAdapter.h"
#include "Foundation/FileLog.h"
#include "RenderEngine/RenderError.h"
#include "RenderEngine/SegmentFrameCursor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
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

// The person mask of each frame, asked in frame order. A mask is made anew when none
// was made since the camera last showed, when the source time stepped back or jumped
// more than 0.5 s past the last mask's, or 0.15 s of output time after it; otherwise
// the last one serves again. Frames without a camera picture or a bubble get none.
class PersonMaskState {
public:
    explicit PersonMaskState(std::unique_ptr<PersonSegmentation> segmentation)
        : segmentation(std::move(segmentation)) {}

    std::optional<QImage> next(const AVFrame* camera, bool hasBubble, double outputTime, double sourceTime) {
        if (!camera || !hasBubble || !segmentation) {
            last.reset();
            force = true;
            return std::nullopt;
        }
        if (force || sourceTime < lastSource || sourceTime > lastSource + 0.5 || outputTime >= lastOutput + 0.15) {
            const std::optional<QImage> picture = FrameAdapter::image(*camera);
            last = picture ? segmentation->mask(*picture) : std::nullopt;
            lastOutput = outputTime;
            lastSource = sourceTime;
            force = false;
        }
        return last;  // shares the pixels
    }

private:
    std::unique_ptr<PersonSegmentation> segmentation;  // none: no background effect to draw
    std::optional<QImage> last;
    double lastOutput = 0;
    double lastSource = 0;
    bool force = true;
};

// The look of the cursor over a whole render.
struct CursorStyle {
    std::optional<CursorOverlayRenderer::ArrowAsset> arrow;  // none: no cursor and no ripples
    double size = 1;
    bool ripples = true;
};

struct ComposedFrame {
    QImage image;
    FrameLayout layout;
    bool screenUnreadable = false;
    double readSeconds = 0;
    double maskSeconds = 0;
    double composeSeconds = 0;
};

// Composes frames on several threads, each with a compositor of its own, a bounded
// number of frames ahead of the consumer, and hands them out in plan order. Each
// frame's pictures and person mask are taken in plan order, as indexes are handed out.
class ComposeStage {
public:
    ComposeStage(const RenderLoopLive::Request& request, const QImage& background, const CursorStyle& cursor,
                 PictureReader& reader, PersonMaskState& masks, int workerCount)
        : request(request), background(background), cursor(cursor), reader(reader), masks(masks),
          frameCount(static_cast<std::int64_t>(request.plan.frames.size())), window(2 * workerCount + 2) {
        if (request.state.privacyRegions) privacy = *request.state.privacyRegions;
        if (request.state.cameraLayer && request.state.cameraLayer->background)
            cameraBackground = request.state.cameraLayer->background;
        for (int i = 0; i < workerCount; ++i) workers.emplace_back([this] { work(); });
    }
    ~ComposeStage() {
        {
            std::lock_guard lock(resultsMutex);
            stopping = true;
        }
        changed.notify_all();
        workers.clear();  // joins
    }

    // Frame `index`, composed (consumer thread; indexes in order).
    ComposedFrame take(std::int64_t index) {
        std::unique_lock lock(resultsMutex);
        changed.wait(lock, [&] { return failure || done.count(index) > 0; });
        if (failure) std::rethrow_exception(failure);
        ComposedFrame frame = std::move(done.at(index));
        done.erase(index);
        nextToDeliver = index + 1;
        changed.notify_all();
        return frame;
    }

private:
    void work() {
        FrameCompositor compositor;
        const RenderPlan& plan = request.plan;
        while (true) {
            {
                std::unique_lock lock(resultsMutex);
                changed.wait(lock, [&] { return stopping || nextToAssign >= frameCount || nextToAssign < nextToDeliver + window; });
                if (stopping) return;
            }
            std::int64_t index = 0;
            FramePictures pictures;
            std::optional<QImage> personMask;
            ComposedFrame result;
            try {
                std::lock_guard lock(assignMutex);
                if (nextToAssign >= frameCount) return;
                index = nextToAssign++;
                const FrameSpec& spec = plan.frames[static_cast<std::size_t>(index)];
                SteadyClock::time_point start = SteadyClock::now();
                pictures = reader.next();
                result.readSeconds = secondsSince(start);
                result.layout = LayoutMath::frameLayout(spec.sourceTime, request.state, plan.width, plan.height);
                start = SteadyClock::now();
                personMask = masks.next(pictures.camera.get(), result.layout.bubbleRect.has_value(), spec.outputTime,
                                        spec.sourceTime);
                result.maskSeconds = secondsSince(start);
            } catch (...) {
                fail();
                return;
            }
            try {
                const SteadyClock::time_point start = SteadyClock::now();
                const FrameSpec& spec = plan.frames[static_cast<std::size_t>(index)];
                result.screenUnreadable = pictures.screenUnreadable;
                result.image = compositor.compose(background, pictures.screen.get(), privacy, spec.sourceTime,
                                                  pictures.camera.get(), cameraBackground ? &*cameraBackground : nullptr,
                                                  personMask ? &*personMask : nullptr, result.layout,
                                                  plan.primaryVideoFillsFrame, plan.width, plan.height);
                if (cursor.arrow) {
                    // The cursor stands still while the screen picture is frozen.
                    const double cursorTime = request.state.screenImageTime(spec.sourceTime, plan.fps);
                    if (const std::optional<Point> position = request.cursorTimeline.position(cursorTime)) {
                        compositor.drawCursor(result.image, *cursor.arrow, *position,
                                              cursor.ripples ? request.cursorTimeline.clickHighlights(cursorTime, cursor.size)
                                                             : std::vector<CursorClickHighlightInstance>{},
                                              cursor.ripples, result.layout);
                    }
                }
                result.composeSeconds = secondsSince(start);
                std::lock_guard lock(resultsMutex);
                done.emplace(index, std::move(result));
            } catch (...) {
                fail();
            }
            changed.notify_all();
        }
    }

    void fail() {
        {
            std::lock_guard lock(resultsMutex);
            if (!failure) failure = std::current_exception();
        }
        changed.notify_all();
    }

    const RenderLoopLive::Request& request;
    const QImage& background;
    const CursorStyle& cursor;
    std::vector<PrivacyRegion> privacy;
    std::optional<CameraBackgroundEffect> cameraBackground;
    PictureReader& reader;
    PersonMaskState& masks;  // under assignMutex
    const std::int64_t frameCount;
    const std::int64_t window;  // frames composed ahead of the consumer at most (plus one per worker)
    std::mutex assignMutex;     // guards nextToAssign, the order of reader.next() and the masks
    std::int64_t nextToAssign = 0;
    std::mutex resultsMutex;    // guards done, nextToDeliver, stopping, failure
    std::condition_variable changed;
    std::map<std::int64_t, ComposedFrame> done;
    std::int64_t nextToDeliver = 0;
    bool stopping = false;
    std::exception_ptr failure;
    std::vector<std::jthread> workers;  // last member: joined first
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
    double readTime = 0, maskTime = 0, composeTime = 0, appendTime = 0;
    const auto frameCount = static_cast<std::int64_t>(plan.frames.size());

    try {
        const QImage background = BackgroundImageLive::makeImage(request.background, plan.width, plan.height);
        std::optional<SegmentFrameCursor> camera;
        if (request.camera) camera.emplace(request.camera->video, plan.cameraRanges, "camera");
        PictureReader reader(plan, SegmentFrameCursor(request.screen.video, plan.screenRanges, "screen"),
                             std::move(camera), options.readAhead);

        const std::optional<CursorLayer>& cursorLayer = request.state.cursorLayer;
        CursorStyle cursor;
        cursor.size = cursorLayer ? cursorLayer->size : 1;
        cursor.ripples = !cursorLayer || cursorLayer->clickHighlight;
        if ((!cursorLayer || cursorLayer->enabled) && !request.cursorTimeline.events().empty())
            cursor.arrow = CursorOverlayRenderer::makeArrowAsset(plan.height / 1080.0 * cursor.size * CursorArrow::baseHeight);

        std::unique_ptr<PersonSegmentation> segmentation;
        if (request.camera && request.state.cameraLayer && request.state.cameraLayer->background &&
            request.personSegmentation) {
            segmentation = request.personSegmentation();
            if (!segmentation)
                FileLog::log("RenderLoopLive.render: no person segmentation; the camera background effect is left out");
        }
        PersonMaskState masks(std::move(segmentation));

        const int workers = options.composeThreads > 0
                                ? options.composeThreads
                                : static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
        ComposeStage compose(request, background, cursor, reader, masks, workers);
        for (std::int64_t i = 0; i < frameCount; ++i) {
            const FrameSpec& spec = plan.frames[static_cast<std::size_t>(i)];
            if (isCancelled && isCancelled()) throw RenderCancelled();

            ComposedFrame frame = compose.take(i);
            readTime += frame.readSeconds;
            maskTime += frame.maskSeconds;
            composeTime += frame.composeSeconds;
            if (frame.screenUnreadable) {
                FileLog::log("RenderLoopLive.render: no picture of the screen media could be read");
                throw RenderError::writerFailed("screen video could not be read");
            }
            if (request.overlay) {
                const SteadyClock::time_point start = SteadyClock::now();
                request.overlay(frame.image, spec.sourceTime, frame.layout);
                composeTime += secondsSince(start);
            }

            const SteadyClock::time_point start = SteadyClock::now();
            writer.append(std::move(frame.image), spec.outputTime, isCancelled);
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
        const std::string line = profileLine(frameCount, readTime, maskTime, composeTime, appendTime);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    writer.finish(isCancelled);
}

}  // namespace brivel
