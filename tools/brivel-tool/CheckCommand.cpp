// check PACKAGE: measures every media file the manifest names and prints the
// sync check's diagnostics: one line per single-file track, one per sealed
// chunk and one per chunked track's coverage, then the verdict.

#include "Commands.h"

#include "Foundation/NumberFormat.h"
#include "EditModel/SyncCheck.h"
#include "Project/MediaDurationProbe.h"
#include "Project/ProjectStore.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <ostream>
#include <set>
#include <utility>

namespace brivel::tool {

namespace {

std::string seconds(double value) { return NumberFormat::fixed(value, 3); }

std::string verdict(bool desync) { return desync ? "DESYNC" : "OK"; }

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
        err << "brivel-tool check: cannot read the project: " << e.what() << "\n";
        return 2;
    }
    const SyncCheckFileDurations durations = measure(store, package, manifest);
    bool desync = false;

    // Single-file tracks; a role recorded as chunks is checked through its chunks instead.
    const std::vector<SyncCheckTrackRow> rows = SyncCheck::rows(manifest, durations);
    const std::vector<MediaTrackRole> roles = singleFileRoles(manifest);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (manifest.hasChunkTimeline(roles[i])) continue;
        out << rows[i].verdictLine() << "\n";
        desync = desync || rows[i].exceedsFileDuration;
    }

    for (const SyncCheckChunkRow& row : SyncCheck::chunkRows(manifest, durations)) {
        out << rawValue(row.role) << " " << row.relativePath << ": session=[" << seconds(row.sessionStart) << ", "
            << seconds(row.sessionEnd) << "]s mediaDuration="
            << (row.fileReadable ? seconds(row.mediaDuration) + "s" : std::string("? (unreadable)")) << " "
            << verdict(row.exceedsMediaDuration) << "\n";
        desync = desync || row.exceedsMediaDuration;
    }

    const std::vector<SyncCheckTrackCoverageRow> coverage =
        SyncCheck::trackCoverageRows(manifest, SyncCheck::chunkTolerance);
    const auto covered = [&coverage](MediaTrackRole role) {
        return std::any_of(coverage.begin(), coverage.end(),
                           [role](const SyncCheckTrackCoverageRow& row) { return row.role == role; });
    };
    for (const SyncCheckTrackCoverageRow& row : coverage) {
        out << rawValue(row.role) << ": coverage=[" << seconds(row.firstStart) << ", " << seconds(row.lastEnd)
            << "]s of " << seconds(manifest.durationSeconds) << "s maximumGap=" << seconds(row.maximumGap) << "s "
            << verdict(row.hasCoverageFailure) << "\n";
        desync = desync || row.hasCoverageFailure;
    }

    // A chunked track without a sealed chunk has no media at all.
    for (const MediaTrackRole role : allMediaTrackRoles) {
        if (!manifest.hasChunkTimeline(role) || covered(role)) continue;
        out << rawValue(role) << ": no sealed chunks DESYNC\n";
        desync = true;
    }

    out << "verdict: " << verdict(desync) << "\n";
    return desync ? 1 : 0;
}

}  // namespace brivel::tool
