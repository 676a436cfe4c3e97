#include "PlaybackFrameRenderer.h"

#include "EditModel/CursorArrow.h"
#include "EditModel/Timeline.h"
#include "RenderEngine/BackgroundSpec.h"
#include "RenderEngine/FrameCompositor.h"
#include "RenderEngine/FrameLayout.h"

#include <chrono>
#include <cmath>

namespace brivel {

struct PlaybackFrameRenderer::Worker {
    Readers active;
    std::optional<Readers> spare;      // opened at the next kept segment's start
    std::optional<std::size_t> spareSegment;
    std::optional<std::size_t> activeSegment;
    FrameCompositor compositor;
    QImage background;
    BackgroundState backgroundKey;
    bool backgroundMade = false;
    std::optional<CursorOverlayRenderer::ArrowAsset> arrow;
    std::optional<double> arrowSize;
    PicturePtr screen;  // the last pictures read
    PicturePtr camera;
};

PlaybackFrameRenderer::PlaybackFrameRenderer(Media playbackMedia, EditState initial, int outputWidth,
                                             int outputHeight, OnFrame frameHandler)
    : media(std::move(playbackMedia)), width(std::max(2, outputWidth)), height(std::max(2, outputHeight)),
      onFrame(std::move(frameHandler)), state(std::move(initial)) {
    worker = std::make_unique<Worker>(Worker{makeReaders(), {}, {}, {}, {}, {}, {}, false, {}, {}, {}, {}});
    thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

PlaybackFrameRenderer::~PlaybackFrameRenderer() {
    thread.request_stop();
    wake.notify_all();
    thread.join();
}

PlaybackFrameRenderer::Readers PlaybackFrameRenderer::makeReaders() const {
    Readers readers{CompositionFrameReader(media.screen, "screen"), std::nullopt};
    if (media.camera) readers.camera.emplace(*media.camera, "camera");
    return readers;
}

void PlaybackFrameRenderer::setState(EditState newState) {
    {
        std::lock_guard lock(mutex);
        state = std::move(newState);
        stateChanged = true;
    }
    wake.notify_all();
}

void PlaybackFrameRenderer::show(double edited) {
    {
        std::lock_guard lock(mutex);
        requested = edited;
    }
    wake.notify_all();
}

void PlaybackFrameRenderer::play(MasterClock masterClock) {
    {
        std::lock_guard lock(mutex);
        clock = std::move(masterClock);
        requested.reset();
        ++playSerial;
    }
    wake.notify_all();
}

void PlaybackFrameRenderer::pause() {
    {
        std::lock_guard lock(mutex);
        clock = nullptr;
        ++playSerial;
    }
    wake.notify_all();
}

PlaybackFrameRenderer::Frame PlaybackFrameRenderer::compose(double edited, const EditState& drawn, bool readMedia) {
    Worker& w = *worker;
    const double source = Timeline::sourceTime(edited, drawn.segments);
    if (readMedia) {
        // Entering the segment whose readers were prepared: switch to them.
        const std::optional<EditSegment> segment = Timeline::segment(edited, drawn.segments);
        std::optional<std::size_t> index;
        for (std::size_t i = 0; segment && i < drawn.segments.size(); ++i)
            if (drawn.segments[i].id == segment->id) index = i;
        if (index && w.spare && w.spareSegment == index && w.activeSegment != index) {
            std::swap(w.active, *w.spare);
            w.spare.reset();
            w.spareSegment.reset();
        }
        w.activeSegment = index;
        w.screen = w.active.screen.pictureAt(std::max(source + media.screenLeadIn, 0.0));
        w.camera = w.active.camera ? w.active.camera->pictureAt(std::max(source + media.cameraLeadIn, 0.0)) : nullptr;
    }
    if (!w.backgroundMade || !(w.backgroundKey == drawn.background)) {
        w.background = BackgroundImageLive::makeImage(BackgroundSpec::parse(drawn.background, media.projectURL), width,
                                                      height);
        w.backgroundKey = drawn.background;
        w.backgroundMade = true;
    }
    const FrameLayout layout = LayoutMath::frameLayout(source, drawn, width, height);
    const std::vector<PrivacyRegion> privacy = drawn.privacyRegions.value_or(std::vector<PrivacyRegion>{});
    const CameraBackgroundEffect* cameraBackground =
        drawn.cameraLayer && drawn.cameraLayer->background ? &*drawn.cameraLayer->background : nullptr;
    Frame frame;
    frame.edited = edited;
    frame.source = source;
    frame.image = w.compositor.compose(w.background, w.screen.get(), privacy, source, w.camera.get(), cameraBackground,
                                       nullptr, layout, media.primaryVideoFillsFrame, width, height);
    const std::optional<CursorLayer>& cursorLayer = drawn.cursorLayer;
    if ((!cursorLayer || cursorLayer->enabled) && !media.cursorTimeline.events().empty()) {
        const double size = cursorLayer ? cursorLayer->size : 1;
        if (!w.arrow || w.arrowSize != size) {
            w.arrow = CursorOverlayRenderer::makeArrowAsset(height / 1080.0 * size * CursorArrow::baseHeight);
            w.arrowSize = size;
        }
        const bool ripples = !cursorLayer || cursorLayer->clickHighlight;
        const double cursorTime = drawn.screenImageTime(source, media.fps);
        if (const std::optional<Point> position = media.cursorTimeline.position(cursorTime)) {
            w.compositor.drawCursor(frame.image, *w.arrow, *position,
                                    ripples ? media.cursorTimeline.clickHighlights(cursorTime, size)
                                            : std::vector<CursorClickHighlightInstance>{},
                                    ripples, layout);
        }
    }
    return frame;
}

void PlaybackFrameRenderer::prepareNextSegment(double edited, const EditState& drawn) {
    Worker& w = *worker;
    const std::optional<EditSegment> segment = Timeline::segment(edited, drawn.segments);
    if (!segment) return;
    std::size_t index = 0;
    while (index < drawn.segments.size() && drawn.segments[index].id != segment->id) ++index;
    const std::size_t next = index + 1;
    if (next >= drawn.segments.size() || w.spareSegment == next) return;
    // Only a real jump in source time needs readers of its own.
    if (std::abs(drawn.segments[next].start - segment->end) < 1e-6) return;
    double segmentStart = 0;
    for (std::size_t i = 0; i < next; ++i) segmentStart += (drawn.segments[i].end - drawn.segments[i].start) /
                                                           EditSegment::clampedSpeed(drawn.segments[i].speed);
    if (segmentStart - edited > 1.0) return;  // not yet near
    Readers readers = makeReaders();
    const double source = drawn.segments[next].start;
    readers.screen.pictureAt(std::max(source + media.screenLeadIn, 0.0));
    if (readers.camera) readers.camera->pictureAt(std::max(source + media.cameraLeadIn, 0.0));
    w.spare = std::move(readers);
    w.spareSegment = next;
}

void PlaybackFrameRenderer::run(std::stop_token stop) {
    using namespace std::chrono;
    const double period = 1.0 / std::max(1, media.fps);
    std::uint64_t servedPlay = 0;
    std::int64_t nextFrame = 0;  // index on the frame-rate grid of edited time
    while (!stop.stop_requested()) {
        EditState drawn;
        std::optional<double> target;
        bool restyle = false;
        MasterClock masterClock;
        std::uint64_t serial = 0;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, stop, [&] { return requested || stateChanged || clock; });
            if (stop.stop_requested()) return;
            drawn = state;
            restyle = stateChanged;
            stateChanged = false;
            target = requested;
            requested.reset();
            masterClock = clock;
            serial = playSerial;
        }
        if (!masterClock) {
            if (target) {
                Frame frame = compose(*target, drawn, true);
                lastShownEdited = *target;
                ++shownCount;
                onFrame(std::move(frame));
            } else if (restyle && worker->screen) {
                // Effects while paused: the last pictures again, no decoding.
                Frame frame = compose(lastShownEdited, drawn, false);
                onFrame(std::move(frame));
            }
            continue;
        }
        // Playing: the next grid frame after the clock, shown when the clock reaches it.
        const double now = masterClock();
        const auto firstAfter = [&](double t) { return static_cast<std::int64_t>(std::ceil(t / period - 1e-6)); };
        if (servedPlay != serial) {
            servedPlay = serial;
            nextFrame = firstAfter(now);
        }
        if (nextFrame * period < now - period) {
            droppedCount += firstAfter(now) - nextFrame;
            nextFrame = firstAfter(now);
        }
        const double nextTime = nextFrame * period;
        Frame frame = compose(nextTime, drawn, true);
        while (!stop.stop_requested()) {
            const double wait = nextTime - masterClock();
            if (wait <= 0.001) break;
            std::unique_lock lock(mutex);
            if (playSerial != serial) break;
            wake.wait_for(lock, stop, duration<double>(std::min(wait, 0.005)), [&] { return playSerial != serial; });
        }
        {
            std::lock_guard lock(mutex);
            if (playSerial != serial) continue;  // paused or restarted meanwhile
        }
        if (masterClock() > nextTime + period) {
            ++droppedCount;
        } else {
            ++shownCount;
            lastShownEdited = nextTime;
            onFrame(std::move(frame));
        }
        ++nextFrame;
        prepareNextSegment(nextFrame * period, drawn);
    }
}

}  // namespace brivel
