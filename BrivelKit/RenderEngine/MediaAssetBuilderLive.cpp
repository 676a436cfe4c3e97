#include "RenderEngine/MediaAssetBuilderLive.h"

#include "EditModel/PackagePath.h"
#include "RenderEngine/FfmpegSupport.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace brivel {

namespace {

// What one chunk file holds.
struct ChunkInfo {
    bool hasVideo = false;
    bool hasAudio = false;
    std::optional<double> duration;
};

ChunkInfo probe(const std::filesystem::path& file) {
    ChunkInfo info;
    FormatInputPtr input = Ffmpeg::openInput(file);
    if (!input) return info;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVMediaType type = input->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && !(input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            info.hasVideo = true;
        if (type == AVMEDIA_TYPE_AUDIO) info.hasAudio = true;
    }
    if (input->duration != AV_NOPTS_VALUE) {
        const double seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
        if (std::isfinite(seconds) && seconds >= 0) info.duration = seconds;
    }
    return info;
}

}  // namespace

std::optional<MediaComposition> MediaAssetBuilderLive::build(const std::filesystem::path& projectDirectory,
                                                             const ProjectManifest& manifest, MediaTrackRole role,
                                                             const std::optional<std::string>& legacyFile) {
    if (manifest.hasChunkTimeline(role)) {
        const TrackTimeResolver resolver(manifest.mediaChunks(role));
        const double duration = std::max(manifest.durationSeconds, resolver.playableSessionEnd());
        return buildChunkComposition(projectDirectory, resolver, duration, role == MediaTrackRole::screen);
    }
    if (!legacyFile) return std::nullopt;
    const std::optional<std::filesystem::path> file = PackagePath::resolve(projectDirectory, *legacyFile);
    if (!file) return MediaComposition{};
    return MediaComposition{CompositionTrack::wholeFile(*file), CompositionTrack::wholeFile(*file)};
}

MediaComposition MediaAssetBuilderLive::buildChunkComposition(const std::filesystem::path& projectDirectory,
                                                              const TrackTimeResolver& resolver, double duration,
                                                              bool holdScreenGaps) {
    MediaComposition composition;
    const double until = duration > 0 ? duration : 0;  // NaN gives nothing
    std::map<std::filesystem::path, ChunkInfo> probed;
    for (const MediaChunkReadRange& range : resolver.mediaRanges({0, until})) {
        const std::optional<std::filesystem::path> file = PackagePath::resolve(projectDirectory, range.chunk.relativePath);
        if (!file) continue;
        if (!(range.localStart < range.localEnd)) continue;
        auto found = probed.find(*file);
        if (found == probed.end()) found = probed.emplace(*file, probe(*file)).first;
        const ChunkInfo& info = found->second;
        if (!info.duration || !(range.localStart < *info.duration)) continue;
        const double length = std::min(*info.duration - range.localStart, range.localEnd - range.localStart);
        if (!(length > 0)) continue;
        const CompositionSpan span{*file, range.sessionStart, length, range.localStart, length};
        if (info.hasVideo) composition.video.insert(span);
        if (info.hasAudio) composition.audio.insert(span);
    }

    if (holdScreenGaps) {
        // Holes are taken from the track as it was before any was filled; each fill
        // keeps its hole's length, so the rest of the track does not move.
        const std::vector<CompositionSpan> spans = composition.video.spans();
        for (std::size_t i = 1; i < spans.size(); ++i) {
            const double start = spans[i - 1].end();
            const double end = spans[i].at;
            if (!(end - start > 0)) continue;
            if (std::optional<CompositionSpan> held = composition.video.heldSpan(start, end, heldFrameSeconds))
                composition.video.insert(*held);
        }
    }
    return composition;
}

}  // namespace brivel
