/*
 * Builds edited compositions for one track role. For each edit, the edited range is cleared and
 * refilled from a file, from the recording itself or from silence. applying keeps the edits of the
 * role and starts from a copy of the input, or from a silent audio base. It clamps each range to
 * the composition, removes it from the target track and lays the replacement in through copyRange.
 * Silence comes from silenceFile, which writes through writeSilence under a temporary name and
 * renames it into place; probe checks a replacement file and gives its length.
 */
#include "RenderEngine/TrackMediaEditAsset.h"

#include "EditModel/ProjectLimits.h"
#include "Project/PackageFolder.h"

#include "RenderEngine/FfmpegSupport.h"
#include "RenderEngine/RenderError.h"
#include "RenderEngine/ScreenFreezeAsset.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brivel {

namespace {

// Frame counts come from this rate: 1.5 seconds is ceil(1.5 × 48000) = 72000 frames, stored as
// "silence-72000.caf".
constexpr int silenceRate = 48000;
// The longest silence file: longer silence repeats it, so what is written into the
// package never grows with the length a document claims.
constexpr double longestSilenceFile = 60;

// Writes `frames` zero samples as mono 16-bit little-endian PCM in a CAF file, in packets of at
// most 4096 frames; any libav failure throws writerFailed.
void writeSilence(const std::filesystem::path& file, std::int64_t frames) {
    const auto fail = [] { throw RenderError::writerFailed("could not write silence"); };
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "caf", file.c_str()) < 0 || !raw) fail();
    FormatOutputPtr output(raw);
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream) fail();
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    stream->codecpar->sample_rate = silenceRate;
    av_channel_layout_default(&stream->codecpar->ch_layout, 1);
    stream->codecpar->bits_per_coded_sample = 16;
    // With one 16-bit channel a frame is 2 bytes, so each packet below holds count × 2 bytes.
    stream->codecpar->block_align = 2;
    stream->time_base = AVRational{1, silenceRate};
    if (avio_open(&output->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) fail();
    if (avformat_write_header(output.get(), nullptr) < 0) fail();
    // One zeroed block of 4096 frames, reused for every packet.
    const std::vector<std::uint8_t> zeros(4096 * 2, 0);
    PacketPtr packet(av_packet_alloc());
    for (std::int64_t written = 0; written < frames;) {
        // The last packet is shorter: 10000 frames go out as 4096, 4096 and 1808.
        const std::int64_t count = std::min<std::int64_t>(4096, frames - written);
        if (av_new_packet(packet.get(), static_cast<int>(count * 2)) < 0) fail();
        std::copy_n(zeros.begin(), count * 2, packet->data);
        // Timestamps count the frames written so far, in the 1/48000 time base set above.
        packet->pts = packet->dts = written;
        packet->duration = count;
        packet->stream_index = stream->index;
        if (av_write_frame(output.get(), packet.get()) < 0) fail();
        av_packet_unref(packet.get());
        written += count;
    }
    if (av_write_trailer(output.get()) < 0) fail();
}

struct ProbedFile {
    bool hasTrack = false;
    double duration = 0;
};

// hasTrack stays false when the file cannot be opened or has no stream of `type`. Duration uses
// the stream's own duration first, then the container's, and stays 0 when neither is known.
ProbedFile probe(const std::filesystem::path& file, AVMediaType type) {
    ProbedFile result;
    FormatInputPtr input = type == AVMEDIA_TYPE_AUDIO ? Ffmpeg::openSoundInput(file) : Ffmpeg::openInput(file);
    if (!input) return result;
    const int index = av_find_best_stream(input.get(), type, -1, -1, nullptr, 0);
    if (index < 0) return result;
    result.hasTrack = true;
    const AVStream* stream = input->streams[index];
    if (stream->duration != AV_NOPTS_VALUE)
        result.duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    else if (input->duration != AV_NOPTS_VALUE)
        result.duration = static_cast<double>(input->duration) / AV_TIME_BASE;
    return result;
}

// Lays [from, from + length) of `source` into `target` at `at`, pieces kept as they play.
void copyRange(const CompositionTrack& source, double from, double length, CompositionTrack& target, double at) {
    // Each overlapping span is clipped to [from, to) and shifted by at − from: a span playing 2–6
    // with from 3 and length 2 gives a piece of 2 seconds at `at`. A stretched span takes its file
    // length from the file times of both ends; any other span uses its play length.
    const double to = from + length;
    for (const CompositionSpan& span : source.spans(from, to)) {
        const double pieceStart = std::max(from, span.at);
        const double pieceEnd = std::min(to, span.end());
        // Skips spans that only touch the range at an edge.
        if (!(pieceStart < pieceEnd)) continue;
        CompositionSpan piece = span;
        piece.at = at + (pieceStart - from);
        piece.duration = pieceEnd - pieceStart;
        piece.fileStart = span.fileTime(pieceStart);
        piece.fileDuration = span.isStretched() ? span.fileTime(pieceEnd) - piece.fileStart : piece.duration;
        target.insert(piece);
    }
}

}  // namespace

CompositionTrack TrackMediaEditAsset::silence(const std::filesystem::path& projectDirectory, double seconds,
                                              IdGenerator& ids) {
    CompositionTrack track;
    // No take is longer than the limit: nothing past it is ever played.
    const double length = std::min(seconds, ProjectLimits::maximumDurationSeconds);
    // A zero, negative or NaN length gives an empty track, but the folder and the zero-frame file
    // are still prepared.
    if (!(length > 0)) {
        silenceFile(projectDirectory, 0, ids);
        return track;
    }
    // 150 seconds gives spans at 0, 60 and 120 lasting 60, 60 and 30 seconds, each read from the
    // start of the same one-minute file.
    const double piece = std::min(length, longestSilenceFile);
    const std::filesystem::path file = silenceFile(projectDirectory, piece, ids);
    for (double at = 0; at < length; at += piece) {
        const double duration = std::min(piece, length - at);
        track.insert({file, at, duration, 0, duration});
    }
    return track;
}

std::filesystem::path TrackMediaEditAsset::silenceFile(const std::filesystem::path& projectDirectory, double seconds,
                                                       IdGenerator& ids) {
    // A length of zero or less means 0 frames.
    const std::int64_t frames =
        seconds > 0 ? static_cast<std::int64_t>(std::ceil(seconds * silenceRate)) : 0;
    // Written only into a folder inside the package, never through a link out of it.
    std::filesystem::path folder;
    try {
        folder = PackageFolder::prepare(projectDirectory, "derived");
    } catch (const std::filesystem::filesystem_error&) {
        throw RenderError::writerFailed("could not write silence: the package's derived folder is not a folder inside it");
    }
    const std::filesystem::path file = folder / ("silence-" + std::to_string(frames) + ".caf");
    std::error_code error;
    // A file of the same frame count is reused. An error from exists counts as missing, so the
    // file is written again.
    if (std::filesystem::exists(file, error)) return file;

    // The uuid keeps writers of the same length off each other's temporary file. Cleanup removes
    // the temporary on every exit; after a rename the path is gone and the error is ignored.
    const std::filesystem::path temporary = folder / ("silence-" + ids.makeUuid() + ".caf");
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } cleanup{temporary};
    writeSilence(temporary, frames);
    std::filesystem::rename(temporary, file, error);
    // A failed rename is accepted when the target exists, for example when another writer got its
    // copy in first.
    if (error && !std::filesystem::exists(file)) throw RenderError::writerFailed("could not write silence");
    return file;
}

std::optional<MediaComposition> TrackMediaEditAsset::applying(const std::vector<TrackMediaEdit>& edits,
                                                              MediaTrackRole role,
                                                              const std::optional<MediaComposition>& track,
                                                              const std::filesystem::path& projectDirectory,
                                                              double duration, double leadIn, IdGenerator& ids) {
    std::vector<TrackMediaEdit> kept;
    std::copy_if(edits.begin(), edits.end(), std::back_inserter(kept),
                 [&](const TrackMediaEdit& e) { return e.role == role; });
    // With no edit of the role the input comes back as it is, including an empty optional.
    if (kept.empty()) return track;

    const bool video = role == MediaTrackRole::screen;
    const AVMediaType mediaType = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    const double recordingEnd = leadIn + duration;
    MediaComposition result;
    // Video with no input starts from an empty composition; audio gets silence up to lead-in +
    // duration.
    if (track) {
        result = *track;
    } else if (!video) {
        result.audio = silence(projectDirectory, recordingEnd, ids);
    }
    CompositionTrack& target = video ? result.video : result.audio;

    for (const TrackMediaEdit& edit : kept) {
        double start = leadIn + edit.range.start;
        // A start before 0, or a NaN start, becomes 0, and the end is capped at the recording's
        // end. With lead-in 2, duration 10 and range 9–14, the range becomes 11–12.
        if (std::isnan(start) || start < 0) start = 0;
        const double end = std::min(leadIn + edit.range.end, recordingEnd);
        if (!(start < end)) continue;
        const double length = end - start;
        const double offset = edit.sourceStart.value_or(0);
        double from = offset;  // where the replacement is read from

        std::optional<CompositionTrack> replacement;
        double available = 0;
        if (edit.relativeFile) {
            const std::optional<std::filesystem::path> file = edit.file(projectDirectory);
            const ProbedFile probed = file ? probe(*file, mediaType) : ProbedFile{};
            // A file that exists but has no readable track is damaged; a path that cannot be
            // resolved, or a file that is not there, is missing.
            if (!probed.hasTrack) {
                std::error_code ignored;
                if (file && std::filesystem::exists(*file, ignored))
                    throw RenderError::failed(FailureKind::mediaDamaged, "Replacement media cannot be read");
                throw RenderError::failed(FailureKind::mediaMissing, "Replacement media is missing");
            }
            CompositionTrack whole;
            whole.insert({*file, 0, probed.duration, 0, probed.duration});
            replacement = std::move(whole);
            // An 8-second file read from 3 seconds has 5 seconds available.
            available = probed.duration - offset;
            // An edited-speed voice-over only checks that its file is readable; its range is
            // filled with silence read from 0.
            if (edit.atEditedSpeed && !video && available > 0) {
                replacement = silence(projectDirectory, length, ids);
                available = length;
                from = 0;
            }
        } else if (edit.sourceStart && track) {
            const CompositionTrack& own = video ? track->video : track->audio;
            if (own.isEmpty()) throw RenderError::failed(FailureKind::mediaMissing, "Replacement media is missing");
            replacement = own;
            available = ScreenFreezeAsset::duration(*track) - offset;
        } else if (!video) {
            replacement = silence(projectDirectory, length, ids);
            available = length;
        }

        // Removing first lets a later overlapping edit replace whatever earlier edits laid into
        // its range.
        target.remove(start, end);
        if (!replacement) continue;
        if (!(available > 0)) throw RenderError::failed(FailureKind::mediaDamaged, "Replacement media is empty");
        // A replacement shorter than the range fills only its start, and the rest of the range
        // stays empty.
        copyRange(*replacement, from, std::min(available, length), target, start);
    }
    return result;
}

}  // namespace brivel
