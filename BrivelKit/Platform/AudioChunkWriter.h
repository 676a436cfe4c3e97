#pragma once
// AAC in an M4A file (or the container of the file's extension), FFmpeg's native
// encoder: the one writer of AAC files. A recorder's chunk is kept on the capture
// clock (append); a file made of samples that follow each other (the export's mix,
// a voice-over) takes them in any amounts (appendSamples), interleaved, of as many
// channels as they come with: a file of one channel gets their average of the first
// two, one of more channels repeats the last for those the samples lack.
//
// Laid out in fragments, the file is readable up to the last fragment cut
// (cutFragment) even when it is never finished; whole, only once finished.

#include "FFmpegChunkWriter.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace brivel {

class AudioChunkWriter final : public FFmpegChunkWriter {
public:
    enum class Layout {
        whole,      // one index at the end, written by finish()
        fragments,  // self-contained fragments, cut by cutFragment()
    };

    // Throws MediaChunkWriterError.
    AudioChunkWriter(const std::filesystem::path& file, const AudioChunkFormat& settings,
                     Layout layout = Layout::whole);

    bool append(const MediaSample& sample) override;
    // `frames` interleaved frames of `sourceChannels` channels, after those appended before.
    // False when refused; error() then says why.
    bool appendSamples(const float* samples, int sourceChannels, std::int64_t frames);
    // Fragments: writes what is encoded so far as a fragment of its own and hands it to the disk.
    bool cutFragment() { return endFragment(); }
    // Frames placed in the file so far (silence included).
    std::int64_t framesAppended() const { return queuedTotal; }

private:
    // Appends `count` frames from frame `from` of interleaved `samples` of `sourceChannels`
    // channels (silence without samples).
    void push(const float* samples, int sourceChannels, std::int64_t from, std::int64_t count);
    bool encodeWholeFrames();
    // Encodes `count` queued samples from `from` on; they stay queued.
    bool encodePending(std::size_t from, int count);
    void flushEncoder() override;

    CodecContextPtr ownedEncoder;
    int channels = 1;
    int frameSize = 1024;
    std::int64_t tolerance = 960;
    std::vector<std::vector<float>> pending;  // planar samples not yet encoded
    std::int64_t queuedTotal = 0;             // frames placed in the file so far, silence included
    std::int64_t encodedTotal = 0;
};

}  // namespace brivel
