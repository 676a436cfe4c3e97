#pragma once
// Turns one recorded project into one finished MPEG-4 file (H.264 video, AAC audio).
//
// The exporter builds every track's composition from the package (replaced media
// and freezes laid in), then, inside a private working folder
// "brivel-export-<UUID>" in the temporary directory, writes "video.mp4" either by
// copying the screen's packets unchanged (when the edit changes no pixel) or by
// the render loop, mixes "audio.m4a", and joins both (audio trimmed to the video's
// length, index at the front). The output is written beside its destination under
// a temporary name and renamed over it only when complete, so a failed or cancelled
// export leaves an earlier file untouched; the working folder is always removed.
//
// Progress runs 0 ... 0.7 for the video, to 0.85 for the audio and to 1.0 for
// the join (ExportProgress). Exports share nothing: any number may run at once.

#include "EditModel/CursorTimeline.h"
#include "EditModel/EditState.h"
#include "Foundation/IdGenerator.h"
#include "EditModel/ProjectManifest.h"
#include "RenderEngine/RenderLoopLive.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace brivel {

struct ExportRequest {
    std::filesystem::path projectURL;  // the package folder; every relative name resolves inside it
    EditState state;
    ProjectManifest manifest;
    std::filesystem::path outputURL;   // created or replaced
};

// The seam the editor's export view model holds.
class Exporting {
public:
    using Progress = std::function<void(double)>;
    using IsCancelled = std::function<bool()>;
    virtual ~Exporting() = default;
    // Returns when the output file is complete. Throws RenderError, RenderCancelled or
    // std::filesystem::filesystem_error. `isCancelled` may be asked from two threads at
    // once (the sound is mixed while the pictures are rendered).
    virtual void exportVideo(const ExportRequest& request, const Progress& progress, const IsCancelled& isCancelled) = 0;
};

class Exporter final : public Exporting {
public:
    struct Options {
        RenderLoopLive::Options render;
        // Makes the person segmenter of a render whose camera layer has a background
        // effect. Unset: the selfie model at its default path, fast, frames reduced to
        // 256 pixels at most. None made (no model): the camera shows as recorded.
        std::function<std::unique_ptr<PersonSegmentation>()> personSegmentation;
    };

    explicit Exporter(std::shared_ptr<IdGenerator> ids = std::make_shared<IdGeneratorLive>(), Options options = {});

    void exportVideo(const ExportRequest& request, const Progress& progress, const IsCancelled& isCancelled) override;

    // Whether the screen video may be copied without re-encoding: no privacy region,
    // freeze or screen media edit, not camera-only, no camera, a lead-in under 1 ms,
    // no zoom, padding or corner radius, no captions, one segment from 0 to the
    // recording's end (within 1 ms) at speed 1, and no cursor drawn.
    static bool canPassThroughVideo(const EditState& state, const ProjectManifest& manifest, bool hasCamera,
                                    const CursorTimeline& cursorTimeline, double screenLeadIn);

private:
    std::shared_ptr<IdGenerator> ids;
    Options options;
};

}  // namespace brivel
