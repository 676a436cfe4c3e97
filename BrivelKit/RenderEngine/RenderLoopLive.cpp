/*
 * Exports a render plan to a video file. It clears any old output and opens the encoder, then
 * builds the background, cursor style and person segmentation. It starts the threaded
 * PictureReader and ComposeStage, and feeds composed frames to the writer in plan order. Each
 * frame may get an overlay layer, and the read, mask, compose and append times are summed for the
 * optional profile line. Any exception in the loop cancels the writer, deletes the partial output
 * and is rethrown; finish() runs only after the loop completes.
 */
#include "RenderEngine/RenderLoopLive.h"

#include "EditModel/CursorArrow.h"
#include "Foundation/NumberFormat.h"
#include "Foundation/FileLog.h"
#include "Foundation/Processors.h"
#include "RenderEngine/ComposeStage.h"
#include "RenderEngine/EncoderPicture.h"
#include "RenderEngine/PersonMaskState.h"
#include "RenderEngine/PictureReader.h"
#include "RenderEngine/RenderError.h"
#include "RenderEngine/SegmentFrameCursor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace brivel {

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Makes whole numbers read as decimals: "2" becomes "2.0". A text holding '.', 'e' or 'n' is left
// as is.
std::string seconds(double value) {
    std::string text = NumberFormat::shortest(value);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string RenderLoopLive::profileLine(std::int64_t frames, double read, double mask, double compose, double append) {
    return "BRIVEL_EXPORT_PROFILE frames=" + std::to_string(frames) + " read=" + seconds(read) + " mask=" + seconds(mask) +
           " compose=" + seconds(compose) + " append=" + seconds(append) + "\n";
}

bool RenderLoopLive::reportsProgress(std::int64_t index, std::int64_t frames) {
    // With 100 frames the step is 3, so indices 0, 3, …, 99 report. Fewer than 33 frames report
    // every frame, and the last frame always reports.
    const std::int64_t step = frames < 33 ? 1 : frames / 33;
    return index % step == 0 || index == frames - 1;
}

void RenderLoopLive::render(const Request& request, const Progress& progress, const IsCancelled& isCancelled,
                            const Options& options) {
    const RenderPlan& plan = request.plan;
    std::error_code ignored;
    // A file left at the output path is removed first; a failure to remove it is ignored.
    std::filesystem::remove(request.output, ignored);

    VideoEncoderSettings settings = VideoEncoderSettings::forPlan(plan);
    settings.preset = options.preset;
    VideoWriter writer(VideoEncoderLive::open(request.output, settings), options.writer);

    const char* profileSetting = std::getenv("BRIVEL_EXPORT_PROFILE");
    // Profiling is on only when the variable is exactly "1".
    const bool profiling = profileSetting && std::string(profileSetting) == "1";
    double readTime = 0, maskTime = 0, composeTime = 0, appendTime = 0;
    const auto frameCount = static_cast<std::int64_t>(plan.frames.size());

    try {
        // Built inside the try, so a failure here also removes the output.
        const CanvasBackground background = BackgroundImageLive::makeCanvas(request.background, plan.width, plan.height);
        // Frames are composed in the encoder's own format, with the background converted
        // once, so no frame is converted again on its way to the encoder. (A blurred
        // background, made from each frame's screen picture, is composed in BGRA.)
        const VideoFramePtr backgroundPicture =
            background.screenBlur ? nullptr : EncoderPicture::fromImage(background.picture);
        // By default a quarter of the usable processors, clamped to 1–4: 8 processors give 2
        // decoder threads.
        const int decoderThreads =
            options.decoderThreads > 0 ? options.decoderThreads : std::clamp(usableProcessors() / 4, 1, 4);
        std::optional<SegmentFrameCursor> camera;
        if (request.camera) camera.emplace(request.camera->video, plan.cameraRanges, "camera", decoderThreads);
        PictureReader reader(plan, SegmentFrameCursor(request.screen.video, plan.screenRanges, "screen", decoderThreads),
                             std::move(camera), options.readAhead);

        const std::optional<CursorLayer>& cursorLayer = request.state.cursorLayer;
        CursorStyle cursor;
        cursor.size = cursorLayer ? cursorLayer->size : 1;
        cursor.ripples = !cursorLayer || cursorLayer->clickHighlight;
        // An arrow is made only when the cursor layer is absent or enabled and the timeline has
        // events. Its height scales with the plan: a 2160-line plan at size 1 gives twice
        // CursorArrow::baseHeight.
        if ((!cursorLayer || cursorLayer->enabled) && !request.cursorTimeline.events().empty())
            cursor.arrow = CursorOverlayRenderer::makeArrowAsset(plan.height / 1080.0 * cursor.size * CursorArrow::baseHeight);

        std::unique_ptr<PersonSegmentation> segmentation;
        if (request.camera && request.state.cameraLayer && request.state.cameraLayer->background &&
            request.personSegmentation) {
            // The factory may return null; the export then goes on without the background effect.
            segmentation = request.personSegmentation();
            if (!segmentation)
                FileLog::log("RenderLoopLive.render: no person segmentation; the camera background effect is left out");
        }
        PersonMaskState masks(std::move(segmentation));

        // By default half the usable processors, clamped to 1–4.
        const int workers = options.composeThreads > 0
                                ? options.composeThreads
                                : std::clamp(usableProcessors() / 2, 1, 4);
        ComposeStage compose(request, background, backgroundPicture.get(), cursor, reader, masks, workers);
        for (std::int64_t i = 0; i < frameCount; ++i) {
            const FrameSpec& spec = plan.frames[static_cast<std::size_t>(i)];
            // Cancellation is checked before each frame; the thrown RenderCancelled reaches the
            // catch below.
            if (isCancelled && isCancelled()) throw RenderCancelled();

            ComposedFrame frame = compose.take(i);
            readTime += frame.readSeconds;
            maskTime += frame.maskSeconds;
            composeTime += frame.composeSeconds;
            if (frame.screenUnreadable) {
                FileLog::log("RenderLoopLive.render: no picture of the screen media could be read");
                // A screen track with media of which nothing could be read ends the export as
                // damaged media.
                throw RenderError::failed(FailureKind::mediaDamaged, "screen video could not be read");
            }
            if (request.overlay) {
                const SteadyClock::time_point start = SteadyClock::now();
                if (const std::optional<FrameLayer> layer = request.overlay(spec.sourceTime, frame.layout)) {
                    // A frame arrives either as an encoder-format picture or, when it was composed
                    // in BGRA, as an image; the overlay is drawn into whichever it has.
                    if (frame.picture) {
                        FrameCompositor::drawLayer(*frame.picture, *layer);
                    } else {
                        FrameCompositor::drawLayer(frame.image, *layer);
                    }
                }
                // Overlay drawing is counted as compose time.
                composeTime += secondsSince(start);
            }

            const SteadyClock::time_point start = SteadyClock::now();
            if (frame.picture) {
                writer.append(std::move(frame.picture), spec.outputTime, isCancelled);
            } else {
                writer.append(std::move(frame.image), spec.outputTime, isCancelled);
            }
            appendTime += secondsSince(start);

            // The fraction counts this frame as done, so the last frame reports 1.0.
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

    // Written before finish(), so the encoder's final flush is not part of the profile.
    if (profiling) {
        const std::string line = profileLine(frameCount, readTime, maskTime, composeTime, appendTime);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    // Outside the try, so an exception from finish() leaves the output file to the caller.
    writer.finish(isCancelled);
}

}  // namespace brivel
