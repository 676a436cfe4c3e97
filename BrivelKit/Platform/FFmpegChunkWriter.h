#pragma once
// The muxer and one encoder of one chunk file, shared by the video and the
// audio writers: the container follows the file's extension; subclasses own
// the encoder and feed it.

#include "MediaChunkWriter.h"

#include "Foundation/FfmpegHandles.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace brivel {

class FFmpegChunkWriter : public MediaChunkWriter {
public:
    ~FFmpegChunkWriter() override;

    bool isReadyForMoreMediaData() const override { return !failed && !ended; }
    std::optional<std::string> error() const override { return lastError; }
    bool finish() override;
    void cancel() override;

protected:
    // Opens the container file; the encoder is added by the subclass.
    void openContainer(const std::filesystem::path& file);

    // Whether the container wants the codec's headers once, out of band (MP4 does).
    bool wantsGlobalHeader() const { return format->oformat->flags & AVFMT_GLOBALHEADER; }

    // Opens a configured encoder context for this container; H.264 at the given
    // speed step (VideoChunkFormat::speedStep).
    void openEncoder(AVCodecContext* context, const AVCodec* codec, int speedStep = 0);

    // Adds the stream of the open encoder `encoder`.
    void addStream();

    void writeHeader();

    // Sends one frame (or the end, for null) and writes every packet that comes out.
    bool encode(AVFrame* frame);

    virtual void flushEncoder() { encode(nullptr); }

    // Sees every packet before it is written (packetsWritten counts it already).
    virtual bool preparePacket(AVPacket&) { return true; }

    bool setError(std::string message);

    AVCodecContext* encoder = nullptr;          // owned by the subclass
    std::int64_t encoderTimeOffset = 0;         // encoder ticks minus file ticks
    std::deque<std::int64_t> pendingDurations;  // durations of frames sent, in encoder ticks
    std::int64_t packetsWritten = 0;
    bool failed = false;

private:
    void close();

    std::filesystem::path path;
    FormatOutputPtr format;
    AVStream* stream = nullptr;
    PacketPtr packet;
    bool headerWritten = false;
    bool ended = false;
    std::optional<std::string> lastError;
};

}  // namespace brivel
