#pragma once
// Chunk writers for a recording that only checks that its sources deliver: each
// takes every sample and lets it go. No encoder is opened and no file is made,
// so such a recording costs its sources' work and nothing more; its chunks
// never finish (there is no file to keep).

#include "MediaChunkWriter.h"

namespace brivel {

class DiscardingChunkWriterFactory final : public MediaChunkWriterFactory {
public:
    std::unique_ptr<MediaChunkWriter> create(const std::filesystem::path& file, const MediaChunkFormat& format) override;
};

}  // namespace brivel
