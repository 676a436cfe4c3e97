#pragma once
// The muxer and one encoder of one chunk file, shared by the video and the
// audio writers: the container follows the file's extension; subclasses own
// the encoder and feed it.

#include "MediaChunkWriter.h"

#include "Foundation/FfmpegHandles.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace brivel {

// FFmpeg's text for an error code.
std::string ffmpegError(int code);

// Opens a configured encoder context; `globalHeader`: the codec's headers once,
// out of band, as MP4 wants them. H.264 at the given speed step
// (VideoChunkFormat::speedStep). Throws MediaChunkWriterError.
void openCodec(AVCodecContext* context, const AVCodec* codec, bool globalHeader, int speedStep = 0);

class FFmpegChunkWriter : public MediaChunkWriter {
public:
    ~FFmpegChunkWriter() override;

    bool isReadyForMoreMediaData() const override { return !failed && !ended; }
    std::optional<std::string> error() const override { return lastError; }
    // FFmpeg's error code of the last error (0: none, or one FFmpeg did not give).
    int errorCode() const { return lastErrorCode; }
    bool finish() override;
    void cancel() override;

protected:
    // Opens the container file; the encoder is added by the subclass.
    void openContainer(const std::filesystem::path& file);

    // Whether the container wants the codec's headers once, out of band (MP4 does).
    bool wantsGlobalHeader() const { return format->oformat->flags & AVFMT_GLOBALHEADER; }

    // Opens a configured encoder context for this container.
    void openEncoder(AVCodecContext* context, const AVCodec* codec) { openCodec(context, codec, wantsGlobalHeader()); }

    // Adds the stream of an open encoder; its packets are timed in its time base.
    void addStream(const AVCodecContext& from);

    // `options`: the muxer's (none: its defaults).
    void writeHeader(AVDictionary** options = nullptr);
    // Closes the fragment under way of a fragmented container and hands it to the disk.
    bool endFragment();

    // Sends one frame (or the end, for null) and writes every packet that comes out.
    bool encode(AVFrame* frame);

    // Writes one packet, timed in the encoder's time base from the file's start,
    // lasting `duration` when it says nothing itself.
    bool writePacket(AVPacket& packet, std::int64_t duration);

    virtual void flushEncoder() { encode(nullptr); }

    // Sees every packet before it is written (packetsWritten counts it already).
    virtual bool preparePacket(AVPacket&) { return true; }

    bool setError(std::string message, int code = 0);

    AVCodecContext* encoder = nullptr;  // the file's own encoder, owned by the subclass, if it has one
    std::int64_t packetsWritten = 0;
    bool failed = false;

private:
    void close();

    std::filesystem::path path;
    FormatOutputPtr format;
    AVStream* stream = nullptr;
    AVRational encoderTimeBase{1, 1};
    PacketPtr packet;
    bool headerWritten = false;
    bool ended = false;
    std::optional<std::string> lastError;
    int lastErrorCode = 0;
};

}  // namespace brivel
