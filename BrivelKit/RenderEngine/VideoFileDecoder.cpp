#include "RenderEngine/VideoFileDecoder.h"

#include "RenderEngine/DecodedPictureMemory.h"

#include "Foundation/Processors.h"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// Whether the header alone names the one picture stream and its size (an MP4 chunk's movie
// header does): then nothing is decoded to open it. Probing the streams decodes a picture of
// each, which on opening a chunk cost as much again as the picture asked for.
bool headerNamesThePicture(const AVFormatContext& input) {
    int pictures = 0;
    bool described = false;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& stream = *input.streams[i];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream.disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        ++pictures;
        described = stream.codecpar->codec_id != AV_CODEC_ID_NONE && stream.codecpar->width > 0 &&
                    stream.codecpar->height > 0 && avcodec_find_decoder(stream.codecpar->codec_id);
    }
    return pictures == 1 && described;
}

}  // namespace

std::unique_ptr<VideoFileDecoder> VideoFileDecoder::open(const std::filesystem::path& file, int threads) {
    std::unique_ptr<VideoFileDecoder> decoder(new VideoFileDecoder());
    decoder->path = file;
    decoder->input = PackageMedia::open(file, PackageMedia::Containers::movies);
    if (!decoder->input) return nullptr;
    if (!headerNamesThePicture(*decoder->input) && avformat_find_stream_info(decoder->input.get(), nullptr) < 0)
        return nullptr;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(decoder->input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) return nullptr;
    AVStream* stream = decoder->input->streams[index];
    decoder->codec.reset(avcodec_alloc_context3(codec));
    if (!decoder->codec || avcodec_parameters_to_context(decoder->codec.get(), stream->codecpar) < 0) return nullptr;
    // Frame threads decode pictures side by side, which speeds a long forward read such
    // as an export's. Each thread holds one picture back, so after a seek the first
    // picture waits until every thread has had its packet; on a busy machine that wait
    // can be long, which is why a reader that seeks often asks for one thread.
    decoder->codec->thread_count =
        threads > 0 ? threads : std::min(8, usableProcessors());
    decoder->codec->thread_type = threads == 1 ? 0 : FF_THREAD_FRAME | FF_THREAD_SLICE;
    decoder->codec->pkt_timebase = stream->time_base;
    DecodedPictureMemory::use(*decoder->codec);
    if (avcodec_open2(decoder->codec.get(), codec, nullptr) < 0) return nullptr;
    for (unsigned i = 0; i < decoder->input->nb_streams; ++i)
        if (static_cast<int>(i) != index) decoder->input->streams[i]->discard = AVDISCARD_ALL;
    decoder->packet.reset(av_packet_alloc());
    if (!decoder->packet) return nullptr;
    decoder->streamIndex = index;
    decoder->timeBase = stream->time_base;
    if (const auto* matrix = reinterpret_cast<const int32_t*>(
            av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
        // The matrix turns the picture counter-clockwise by this angle.
        const double counterClockwise = av_display_rotation_get(matrix);
        if (std::isfinite(counterClockwise)) {
            const int quarter = static_cast<int>(std::lround(-counterClockwise / 90.0));
            decoder->rotation = ((quarter % 4) + 4) % 4 * 90;
        }
    }
    return decoder;
}

VideoFileDecoder::~VideoFileDecoder() = default;

bool VideoFileDecoder::seek(double fileTime) {
    const auto target = static_cast<std::int64_t>(std::floor(std::max(fileTime, 0.0) / av_q2d(timeBase)));
    if (av_seek_frame(input.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
        if (av_seek_frame(input.get(), streamIndex, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) return false;
    }
    avcodec_flush_buffers(codec.get());
    draining = false;
    ended = false;
    return true;
}

bool VideoFileDecoder::receive(DecodedPicture& picture) {
    FramePtr frame(av_frame_alloc());
    if (!frame) return false;
    if (avcodec_receive_frame(codec.get(), frame.get()) < 0) return false;
    std::int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = frame->pts;
    picture.time = pts == AV_NOPTS_VALUE ? 0 : static_cast<double>(pts) * av_q2d(timeBase);
    picture.frame = PicturePtr(frame.release(), [](const AVFrame* f) {
        AVFrame* owned = const_cast<AVFrame*>(f);
        av_frame_free(&owned);
    });
    return true;
}

std::optional<DecodedPicture> VideoFileDecoder::next() {
    DecodedPicture picture;
    while (!ended) {
        if (receive(picture)) return picture;
        if (draining) {
            ended = true;
            break;
        }
        const int read = av_read_frame(input.get(), packet.get());
        if (read < 0) {
            avcodec_send_packet(codec.get(), nullptr);
            draining = true;
            continue;
        }
        if (packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(codec.get(), packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                av_packet_unref(packet.get());
                ended = true;
                break;
            }
        }
        av_packet_unref(packet.get());
    }
    return std::nullopt;
}

}  // namespace brivel
