#include "FFmpegChunkWriter.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

namespace brivel {

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

FFmpegChunkWriter::~FFmpegChunkWriter() { close(); }

bool FFmpegChunkWriter::finish() {
    if (ended) return !failed;
    ended = true;
    if (!failed) flushEncoder();
    if (!failed) {
        const int rc = av_write_trailer(format.get());
        if (rc < 0) setError("cannot write the file's index: " + ffmpegError(rc), rc);
    }
    close();
    return !failed;
}

void FFmpegChunkWriter::cancel() {
    ended = true;
    close();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void FFmpegChunkWriter::openContainer(const std::filesystem::path& file) {
    path = file;
    AVFormatContext* made = nullptr;
    int rc = avformat_alloc_output_context2(&made, nullptr, nullptr, file.c_str());
    format.reset(made);
    if (rc < 0 || !format) {
        throw MediaChunkWriterError(MediaChunkWriterError::Stage::creation,
                                    "cannot create a media file for " + file.filename().string() + ": " +
                                        ffmpegError(rc));
    }
    rc = avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        throw MediaChunkWriterError(MediaChunkWriterError::Stage::creation,
                                    "cannot open " + file.string() + ": " + ffmpegError(rc), rc);
    }
    packet.reset(av_packet_alloc());
}

void openCodec(AVCodecContext* context, const AVCodec* codec, bool globalHeader, int speedStep) {
    if (globalHeader) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (codec->id == AV_CODEC_ID_H264) {
        // "veryfast" with zero latency: the preset that keeps up with 1080p30, and
        // 1080p60 on eight cores, beside the capture on this machine class: the
        // screen track's frame queue never filled in bench/screen_bench at either
        // rate, so no frame was dropped for want of time. Zero latency means no
        // lookahead and no B-frames (no frame reordering: every frame leaves the
        // encoder as its packet, so a chunk can end on any frame while the
        // track's encoder goes on into the next chunk) and frames cut into slices across x264's own
        // threads, as many as the format asks for or as it chooses for the cores.
        // The faster presets of the speed steps keep the same zero latency.
        static constexpr const char* presets[] = {"veryfast", "superfast", "ultrafast"};
        static_assert(std::size(presets) == VideoChunkFormat::maxSpeedStep + 1);
        av_dict_set(&options, "preset", presets[std::clamp(speedStep, 0, VideoChunkFormat::maxSpeedStep)], 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
        av_dict_set(&options, "profile", "high", 0);
        av_dict_set(&options, "forced-idr", "1", 0);  // a key frame asked for is an IDR frame
        av_dict_set(&options, "x264-params", "log=-1", 0);
    }
    const int rc = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (rc < 0) {
        throw MediaChunkWriterError(MediaChunkWriterError::Stage::input,
                                    std::string("cannot open the ") + codec->name + " encoder: " + ffmpegError(rc));
    }
}

void FFmpegChunkWriter::addStream(const AVCodecContext& from) {
    stream = avformat_new_stream(format.get(), nullptr);
    if (!stream) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, "cannot add a stream");
    const int rc = avcodec_parameters_from_context(stream->codecpar, &from);
    if (rc < 0) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, ffmpegError(rc));
    stream->time_base = from.time_base;
    encoderTimeBase = from.time_base;
}

void FFmpegChunkWriter::writeHeader(AVDictionary** options) {
    const int rc = avformat_write_header(format.get(), options);
    if (rc < 0) throw MediaChunkWriterError(MediaChunkWriterError::Stage::startWriting, ffmpegError(rc), rc);
    headerWritten = true;
}

bool FFmpegChunkWriter::endFragment() {
    if (failed) return false;
    const int rc = av_write_frame(format.get(), nullptr);
    if (rc < 0) return setError("cannot write to the file: " + ffmpegError(rc), rc);
    avio_flush(format->pb);
    return true;
}

bool FFmpegChunkWriter::encode(AVFrame* frame) {
    int rc = avcodec_send_frame(encoder, frame);
    if (rc < 0 && rc != AVERROR_EOF) return setError("encoder refused a frame: " + ffmpegError(rc), rc);
    while (true) {
        rc = avcodec_receive_packet(encoder, packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return setError("encoding failed: " + ffmpegError(rc), rc);
        if (!writePacket(*packet, 0)) return false;
    }
}

bool FFmpegChunkWriter::writePacket(AVPacket& written, std::int64_t duration) {
    if (failed) return false;
    ++packetsWritten;
    if (!preparePacket(written)) return false;
    if (written.duration == 0) written.duration = duration;
    written.stream_index = stream->index;
    av_packet_rescale_ts(&written, encoderTimeBase, stream->time_base);
    const int rc = av_interleaved_write_frame(format.get(), &written);
    if (rc < 0) return setError("cannot write to the file: " + ffmpegError(rc), rc);
    return true;
}

bool FFmpegChunkWriter::setError(std::string message, int code) {
    failed = true;
    lastError = std::move(message);
    lastErrorCode = code;
    return false;
}

void FFmpegChunkWriter::close() { format.reset(); }

}  // namespace brivel
