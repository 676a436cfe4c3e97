#include "MediaChunkWriter.h"

#include "AudioChunkWriter.h"
#include "VideoChunkWriter.h"
#include "VideoEncoderShelf.h"

namespace brivel {

MediaChunkWriterFactoryLive::MediaChunkWriterFactoryLive() : shelf(std::make_shared<VideoEncoderShelf>()) {}

MediaChunkWriterFactoryLive::~MediaChunkWriterFactoryLive() = default;

std::unique_ptr<MediaChunkWriter> MediaChunkWriterFactoryLive::create(const std::filesystem::path& file,
                                                                      const MediaChunkFormat& format) {
    if (const auto* audio = std::get_if<AudioChunkFormat>(&format)) {
        return std::make_unique<AudioChunkWriter>(file, *audio);
    }
    return std::make_unique<VideoChunkWriter>(file, std::get<VideoChunkFormat>(format), shelf);
}

}  // namespace brivel
