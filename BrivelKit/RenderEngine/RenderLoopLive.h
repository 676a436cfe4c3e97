#pragma once
// Turns a render plan into a silent H.264 video in an MPEG-4 file, one encoded
// frame per planned frame: for each frame the screen and camera pictures of its
// source time are read, laid out, composed with background, camera bubble and
// cursor, and handed to the video writer.
//
// Reading runs ahead on a thread of its own, frames are composed on a few
// threads side by side, and encoding runs behind on the writer's thread, so the
// stages overlap. `progress`, `isCancelled` and `overlay` are called on the
// caller's thread, in frame order.
//
// When the camera layer has a background effect, the person mask of the camera
// picture is made in frame order by one segmenter of the render: a new one at most
// every 0.15 s of output time while the source time runs on smoothly, at once after
// a jump of more than 0.5 s or a step back, and on the first frame that shows the
// bubble again after frames without it. Frames between reuse the last mask.
//
// Fails with RenderError or RenderCancelled. After a failure or cancellation
// inside the frame loop no output file is left behind. Pictures that cannot be
// read leave the last one held (logged), but a render whose plan has screen
// media and that gets no screen picture at all fails instead of exporting an
// empty canvas.

#include "EditModel/CursorTimeline.h"
#include "EditModel/EditState.h"
#include "RenderEngine/BackgroundSpec.h"
#include "RenderEngine/FrameCompositor.h"
#include "RenderEngine/MediaComposition.h"
#include "RenderEngine/PersonSegmentation.h"
#include "RenderEngine/RenderPlan.h"
#include "RenderEngine/VideoEncoder.h"
#include "RenderEngine/VideoWriter.h"

#include <QImage>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brivel {

struct RenderLoopLive {
    struct Request {
        RenderPlan plan;
        EditState state;
        BackgroundSpec background;
        MediaComposition screen;                 // freezes and replaced media already laid in
        std::optional<MediaComposition> camera;  // none: no camera layer is drawn
        CursorTimeline cursorTimeline;           // no events: no cursor is drawn
        std::filesystem::path output;

        // Makes the render's person segmenter, once, when the edit's camera layer has a
        // background effect. Unset, or none made (no model): the effect is left out and
        // the camera shows as recorded.
        std::function<std::unique_ptr<PersonSegmentation>()> personSegmentation;
        // What is drawn over each finished frame, last (captions); unset or none: nothing.
        std::function<std::optional<FrameLayer>(double sourceTime, const FrameLayout& layout)> overlay;
    };

    struct Options {
        std::string preset = "veryfast";  // libx264 preset of the output
        int readAhead = 8;                // frames read ahead of composition, per track
        // Decoding threads of each track's reader; 0: from the machine. Each track decodes on
        // threads of its own beside the composers and the encoder, which want the cores more.
        int decoderThreads = 0;
        int composeThreads = 0;           // threads composing frames side by side; 0: from the machine
        VideoWriter::Options writer;
    };

    using Progress = std::function<void(double)>;
    using IsCancelled = std::function<bool()>;

    static void render(const Request& request, const Progress& progress, const IsCancelled& isCancelled,
                       const Options& options);
    static void render(const Request& request, const Progress& progress, const IsCancelled& isCancelled) {
        render(request, progress, isCancelled, Options{});
    }

    // "BRIVEL_EXPORT_PROFILE frames=300 read=1.25 mask=0.0 compose=3.5 append=7.75\n"
    static std::string profileLine(std::int64_t frames, double read, double mask, double compose, double append);
    // The indexes after which progress is reported for a plan of `frames` frames.
    static bool reportsProgress(std::int64_t index, std::int64_t frames);
};

}  // namespace brivel
