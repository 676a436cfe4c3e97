#pragma once
// The render loop's composing stage: frames composed on several threads ahead
// of the encoder and handed out in plan order.

#include "RenderEngine/FrameCompositor.h"
#include "RenderEngine/FrameLayout.h"
#include "RenderEngine/PersonMaskState.h"
#include "RenderEngine/PictureReader.h"
#include "RenderEngine/RenderLoopLive.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brivel {

// The look of the cursor over a whole render.
struct CursorStyle {
    std::optional<CursorOverlayRenderer::ArrowAsset> arrow;  // none: no cursor and no ripples
    double size = 1;
    bool ripples = true;
};

struct ComposedFrame {
    VideoFramePtr picture;  // the frame in the encoder's format; when none, `image` holds it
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
    // `backgroundPicture`: the background in the encoder's format, in which frames are then
    // composed where they can be; none: every frame is composed in BGRA.
    ComposeStage(const RenderLoopLive::Request& request, const CanvasBackground& background, const AVFrame* backgroundPicture,
                 const CursorStyle& cursor, PictureReader& reader, PersonMaskState& masks, int workerCount);
    ~ComposeStage();

    // Frame `index`, composed (consumer thread; indexes in order).
    ComposedFrame take(std::int64_t index);

private:
    void work();
    void fail();

    const RenderLoopLive::Request& request;
    const CanvasBackground& background;
    const AVFrame* backgroundPicture;
    const CursorStyle& cursor;
    std::vector<PrivacyRegion> privacy;
    std::optional<CameraBackgroundEffect> cameraBackground;
    PictureReader& reader;
    PersonMaskState& masks;  // under assignMutex
    const std::int64_t frameCount;
    const std::int64_t window;  // frames composed ahead of the consumer at most (plus one per worker)
    std::mutex assignMutex;     // guards handing out nextToAssign, the order of reader.next() and the masks
    // Written under assignMutex; also read under resultsMutex, where workers wait for room
    // in the window, hence atomic.
    std::atomic<std::int64_t> nextToAssign = 0;
    std::mutex resultsMutex;    // guards done, nextToDeliver, stopping, failure
    std::condition_variable changed;
    std::map<std::int64_t, ComposedFrame> done;
    std::int64_t nextToDeliver = 0;
    bool stopping = false;
    std::exception_ptr failure;
    std::vector<std::jthread> workers;  // last member: joined first
};

}  // namespace brivel
