#pragma once
// The ONNX form of a segmentation model, converted once and kept. A conversion is stored
// in one file named by the SHA-256 of the .tflite it came from; the file begins with the
// network's sizes and one SHA-256 over them and the ONNX bytes. A changed model therefore converts
// anew, and a stored file that does not match its own checksum is converted again and
// replaced. A folder that cannot be written only costs the next process a conversion.

#include "RenderEngine/TfliteOnnxConverter.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace brivel {

struct ConvertedModelCache {
    enum class Source { stored, converted };
    struct Loaded {
        ConvertedNetwork network;
        Source source = Source::converted;
    };

    // The converted form of `tflite`, from `folder` when a sound copy is there, else
    // converted and stored there. Throws SegmentationModelError as
    // TfliteOnnxConverter::convert does.
    static Loaded load(std::span<const std::uint8_t> tflite, const std::filesystem::path& folder);

    // $XDG_CACHE_HOME/Brivel/models (~/.cache when XDG_CACHE_HOME is unset); empty when
    // neither is set, and then nothing is kept.
    static std::filesystem::path defaultFolder();
};

}  // namespace brivel
