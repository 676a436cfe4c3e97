/*
 * Builds the playback pictures. Scenes are kept per edit state, caching the background canvas,
 * cursor arrow and privacy regions, and carrying a camera placement spring when an edit moves the
 * camera. The person mask for the camera background effect is added to the pictures before
 * compose() draws a Frame and a display-sized copy. A Preparer thread composes the one posted
 * Preparation or warms its compositor. The play composers' compositors are warmed on async tasks
 * from the last picture shown while paused.
 */
#include "PlaybackFrameRendererParts.h"

#include <pthread.h>

#include "EditModel/CameraLayerLogic.h"
#include "EditModel/CursorArrow.h"
#include "RenderEngine/BackgroundSpec.h"
#include "RenderEngine/FrameLayout.h"
#include "RenderEngine/PersonSegmentationLive.h"
#include "Foundation/FileLog.h"

#include <QPainter>

#include <cmath>

namespace brivel {

namespace {

// Whether the camera is placed elsewhere at `source` by `b` than by `a`: another layout or
// position (a column width, a size or a shape changes at once).
bool cameraMoved(const EditState& a, const EditState& b, double source) {
    // With the camera off or absent in either edit, nothing counts as moved and no spring starts.
    if (!a.cameraLayer || !b.cameraLayer || !a.cameraLayer->enabled || !b.cameraLayer->enabled) return false;
    struct Place {
        CameraLayout layout;
        double x, y;
        bool operator==(const Place&) const = default;
    };
    // A layout override at `source` replaces the layer's own layout and position.
    const auto place = [source](const CameraLayer& given) {
        const CameraLayer layer = CameraLayerLogic::clamp(given);
        if (const std::optional<CameraLayoutOverride> o = CameraLayerLogic::override(source, layer))
            return Place{o->layout, o->x, o->y};
        return Place{layer.layout, layer.x, layer.y};
    };
    // Only layout and x, y are compared, so a change of width, size or shape alone starts no
    // spring.
    return place(*a.cameraLayer) != place(*b.cameraLayer);
}

}  // namespace

// While a spring is set, the target layout is bent toward where the spring stands at monotonic
// time `at`.
FrameLayout PlaybackFrameRenderer::Scene::layout(double source, double at, int width, int height) const {
    const FrameLayout target = LayoutMath::frameLayout(source, *state, width, height);
    return placement ? placement->apply(target, at) : target;
}

// A preparation the worker has not yet taken is replaced, so only the latest is composed here.
void PlaybackFrameRenderer::Preparer::post(std::shared_ptr<Preparation> preparation) {
    {
        std::lock_guard lock(mutex);
        next = std::move(preparation);
    }
    wake.notify_all();
}

void PlaybackFrameRenderer::Preparer::warmUp(Pictures shown) {
    {
        std::lock_guard lock(mutex);
        warming = std::move(shown);
    }
    wake.notify_all();
}

void PlaybackFrameRenderer::Preparer::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "picture-prepare");
    while (true) {
        std::shared_ptr<Preparation> preparation;
        std::optional<Pictures> warmUpWith;
        {
            std::unique_lock lock(mutex);
            if (!wake.wait(lock, stop, [&] { return next != nullptr || warming; })) return;
            preparation = std::move(next);
            // When both are waiting, only the preparation is composed and the warm-up pictures are
            // discarded.
            warmUpWith = std::exchange(warming, std::nullopt);
        }
        if (!preparation) {
            owner.compose(compositor, *warmUpWith);
            continue;
        }
        // claim() fails when the preparation was dropped or a play pipeline has taken it.
        if (!preparation->claim()) continue;  // dropped, or taken over by a play
        preparation->finish(owner.compose(compositor, preparation->pictures, preparation->display));
        ++owner.preparedCount;
    }
}

// Composer 0 uses the paused compositor and the others use play compositors. The warming future
// moves to the caller, who waits on it before composing.
FrameCompositor& PlaybackFrameRenderer::composerCompositor(int index, std::future<void>& warming) {
    Worker& w = *worker;
    if (index == 0) {
        warming = std::move(w.compositorWarming);
        return w.compositor;  // warm from the pictures shown while paused
    }
    PlayCompositor& composer = playCompositor(index);
    warming = std::move(composer.warming);
    return composer.compositor;
}

// A warm-up task may still be drawing into this compositor, so it is waited for; the reset future
// makes later calls return at once.
FrameCompositor& PlaybackFrameRenderer::pausedCompositor() {
    Worker& w = *worker;
    if (w.compositorWarming.valid()) {
        w.compositorWarming.wait();
        w.compositorWarming = {};
    }
    return w.compositor;
}

// Play compositors are made as needed; index i maps to entry i − 1, so index must be at least 1.
PlaybackFrameRenderer::PlayCompositor& PlaybackFrameRenderer::playCompositor(int index) {
    Worker& w = *worker;
    while (static_cast<int>(w.playCompositors.size()) < index) w.playCompositors.push_back(std::make_unique<PlayCompositor>());
    return *w.playCompositors[static_cast<std::size_t>(index - 1)];
}

void PlaybackFrameRenderer::warmUpOthers(const Pictures& shown) {
    Worker& w = *worker;
    for (int i = 1; i < composers; ++i) {
        PlayCompositor& composer = playCompositor(i);
        composer.warming = warmUp(composer.compositor, shown);
    }
    w.preparer->warmUp(shown);
}

void PlaybackFrameRenderer::followFirstPicture(bool prepare) {
    Worker& w = *worker;
    w.followPending = false;
    // Warms only once until warmedUp is cleared, and only when a picture has been shown;
    // followPending is cleared either way.
    if (std::exchange(w.warmedUp, true) || !w.lastShown) return;
    warmUpOthers(*w.lastShown);
    warmUpPausedCompositor(*w.lastShown);
    if (prepare) prepareNext(*w.lastShown);
}

void PlaybackFrameRenderer::warmUpPausedCompositor(const Pictures& shown) {
    worker->compositorWarming = warmUp(worker->compositor, shown);
}

// The returned future comes from std::async, so destroying it or assigning over it waits for the
// task. The compositor must outlive that task.
std::future<void> PlaybackFrameRenderer::warmUp(FrameCompositor& compositor, Pictures shown) {
    return std::async(std::launch::async, [this, &compositor, shown = std::move(shown)] {
        pthread_setname_np(pthread_self(), "picture-warm");
        compose(compositor, shown);
    });
}

// Scenes are reused by pointer identity of the edit state, not by comparing values.
std::shared_ptr<const PlaybackFrameRenderer::Scene> PlaybackFrameRenderer::sceneFor(
    std::shared_ptr<const EditState> drawn, double source, double at) {
    Worker& w = *worker;
    if (w.scene && w.scene->state == drawn) return w.scene;
    auto scene = std::make_shared<Scene>();
    bool atOnce = false;
    {
        std::lock_guard lock(mutex);
        atOnce = drawn == cameraAtOnce;
    }
    if (atOnce) {
        // Dragged: under the pointer, a motion under way is over too.
    } else if (w.scene && cameraMoved(*w.scene->state, *drawn, source)) {
        // From where the camera is on show now, toward where the edit puts it.
        const FrameLayout shown = w.scene->layout(source, at, width, height);
        const FrameLayout target = LayoutMath::frameLayout(source, *drawn, width, height);
        // The spring starts from where the camera is on show now; a spring still moving is passed
        // on, so the motion continues from it.
        scene->placement = CameraPlacementSpring::start(
            shown, target, at, w.scene->placementMoving(at) ? &*w.scene->placement : nullptr);
    } else if (w.scene && w.scene->placementMoving(at)) {
        scene->placement = w.scene->placement;  // still on its way: a width or a size changes at once beneath it
    }
    // The background canvas is rebuilt only when the background spec changes.
    if (w.scene && w.scene->state->background == drawn->background) {
        scene->background = w.scene->background;
    } else {
        scene->background =
            BackgroundImageLive::makeCanvas(BackgroundSpec::parse(drawn->background, media.projectURL), width, height);
    }
    scene->privacy = drawn->privacyRegions.value_or(std::vector<PrivacyRegion>{});
    const std::optional<CursorLayer>& cursorLayer = drawn->cursorLayer;
    // Without a cursor layer, size 1 and click ripples are used.
    scene->cursorSize = cursorLayer ? cursorLayer->size : 1;
    scene->ripples = !cursorLayer || cursorLayer->clickHighlight;
    if ((!cursorLayer || cursorLayer->enabled) && !media.cursorTimeline.events().empty()) {
        if (w.scene && w.scene->arrow && w.scene->cursorSize == scene->cursorSize)
            scene->arrow = w.scene->arrow;
        else
            scene->arrow = CursorOverlayRenderer::makeArrowAsset(height / 1080.0 * scene->cursorSize * CursorArrow::baseHeight);
    }
    scene->state = std::move(drawn);
    w.scene = scene;
    return scene;
}

void PlaybackFrameRenderer::maskPerson(Pictures& pictures) {
    Worker& w = *worker;
    const EditState& drawn = *pictures.scene->state;
    const bool effect = drawn.cameraLayer && drawn.cameraLayer->background;
    // Without the effect or a camera picture, any mask is cleared and the masker is told the
    // camera left.
    if (!effect || !pictures.camera) {
        pictures.personMask.reset();
        if (w.masks) (void)w.masks->next(nullptr, false, pictures.edited, pictures.source);  // the camera left
        return;
    }
    if (pictures.personMask) return;
    // The masker is created once even when no segmenter loads; it then gets a null segmentation.
    if (!w.masks) {
        // The export's segmenter, made once the effect is first drawn.
        std::unique_ptr<PersonSegmentation> segmentation = PersonSegmentationLive::loadForVideo();
        if (!segmentation)
            FileLog::log("PlaybackFrameRenderer: no person segmentation; the camera background effect is left out");
        w.masks.emplace(std::move(segmentation));
    }
    const FrameLayout layout = LayoutMath::frameLayout(pictures.source, drawn, width, height);
    std::optional<QImage> mask =
        w.masks->next(pictures.camera.get(), layout.bubbleRect.has_value(), pictures.edited, pictures.source);
    // When no mask comes back, the effect is composed without one.
    if (mask) pictures.personMask = std::make_shared<const QImage>(std::move(*mask));
}

PlaybackFrameRenderer::Frame PlaybackFrameRenderer::compose(FrameCompositor& compositor, const Pictures& pictures,
                                                            std::optional<QSize> displayAt) {
    const Scene& scene = *pictures.scene;
    const EditState& drawn = *scene.state;
    const double source = pictures.source;
    // A NaN placement time means "now" on the monotonic clock.
    const double at = std::isnan(pictures.at) ? monotonic() : pictures.at;
    const FrameLayout layout = scene.layout(source, at, width, height);
    const CameraBackgroundEffect* cameraBackground =
        drawn.cameraLayer && drawn.cameraLayer->background ? &*drawn.cameraLayer->background : nullptr;
    Frame frame;
    frame.edited = pictures.edited;
    frame.source = source;
    frame.placedAt = at;
    frame.image = compositor.compose(scene.background, pictures.screen.get(), scene.privacy, source,
                                     pictures.camera.get(), cameraBackground,
                                     cameraBackground ? pictures.personMask.get() : nullptr, layout,
                                     media.primaryVideoFillsFrame, width, height);
    if (scene.arrow) {
        // The cursor stands still while the screen picture is frozen.
        const double cursorTime = drawn.screenImageTime(source, media.fps);
        if (const std::optional<Point> position = media.cursorTimeline.position(cursorTime)) {
            compositor.drawCursor(frame.image, *scene.arrow, *position,
                                  scene.ripples ? media.cursorTimeline.clickHighlights(cursorTime, scene.cursorSize)
                                                : std::vector<CursorClickHighlightInstance>{},
                                  scene.ripples, layout);
        }
    }
    frame.display = displayPicture(frame.image, displayAt ? *displayAt : currentDisplaySize());
    return frame;
}

QImage PlaybackFrameRenderer::displayPicture(const QImage& image, QSize display) {
    // A null image means no scaled copy: the display size is empty or matches the frame.
    if (display.isEmpty() || display == image.size()) return {};
    // Filtered as the preview's painter would scale it, at a fraction of a box filter's cost.
    QImage scaled(display, image.format());
    // A new QImage's pixels are uninitialised; the fill gives defined pixels before painting.
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(display)), image);
    return scaled;
}

}  // namespace brivel
