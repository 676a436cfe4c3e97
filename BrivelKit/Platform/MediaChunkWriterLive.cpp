#include "MediaChunkWriter.h"

#include "AudioChunkWriter.h"
#include "VideoChunkWriter.h"
#include "VideoTrackEncoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace brivel {

MediaChunkWriterFactoryLive::MediaChunkWriterFactoryLive() = default;

MediaChunkWriterFactoryLive::~MediaChunkWriterFactoryLive() = default;

int MediaChunkWriterFactoryLive::encodersOpened() const {
    std::lock_guard guard(lock);
    return opened;
}

std::unique_ptr<MediaChunkWriter> MediaChunkWriterFactoryLive::create(const std::filesystem::path& file,
                                                                      const MediaChunkFormat& format) {
    if (const auto* audio = std::get_if<AudioChunkFormat>(&format)) {
        return std::make_unique<AudioChunkWriter>(file, *audio);
    }
    const VideoChunkFormat& video = std::get<VideoChunkFormat>(format);
    // Whether the file's container wants the codec's headers out of band (MP4 does).
    const AVOutputFormat* container = av_guess_format(nullptr, file.c_str(), nullptr);
    const bool globalHeader = container && (container->flags & AVFMT_GLOBALHEADER);
    std::shared_ptr<VideoTrackEncoder> encoder;
    {
        std::lock_guard guard(lock);
        encoder = running.lock();
        if (!encoder || !encoder->serves(video, globalHeader)) {
            encoder = std::make_shared<VideoTrackEncoder>(video, globalHeader);
            running = encoder;
            ++opened;
        }
    }
    return std::make_unique<VideoChunkWriter>(file, std::move(encoder));
}

}  // namespace brivel
