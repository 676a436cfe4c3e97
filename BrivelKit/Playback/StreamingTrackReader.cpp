#include "StreamingTrackReader.h"

#include "Foundation/FileLog.h"
#include "RenderEngine/FfmpegSupport.h"
#include "RenderEngine/TrackSoundPlacement.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <deque>

namespace brivel {

namespace {

constexpr int rate = StreamingTrackReader::sampleRate;
constexpr int channelCount = StreamingTrackReader::channels;
constexpr std::size_t keptFiles = 3;
// A read this far behind what is decoded, or ahead of it, seeks instead of reading on.
constexpr std::int64_t keptBehind = rate;       // 1 s of samples kept behind the last read
constexpr std::int64_t readOnLimit = 2 * rate;  // up to 2 s ahead is decoded through

}  // namespace

// One file's first audio stream, decoded on demand. Sample j is at file time start + j / rate,
// where start is the time of the file's first decoded sample.
class StreamingTrackReader::File {
public:
    explicit File(std::filesystem::path file) : path(std::move(file)) { open(); }

    const std::filesystem::path& file() const { return path; }
    double start() const { return firstTime; }
    bool readable() const { return decoder != nullptr; }

    // Copies samples [first, first + count) into `out` (stereo frames); what the file does not
    // have stays as it is. Returns whether a seek was needed.
    bool copy(std::int64_t first, std::int64_t count, float* out) {
        bool sought = false;
        if (!readable() || count <= 0) return false;
        const std::int64_t bufferEnd = bufferStart + static_cast<std::int64_t>(buffer.size() / channelCount);
        if (first < bufferStart || first > bufferEnd + readOnLimit) {
            seekTo(first);
            sought = true;
        }
        // After a seek the samples are placed once the first of them arrives.
        while (!ended && (!anchored || bufferStart + static_cast<std::int64_t>(buffer.size() / channelCount) < first + count))
            decodeMore();
        const std::int64_t from = std::max(first, bufferStart);
        const std::int64_t to = std::min(first + count, bufferStart + static_cast<std::int64_t>(buffer.size() / channelCount));
        for (std::int64_t j = from; j < to; ++j)
            for (int c = 0; c < channelCount; ++c)
                out[(j - first) * channelCount + c] = buffer[static_cast<std::size_t>((j - bufferStart) * channelCount + c)];
        // Keep a little behind the read, for the next block's slight overlap.
        const std::int64_t drop = std::clamp<std::int64_t>(first - keptBehind - bufferStart, 0,
                                                           static_cast<std::int64_t>(buffer.size() / channelCount));
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(drop * channelCount));
        bufferStart += drop;
        return sought;
    }

private:
    void open() {
        input = Ffmpeg::openSoundInput(path);
        if (!input) return;
        streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (streamIndex < 0) return;
        AVStream* stream = input->streams[streamIndex];
        for (unsigned i = 0; i < input->nb_streams; ++i)
            if (static_cast<int>(i) != streamIndex) input->streams[i]->discard = AVDISCARD_ALL;
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) return;
        CodecContextPtr context(avcodec_alloc_context3(codec));
        if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return;
        context->pkt_timebase = stream->time_base;
        if (avcodec_open2(context.get(), codec, nullptr) < 0) return;
        decoder = std::move(context);
        timeBase = stream->time_base;
        packet.reset(av_packet_alloc());
        frame.reset(av_frame_alloc());
        anchored = false;
        // The first samples fix the file's start time, as reading it whole does.
        while (!ended && !anchored) decodeMore();
    }

    void seekTo(std::int64_t sample) {
        // Half a second early: the decoder needs what came just before to be exact.
        const double time = firstTime + static_cast<double>(sample) / rate - 0.5;
        const auto target = static_cast<std::int64_t>(std::floor(std::max(time, 0.0) / av_q2d(timeBase)));
        if (av_seek_frame(input.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(input.get(), streamIndex, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
            ended = true;
            return;
        }
        avcodec_flush_buffers(decoder.get());
        resampler.reset();
        buffer.clear();
        ended = false;
        draining = false;
        anchored = false;  // the next samples are placed by their time
    }

    // Decodes at least one more frame's samples, or ends.
    void decodeMore() {
        while (true) {
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == 0) {
                take(frame.get());
                av_frame_unref(frame.get());
                return;
            }
            if (draining) {
                if (resampler) take(nullptr);
                ended = true;
                return;
            }
            if (av_read_frame(input.get(), packet.get()) < 0) {
                avcodec_send_packet(decoder.get(), nullptr);
                draining = true;
                continue;
            }
            // A damaged packet is skipped; the rest of the file still plays.
            if (packet->stream_index == streamIndex) avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
        }
    }

    void take(const AVFrame* decoded) {
        if (decoded && !anchored) {
            std::int64_t pts = decoded->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) pts = decoded->pts;
            const double time = pts == AV_NOPTS_VALUE ? 0 : static_cast<double>(pts) * av_q2d(timeBase);
            if (!hasStart) {
                firstTime = time;
                hasStart = true;
            }
            bufferStart = std::llround((time - firstTime) * rate);
            anchored = true;
        }
        if (!resampler) {
            if (!decoded) return;
            SwrContext* raw = nullptr;
            AVChannelLayout stereo;
            av_channel_layout_default(&stereo, channelCount);
            AVChannelLayout from = decoded->ch_layout;
            // A mono microphone sounds on both sides at its own level (not 3 dB down).
            static const double monoToStereo[] = {1.0, 1.0};
            if (swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, rate, &from,
                                    static_cast<AVSampleFormat>(decoded->format), decoded->sample_rate, 0, nullptr) < 0 ||
                (from.nb_channels == 1 && swr_set_matrix(raw, monoToStereo, 1) < 0) || swr_init(raw) < 0) {
                swr_free(&raw);
                ended = true;
                return;
            }
            resampler.reset(raw);
        }
        const int inFrames = decoded ? decoded->nb_samples : 0;
        const int capacity = swr_get_out_samples(resampler.get(), inFrames) + 32;
        const std::size_t offset = buffer.size();
        buffer.resize(offset + static_cast<std::size_t>(capacity) * channelCount);
        auto* out = reinterpret_cast<uint8_t*>(buffer.data() + offset);
        const int produced = swr_convert(resampler.get(), &out, capacity,
                                         decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr, inFrames);
        buffer.resize(offset + static_cast<std::size_t>(std::max(produced, 0)) * channelCount);
    }

    std::filesystem::path path;
    FormatInputPtr input;
    CodecContextPtr decoder;
    PacketPtr packet;
    FramePtr frame;
    SwrContextPtr resampler;
    AVRational timeBase{1, 1};
    int streamIndex = -1;
    double firstTime = 0;
    bool hasStart = false;
    bool anchored = false;
    bool ended = false;
    bool draining = false;
    std::int64_t bufferStart = 0;  // sample index of buffer's first frame
    std::vector<float> buffer;     // interleaved stereo
};

StreamingTrackReader::StreamingTrackReader() = default;
StreamingTrackReader::~StreamingTrackReader() = default;

StreamingTrackReader::File& StreamingTrackReader::fileFor(const std::filesystem::path& path) {
    for (auto it = files.begin(); it != files.end(); ++it) {
        if ((*it)->file() == path) {
            files.splice(files.begin(), files, it);
            return *files.front();
        }
    }
    files.push_front(std::make_unique<File>(path));
    if (!files.front()->readable())
        FileLog::log("StreamingTrackReader.read: no audio could be read from " + path.filename().string());
    if (files.size() > keptFiles) files.pop_back();
    return *files.front();
}

std::vector<float> StreamingTrackReader::read(const CompositionTrack& track, double fileStart, double duration) {
    return placeTrackSound(track, fileStart, duration, rate, channelCount, [&](const TrackSoundPiece& piece) {
        File& file = fileFor(piece.file);
        std::int64_t fileFirst = std::llround((piece.fileTime - file.start()) * rate);
        std::int64_t count = piece.frames;
        float* target = piece.out;
        if (fileFirst < 0) {  // before the file's first sample: silence
            const std::int64_t skip = std::min(count, -fileFirst);
            target += skip * channelCount;
            count -= skip;
            fileFirst = 0;
        }
        if (file.copy(fileFirst, count, target)) ++seekCount;
    });
}

}  // namespace brivel
