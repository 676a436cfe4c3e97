/*
 * Writes one container file from frames encoded by an encoder that outlives it and serves the
 * track's other files. The constructor opens the file, adds the encoder's stream, writes the
 * header and attaches to the encoder. append() turns times into 90 kHz ticks and sends frames, and
 * the encoder calls writeEncoded() back with packets. flushEncoder() waits for this file's frames
 * to leave, while cancel and destruction abandon them.
 */
#include "VideoChunkWriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace brivel {

namespace {

constexpr int videoTicksPerSecond = 90000;

}  // namespace

VideoChunkWriter::VideoChunkWriter(const std::filesystem::path& file, std::shared_ptr<VideoTrackEncoder> encoder)
    : track(std::move(encoder)) {
    openContainer(file);
    addStream(track->context());
    writeHeader();
    const AVRational rate = track->context().framerate;
    // 30/1 gives 90000 × 1 / 30 = 3000 ticks; a zero rate keeps 3000.
    defaultDuration = rate.num > 0 ? av_rescale(videoTicksPerSecond, rate.den, rate.num) : defaultDuration;
    track->attach(*this);
}

VideoChunkWriter::~VideoChunkWriter() { track->abandon(*this); }

bool VideoChunkWriter::append(const MediaSample& sample) {
    if (failed) return false;
    if (!sample.video || !sample.presentationTime) return setError("not a timed video frame");
    // Nanoseconds to 90 kHz ticks: one second becomes 90000.
    const std::int64_t pts = av_rescale(sample.presentationTime->count(), videoTicksPerSecond, nanosecondsPerSecond.count());
    // Times closer than one tick (about 11 µs) round to equal and fail too.
    if (lastPts && pts <= *lastPts) return setError("video time did not advance");
    const std::int64_t duration =
        sample.duration && *sample.duration > Nanoseconds(0)
            ? std::max<std::int64_t>(1, av_rescale(sample.duration->count(), videoTicksPerSecond, nanosecondsPerSecond.count()))
            : defaultDuration;
    std::string error;
    // When writePacket already failed the writer, its error is kept.
    if (!track->encode(*this, *sample.video, pts, duration, error)) return failed ? false : setError(error);
    lastPts = pts;
    return !failed;
}

void VideoChunkWriter::cancel() {
    track->abandon(*this);
    FFmpegChunkWriter::cancel();
}

bool VideoChunkWriter::writeEncoded(AVPacket& packet, std::int64_t duration) { return writePacket(packet, duration); }

bool VideoChunkWriter::preparePacket(AVPacket& packet) {
    // The encoder described itself in its first file's first packet; every other
    // file's first packet begins with the same description.
    const std::vector<std::uint8_t>& description = track->description();
    // Only the first packet, once the description is known.
    if (packetsWritten != 1 || description.empty()) return true;
    if (packet.size >= int(description.size()) && std::memcmp(packet.data, description.data(), description.size()) == 0)
        return true;  // the encoder's first file
    const int extra = static_cast<int>(description.size());
    const int size = packet.size;
    if (av_grow_packet(&packet, extra) < 0) return setError("out of memory for a packet");
    // The payload moves up by the description's length, then the description fills the front.
    std::memmove(packet.data + extra, packet.data, std::size_t(size));
    std::memcpy(packet.data, description.data(), std::size_t(extra));
    return true;
}

void VideoChunkWriter::flushEncoder() {
    std::string error;
    if (!track->release(*this, error)) setError(error);
}

}  // namespace brivel
