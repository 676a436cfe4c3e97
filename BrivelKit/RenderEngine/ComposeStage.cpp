/*
 * Workers each take the next plan index under assignMutex and read that frame's pictures and
 * person mask while holding it. They then compose and draw the cursor outside any lock, and store
 * the result in `done` under resultsMutex. take() waits for its index, removes it and advances
 * nextToDeliver, which lets workers waiting for room in the window go on. One condition variable
 * signals every change: a stored result, a delivery, a failure or stopping. The first exception
 * from any worker is kept and rethrown by take().
 */
#include "RenderEngine/ComposeStage.h"

#include "RenderEngine/FrameCompositor.h"

#include <chrono>

namespace brivel {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Wall time on the steady clock, in seconds, for the timing fields of ComposedFrame.
double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

}  // namespace

// With 4 workers the window is 2 x 4 + 2 = 10, so frames up to nextToDeliver + 9 may be assigned.
ComposeStage::ComposeStage(const RenderLoopLive::Request& request, const CanvasBackground& background,
                           const AVFrame* backgroundPicture, const CursorStyle& cursor, PictureReader& reader,
                           PersonMaskState& masks, int workerCount)
    : request(request), background(background), backgroundPicture(backgroundPicture), cursor(cursor), reader(reader),
      masks(masks),
      frameCount(static_cast<std::int64_t>(request.plan.frames.size())), window(2 * workerCount + 2) {
    // The regions are copied once here, so every worker reads the same vector without touching the
    // request's optional again.
    if (request.state.privacyRegions) privacy = *request.state.privacyRegions;
    if (request.state.cameraLayer && request.state.cameraLayer->background)
        cameraBackground = request.state.cameraLayer->background;
    // Workers start at once, so every member they use must already be set by this point.
    for (int i = 0; i < workerCount; ++i) workers.emplace_back([this] { work(); });
}
ComposeStage::~ComposeStage() {
    {
        std::lock_guard lock(resultsMutex);
        // Set under the lock so that a worker cannot check its wait predicate, miss the flag and
        // then sleep through the notify.
        stopping = true;
    }
    changed.notify_all();
    // A worker in the middle of a frame finishes it before its join returns; results still in
    // `done` are dropped with the map.
    workers.clear();  // joins
}

ComposedFrame ComposeStage::take(std::int64_t index) {
    std::unique_lock lock(resultsMutex);
    // A failure in any frame, even a later one, ends the wait and is rethrown instead of
    // delivering this frame.
    changed.wait(lock, [&] { return failure || done.count(index) > 0; });
    if (failure) std::rethrow_exception(failure);
    ComposedFrame frame = std::move(done.at(index));
    done.erase(index);
    // Moving nextToDeliver forward makes room in the window, and the notify wakes workers that are
    // waiting for it.
    nextToDeliver = index + 1;
    changed.notify_all();
    return frame;
}

void ComposeStage::work() {
    FrameCompositor compositor;
    const RenderPlan& plan = request.plan;
    while (true) {
        {
            std::unique_lock lock(resultsMutex);
            // With window 10 and nextToDeliver 3, a worker may go on while nextToAssign is below
            // 13; once every index is handed out it wakes and leaves at the check below.
            changed.wait(lock, [&] { return stopping || nextToAssign >= frameCount || nextToAssign < nextToDeliver + window; });
            if (stopping) return;
        }
        std::int64_t index = 0;
        FramePictures pictures;
        std::optional<QImage> personMask;
        ComposedFrame result;
        try {
            // Held across reader.next() and masks.next(), so pictures and masks are taken one
            // frame at a time in index order.
            std::lock_guard lock(assignMutex);
            if (nextToAssign >= frameCount) return;
            index = nextToAssign++;
            const FrameSpec& spec = plan.frames[static_cast<std::size_t>(index)];
            SteadyClock::time_point start = SteadyClock::now();
            pictures = reader.next();
            result.readSeconds = secondsSince(start);
            result.layout = LayoutMath::frameLayout(spec.sourceTime, request.state, plan.width, plan.height);
            start = SteadyClock::now();
            // The mask state is told whether this frame shows a camera bubble at all.
            personMask = masks.next(pictures.camera.get(), result.layout.bubbleRect.has_value(), spec.outputTime,
                                    spec.sourceTime);
            result.maskSeconds = secondsSince(start);
        } catch (...) {
            // A read failure is recorded and this worker ends, since it has no frame to compose.
            fail();
            return;
        }
        // Composing runs outside both locks, so workers compose side by side, each with its own
        // compositor.
        try {
            const SteadyClock::time_point start = SteadyClock::now();
            const FrameSpec& spec = plan.frames[static_cast<std::size_t>(index)];
            result.screenUnreadable = pictures.screenUnreadable;
            const CameraBackgroundEffect* effect = cameraBackground ? &*cameraBackground : nullptr;
            const QImage* mask = personMask ? &*personMask : nullptr;
            if (backgroundPicture)
                result.picture = compositor.composePicture(background, *backgroundPicture, pictures.screen.get(), privacy,
                                                           spec.sourceTime, pictures.camera.get(), effect, mask,
                                                           result.layout, plan.primaryVideoFillsFrame, plan.width,
                                                           plan.height);
            // When composing in the encoder's format is not possible, or yields no picture, the
            // frame is composed in BGRA into `image`.
            if (!result.picture)
                result.image = compositor.compose(background, pictures.screen.get(), privacy, spec.sourceTime,
                                                  pictures.camera.get(), effect, mask, result.layout,
                                                  plan.primaryVideoFillsFrame, plan.width, plan.height);
            if (cursor.arrow) {
                // The cursor stands still while the screen picture is frozen.
                const double cursorTime = request.state.screenImageTime(spec.sourceTime, plan.fps);
                // No position at this time: the frame gets no cursor.
                if (const std::optional<Point> position = request.cursorTimeline.position(cursorTime)) {
                    const std::vector<CursorClickHighlightInstance> highlights =
                        cursor.ripples ? request.cursorTimeline.clickHighlights(cursorTime, cursor.size)
                                       : std::vector<CursorClickHighlightInstance>{};
                    if (result.picture) {
                        compositor.drawCursor(*result.picture, *cursor.arrow, *position, highlights, cursor.ripples,
                                              result.layout);
                    } else {
                        compositor.drawCursor(result.image, *cursor.arrow, *position, highlights, cursor.ripples,
                                              result.layout);
                    }
                }
            }
            result.composeSeconds = secondsSince(start);
            std::lock_guard lock(resultsMutex);
            done.emplace(index, std::move(result));
        } catch (...) {
            // Unlike a read failure, a compose failure leaves this worker running for later
            // indexes.
            fail();
        }
        changed.notify_all();
    }
}

void ComposeStage::fail() {
    {
        std::lock_guard lock(resultsMutex);
        // Only the first exception is kept; later ones are dropped.
        if (!failure) failure = std::current_exception();
    }
    changed.notify_all();
}

}  // namespace brivel
