/*
 * Makes chunk writers that accept every sample and drop it without opening any file; finish()
 * returns false and error() gives a fixed message, so no chunk is ever kept.
 */
#include "DiscardingChunkWriter.h"

namespace brivel {
namespace {

class DiscardingChunkWriter final : public MediaChunkWriter {
public:
    // Always ready, so a source is never held back waiting on this writer.
    bool isReadyForMoreMediaData() const override { return true; }
    bool append(const MediaSample&) override { return true; }
    bool finish() override { return false; }  // nothing was written that could be kept
    void cancel() override {}
    std::optional<std::string> error() const override { return std::string("the chunk was not written"); }
};

}  // namespace

std::unique_ptr<MediaChunkWriter> DiscardingChunkWriterFactory::create(const std::filesystem::path&,
                                                                        const MediaChunkFormat&) {
    return std::make_unique<DiscardingChunkWriter>();
}

}  // namespace brivel
