/*
 * Builds the video and audio spans of one media track for playback and export from a project
 * manifest. A chunk timeline is resolved into file ranges laid at their session times, and gaps in
 * the screen track are filled with held spans. Without a timeline, a single legacy file is used
 * whole, or for the screen it is followed end to end by its continuations. File headers are read
 * by probeAll on several threads at once, and every later step looks results up by path.
 */
#include "RenderEngine/MediaAssetBuilderLive.h"

#include "EditModel/PackagePath.h"
#include "Foundation/Processors.h"
#include "Project/MediaDurationProbe.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace brivel {

namespace {

using ChunkInfo = MediaDurationProbe::Contents;

ChunkInfo probe(const std::filesystem::path& file, MediaTrackRole role) {
    return MediaDurationProbe::contents(file, PackageMedia::forRole(role));
}

// Every file probed, several side by side: a long take has thousands of chunks, and
// each probe mostly waits for its file's header.
std::map<std::filesystem::path, ChunkInfo> probeAll(const std::vector<std::filesystem::path>& files, MediaTrackRole role) {
    std::vector<ChunkInfo> infos(files.size());
    // Each thread claims the next index atomically, so every file is probed by exactly one thread.
    // Each slot of infos is written once, with no lock.
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) infos[i] = probe(files[i], role);
    };
    // One helper thread per 8 files, capped at the usable processors minus one (at most 7). 100
    // files on 8 processors give 7 helpers plus the calling thread. Under 8 files, everything runs
    // on the calling thread.
    const std::size_t helpers = std::min<std::size_t>(files.size() / 8, static_cast<std::size_t>(std::clamp(usableProcessors(), 1, 8) - 1));
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
        // The calling thread works too. The jthreads join when the block ends, so infos is
        // complete before it is read below.
        work();
    }
    std::map<std::filesystem::path, ChunkInfo> probed;
    // emplace keeps the first result for a path listed twice.
    for (std::size_t i = 0; i < files.size(); ++i) probed.emplace(files[i], infos[i]);
    return probed;
}

// A first screen file and its continuations end to end, each for its whole length. A file
// whose length cannot be read ends the run: nothing after it has a known place.
MediaComposition continuedScreen(const std::filesystem::path& projectDirectory, const std::filesystem::path& first,
                                 const std::vector<ScreenContinuation>& continuations) {
    std::vector<std::filesystem::path> files{first};
    for (const ScreenContinuation& continuation : continuations) {
        const std::optional<std::filesystem::path> file = PackagePath::resolve(projectDirectory, continuation.file);
        // An unresolvable continuation stops the list there, since nothing after it can be placed.
        if (!file) break;
        files.push_back(*file);
    }
    const std::map<std::filesystem::path, ChunkInfo> probed = probeAll(files, MediaTrackRole::screen);
    MediaComposition composition;
    double cursor = 0;
    for (const std::filesystem::path& file : files) {
        const ChunkInfo& info = probed.at(file);
        // A missing, zero, negative or NaN length ends the run. For lengths 10 and 12, the spans
        // start at 0 and 10 and the cursor ends at 22.
        if (!info.duration || !(*info.duration > 0)) break;
        const CompositionSpan span{file, cursor, *info.duration, 0, *info.duration};
        if (info.picture) composition.video.insert(span);
        if (info.sound) composition.audio.insert(span);
        cursor += *info.duration;
    }
    return composition;
}

}  // namespace

TrackLeadIns MediaAssetBuilderLive::leadIns(const std::filesystem::path& projectDirectory,
                                            const ProjectManifest& manifest) {
    std::optional<double> primaryScreenDuration;
    // A duration is probed only for a legacy screen file with continuations. Every other case
    // passes none to TrackLeadIns::applied.
    if (!manifest.hasChunkTimeline(MediaTrackRole::screen) && manifest.screenContinuations &&
        !manifest.screenContinuations->empty())
        if (const std::optional<std::filesystem::path> file = PackagePath::resolve(projectDirectory, manifest.screenFile))
            primaryScreenDuration = probe(*file, MediaTrackRole::screen).duration;
    return TrackLeadIns::applied(manifest, primaryScreenDuration);
}

std::optional<MediaComposition> MediaAssetBuilderLive::build(const std::filesystem::path& projectDirectory,
                                                             const ProjectManifest& manifest, MediaTrackRole role,
                                                             const std::optional<std::string>& legacyFile) {
    if (manifest.hasChunkTimeline(role)) {
        const TrackTimeResolver resolver(manifest.mediaChunks(role));
        // The composition reaches whichever is later, the manifest's duration or the last playable
        // chunk time.
        const double duration = std::max(manifest.durationSeconds, resolver.playableSessionEnd());
        return buildChunkComposition(projectDirectory, resolver, duration, role);
    }
    // No chunk timeline and no legacy file means the track does not exist. An unresolvable file
    // gives an empty composition instead.
    if (!legacyFile) return std::nullopt;
    const std::optional<std::filesystem::path> file = PackagePath::resolve(projectDirectory, *legacyFile);
    if (!file) return MediaComposition{};
    if (role == MediaTrackRole::screen && manifest.screenContinuations && !manifest.screenContinuations->empty())
        return continuedScreen(projectDirectory, *file, *manifest.screenContinuations);
    // A legacy file without continuations serves as both the picture and the sound track whole.
    return MediaComposition{CompositionTrack::wholeFile(*file), CompositionTrack::wholeFile(*file)};
}

MediaComposition MediaAssetBuilderLive::buildChunkComposition(const std::filesystem::path& projectDirectory,
                                                              const TrackTimeResolver& resolver, double duration,
                                                              MediaTrackRole role) {
    MediaComposition composition;
    const double until = duration > 0 ? duration : 0;  // NaN gives nothing
    struct Piece {
        MediaChunkReadRange range;
        std::filesystem::path file;
    };
    std::vector<Piece> pieces;
    std::vector<std::filesystem::path> files;
    std::set<std::filesystem::path> seen;
    for (const MediaChunkReadRange& range : resolver.mediaRanges({0, until})) {
        const std::optional<std::filesystem::path> file = PackagePath::resolve(projectDirectory, range.chunk.relativePath);
        if (!file) continue;
        // Empty or inverted ranges are dropped. files keeps each path once, in first-seen order,
        // so each file is probed once however many ranges use it.
        if (!(range.localStart < range.localEnd)) continue;
        if (seen.insert(*file).second) files.push_back(*file);
        pieces.push_back({range, *file});
    }
    const std::map<std::filesystem::path, ChunkInfo> probed = probeAll(files, role);
    for (const auto& [range, file] : pieces) {
        const ChunkInfo& info = probed.at(file);
        // A range that starts at or past the file's real end is skipped. Otherwise it is cut to
        // what the file holds: local 5..20 in a 12 s file gives a length of 7.
        if (!info.duration || !(range.localStart < *info.duration)) continue;
        const double length = std::min(*info.duration - range.localStart, range.localEnd - range.localStart);
        if (!(length > 0)) continue;
        const CompositionSpan span{file, range.sessionStart, length, range.localStart, length};
        if (info.picture) composition.video.insert(span);
        if (info.sound) composition.audio.insert(span);
    }

    if (role == MediaTrackRole::screen) {
        // Holes are taken from the track as it was before any was filled; each fill
        // keeps its hole's length, so the rest of the track does not move.
        const std::vector<CompositionSpan> spans = composition.video.spans();
        // Only gaps between consecutive spans are filled. Time before the first span and after the
        // last one stays empty.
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
