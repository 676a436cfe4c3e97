// check PACKAGE: measures every media file the manifest names and prints the
// sync check's diagnostics: one line per single-file track, one per sealed
// chunk and one per chunked track's coverage, then one per chunk the take lost
// when it ended (a file on disk that was never sealed), then the verdict: OK
// (complete), PARTIAL (consistent, with chunks lost; a track that ends early
// because of them is partial too) or DESYNC.

#include "Commands.h"

#include "Foundation/PrintableText.h"

#include "Foundation/NumberFormat.h"
#include "EditModel/SyncCheck.h"
#include "Project/MediaDurationProbe.h"
#include "Project/ProjectStore.h"
#include "Project/RecordingJournal.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <filesystem>
#include <ostream>
#include <set>
#include <utility>

namespace brivel::tool {

namespace {

std::string seconds(double value) { return NumberFormat::fixed(value, 3); }

std::string verdict(bool desync) { return desync ? "DESYNC" : "OK"; }  // of one line

// The role whose single file a track row describes, in the order SyncCheck::rows gives them.
std::vector<MediaTrackRole> singleFileRoles(const ProjectManifest& manifest) {
    std::vector<MediaTrackRole> roles = {MediaTrackRole::screen};
    if (manifest.cameraFile) roles.push_back(MediaTrackRole::camera);
    if (manifest.micFile) roles.push_back(MediaTrackRole::microphone);
    return roles;
}

SyncCheckFileDurations measure(const ProjectStore& store, const std::filesystem::path& package,
                               const ProjectManifest& manifest) {
    // Each file with the role it is recorded for: a file without the stream of
    // its role's kind (sound under a screen name) counts as unreadable.
    std::vector<std::pair<std::string, MediaTrackRole>> names = {{manifest.screenFile, MediaTrackRole::screen}};
    if (manifest.cameraFile) names.emplace_back(*manifest.cameraFile, MediaTrackRole::camera);
    if (manifest.micFile) names.emplace_back(*manifest.micFile, MediaTrackRole::microphone);
    if (manifest.mediaTracks) {
        for (const MediaTrackDescriptor& track : *manifest.mediaTracks) {
            for (const MediaChunkDescriptor& chunk : track.chunks) names.emplace_back(chunk.relativePath, track.role);
        }
    }
    // Each file is measured once for each role that names it, however often it is listed.
    std::set<std::pair<std::string, MediaTrackRole>> measured;
    SyncCheckFileDurations durations;
    for (const auto& [name, role] : names) {
        if (!measured.insert({name, role}).second) continue;
        if (durations.count(name) && !durations[name]) continue;  // already unreadable for another role
        // A name that would leave the package is never opened: it counts as unreadable.
        const std::optional<std::filesystem::path> file = store.mediaURL(package, name);
        durations[name] = file ? MediaDurationProbe::duration(*file, role) : std::nullopt;
    }
    return durations;
}

// Chunk files of an ended take (stopped, or recovered after a crash) that its
// journal names but that were never sealed: whatever they hold is not in the
// project. An entry without a file was never recorded (a track that was off).
// A journal that is there but cannot be read is named in `unreadable`.
std::vector<TrackChunk> unsealedChunks(const ProjectStore& store, const std::filesystem::path& package,
                                       std::optional<std::string>& unreadable) {
    std::error_code ignored;
    const std::filesystem::file_type type = std::filesystem::symlink_status(package / "recording.json", ignored).type();
    if (type == std::filesystem::file_type::none || type == std::filesystem::file_type::not_found) return {};
    RecordingJournal journal;
    try {
        journal = store.loadRecordingJournal(package);
    } catch (const ProjectStoreError& error) {
        unreadable = error.reason();
        return {};
    }
    if (journal.lifecycle != ProjectLifecycle::finalized && journal.lifecycle != ProjectLifecycle::recovered) return {};
    std::vector<TrackChunk> lost;
    for (const TrackChunk& chunk : journal.chunks) {
        if (chunk.lifecycle == TrackChunkLifecycle::finalized) continue;
        const std::optional<std::filesystem::path> file = store.mediaURL(package, chunk.file);
        if (file && std::filesystem::is_regular_file(*file, ignored)) lost.push_back(chunk);
    }
    return lost;
}

// Whether a track's coverage falls short only at its ends, and only where a
// chunk of the track that was never sealed lay: an ending before the take's
// end explained by a lost chunk after its last sealed one, a late beginning by
// one before its first. Such a track is partial, not out of sync; a gap inside
// the track, or a shortfall no lost chunk explains, is not excused.
bool shortfallIsLostChunks(const SyncCheckTrackCoverageRow& row, const ProjectManifest& manifest,
                           const std::vector<TrackChunk>& lost) {
    constexpr double tolerance = SyncCheck::chunkTolerance;
    if (row.maximumGap > tolerance) return false;
    std::int64_t first = std::numeric_limits<std::int64_t>::max(), last = std::numeric_limits<std::int64_t>::min();
    for (const MediaChunkDescriptor& chunk : manifest.mediaChunks(row.role)) {
        if (chunk.state != MediaChunkState::sealed) continue;
        first = std::min(first, chunk.sequence);
        last = std::max(last, chunk.sequence);
    }
    const auto lostWhere = [&](auto&& where) {
        return std::any_of(lost.begin(), lost.end(), [&](const TrackChunk& chunk) {
            return rawValue(chunk.track) == rawValue(row.role) && where(chunk.sequence);
        });
    };
    const bool lateStart = row.firstStart > tolerance;
    const bool earlyEnd = row.lastEnd + tolerance < manifest.durationSeconds;
    return (!lateStart || lostWhere([first](std::int64_t sequence) { return sequence < first; })) &&
           (!earlyEnd || lostWhere([last](std::int64_t sequence) { return sequence > last; }));
}

}  // namespace

int check(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.size() != 1) {
        err << "usage: brivel-tool check PACKAGE\n";
        return 2;
    }
    const std::filesystem::path package = arguments[0];
    const ProjectStore store;
    ProjectManifest manifest;
    try {
        manifest = store.loadManifest(package);
    } catch (const std::exception& e) {
        err << "brivel-tool check: cannot read the project: " << printableText(e.what()) << "\n";
        return 2;
    }
    const SyncCheckFileDurations durations = measure(store, package, manifest);
    bool desync = false;

    // Single-file tracks; a role recorded as chunks is checked through its chunks instead.
    const std::vector<SyncCheckTrackRow> rows = SyncCheck::rows(manifest, durations);
    const std::vector<MediaTrackRole> roles = singleFileRoles(manifest);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (manifest.hasChunkTimeline(roles[i])) continue;
        out << printableText(rows[i].verdictLine()) << "\n";
        desync = desync || rows[i].exceedsFileDuration;
    }

    for (const SyncCheckChunkRow& row : SyncCheck::chunkRows(manifest, durations)) {
        out << rawValue(row.role) << " " << printableText(row.relativePath) << ": session=[" << seconds(row.sessionStart) << ", "
            << seconds(row.sessionEnd) << "]s mediaDuration="
            << (row.fileReadable ? seconds(row.mediaDuration) + "s" : std::string("? (unreadable)")) << " "
            << verdict(row.exceedsMediaDuration) << "\n";
        desync = desync || row.exceedsMediaDuration;
    }

    std::optional<std::string> journalUnreadable;
    const std::vector<TrackChunk> lost = unsealedChunks(store, package, journalUnreadable);
    // Without its journal the take's lost chunks cannot be told: the package is not OK.
    if (journalUnreadable) {
        out << "recording.json: " << printableText(*journalUnreadable) << " UNREADABLE\n";
        desync = true;
    }
    const bool partial = !lost.empty();

    const std::vector<SyncCheckTrackCoverageRow> coverage =
        SyncCheck::trackCoverageRows(manifest, SyncCheck::chunkTolerance);
    const auto covered = [&coverage](MediaTrackRole role) {
        return std::any_of(coverage.begin(), coverage.end(),
                           [role](const SyncCheckTrackCoverageRow& row) { return row.role == role; });
    };
    for (const SyncCheckTrackCoverageRow& row : coverage) {
        const bool excused = row.hasCoverageFailure && shortfallIsLostChunks(row, manifest, lost);
        out << rawValue(row.role) << ": coverage=[" << seconds(row.firstStart) << ", " << seconds(row.lastEnd)
            << "]s of " << seconds(manifest.durationSeconds) << "s maximumGap=" << seconds(row.maximumGap) << "s "
            << (excused ? "PARTIAL" : verdict(row.hasCoverageFailure)) << "\n";
        desync = desync || (row.hasCoverageFailure && !excused);
    }

    // A chunked track without a sealed chunk has no media at all.
    for (const MediaTrackRole role : allMediaTrackRoles) {
        if (!manifest.hasChunkTimeline(role) || covered(role)) continue;
        out << rawValue(role) << ": no sealed chunks DESYNC\n";
        desync = true;
    }

    for (const TrackChunk& chunk : lost)
        out << rawValue(chunk.track) << " " << printableText(chunk.file) << ": never sealed PARTIAL\n";

    out << "verdict: " << (desync ? "DESYNC" : partial ? "PARTIAL" : "OK") << "\n";
    return desync ? 1 : 0;
}

}  // namespace brivel::tool
