#pragma once
// The person segmenter of the camera background effect: MediaPipe's selfie
// segmentation network (256 x 256 RGB in, person probability out), read from its
// .tflite file, converted to ONNX once (ConvertedModelCache keeps the result) and run on the CPU
// by the picture module (VisionModule.h).
//
// One instance per user, called by one thread at a time (it keeps a reduced-frame
// buffer and the network from call to call). Nothing here reports or logs: a frame
// that cannot be segmented gives no mask, a model that cannot be read gives no
// segmenter, and the caller then shows the plain camera picture.

#include "RenderEngine/PersonSegmentation.h"
#include "RenderEngine/VisionModule.h"

#include <QImage>
#include <QSize>

#include <filesystem>
#include <memory>
#include <optional>

namespace brivel {

class PersonSegmentationLive final : public PersonSegmentation {
public:
    // The three levels of the camera effect's users. The selfie network has a single
    // size, so the level is kept for the caller's sake and changes nothing in the run.
    enum class Quality { accurate, balanced, fast };

    // Reads `model` and its conversion (made and kept at the first load); null when the file is missing, unreadable, damaged
    // or not the network expected, or when the picture module cannot be opened (the effect
    // is then skipped; ModuleLoader<VisionModule>::failure() says why for the last). `maxDownscaledDimension`
    // is the longest side a frame is reduced to before segmentation; 0 or less never
    // reduces.
    static std::unique_ptr<PersonSegmentationLive> load(Quality quality, double maxDownscaledDimension,
                                                        const std::filesystem::path& model);

    // The segmenter the export and the editor's preview use: fast, frames reduced to 256 pixels
    // on their longer side, the default model; null as load() is.
    static std::unique_ptr<PersonSegmentation> loadForVideo();

    // BRIVEL_SEGMENTATION_MODEL when set; else $XDG_DATA_HOME/Brivel/models/
    // selfie_segmentation.tflite (~/.local/share when XDG_DATA_HOME is unset) when that
    // file exists; else the copy fetched by the build machine's setup.
    static std::filesystem::path defaultModelPath();

    // The size a frame of width x height is reduced to under `bound`, or none when it
    // is segmented at full size (bound not above 0, or not below the longest side).
    static std::optional<QSize> reducedSize(int width, int height, double bound);

    ~PersonSegmentationLive() override;
    PersonSegmentationLive(const PersonSegmentationLive&) = delete;
    PersonSegmentationLive& operator=(const PersonSegmentationLive&) = delete;

    std::optional<QImage> mask(const QImage& frame) override;

    Quality quality() const { return level; }
    double maxDownscaledDimension() const { return bound; }

    // The reduced-frame buffer: its size (empty before the first reduction) and how many
    // times it was made. It is kept while the reduced size stays the same.
    QSize pooledSize() const;
    int poolCreations() const { return bufferCreations; }

private:
    PersonSegmentationLive(Quality quality, double maxDownscaledDimension, const VisionModule& vision,
                           std::unique_ptr<SegmentationNetwork> network);
    QImage* reducedBuffer(int width, int height);

    Quality level;
    double bound;
    const VisionModule& vision;
    std::unique_ptr<SegmentationNetwork> network;
    QImage pooledBuffer;
    int bufferCreations = 0;
};

}  // namespace brivel
