/*
 * Builds the sync-check report rows from a manifest and the durations the caller measured. Every
 * duration passes through known first, so a non-finite measurement is treated like a missing one.
 * Track rows start from SyncCheckTrackRow::make, which works out the lead-in; trackRow then places
 * the take's duration in file time. Chunk rows and coverage rows look only at sealed chunks.
 */
#include "SyncCheck.h"

#include "Foundation/NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// Only a finite measurement counts as a known duration.
std::optional<double> known(std::optional<double> duration) {
    // An absent optional, NaN and infinity all become nullopt.
    if (duration && std::isfinite(*duration)) return duration;
    return std::nullopt;
}

std::optional<double> measured(const SyncCheckFileDurations& fileDurations, const std::string& name) {
    const auto it = fileDurations.find(name);
    return it == fileDurations.end() ? std::nullopt : known(it->second);
}

std::string seconds3(double value) { return NumberFormat::fixed(value, 3); }

std::string signedSeconds3(double value) {
    std::string text = seconds3(value);
    // Zero and positive values get an explicit "+", so the lead-in always shows a sign.
    return text.front() == '-' ? text : "+" + text;
}

SyncCheckTrackRow trackRow(const ProjectManifest& manifest, const SyncCheckFileDurations& fileDurations,
                           const std::string& name, std::optional<double> trackStartHostTime) {
    SyncCheckTrackRow row = SyncCheckTrackRow::make(name, measured(fileDurations, name), trackStartHostTime,
                                                    manifest.sessionStartHostTime);
    // A missing or negative lead-in maps session time 0 to file position 0. Example: leadIn 0.5
    // and a duration of 9.4 give [0.5, 9.9].
    row.mappedRangeStart = row.leadIn && *row.leadIn >= 0 ? *row.leadIn : 0;
    row.mappedRangeEnd = row.mappedRangeStart + manifest.durationSeconds;
    // False when the file duration is unknown, so an unmeasured file reads OK in verdictLine.
    row.exceedsFileDuration = row.fileDurationSeconds && row.mappedRangeEnd > *row.fileDurationSeconds;
    return row;
}

std::vector<MediaChunkDescriptor> sealed(const MediaTrackDescriptor& track) {
    std::vector<MediaChunkDescriptor> chunks;
    for (const MediaChunkDescriptor& c : track.chunks) {
        // Chunks in any other state are left out of both the chunk rows and the coverage rows.
        if (c.state == MediaChunkState::sealed) chunks.push_back(c);
    }
    return chunks;
}

}  // namespace

SyncCheckTrackRow SyncCheckTrackRow::make(std::string name, std::optional<double> fileDurationSeconds,
                                          std::optional<double> trackStartHostTime,
                                          std::optional<double> sessionStartHostTime) {
    SyncCheckTrackRow row;
    row.name = std::move(name);
    row.fileDurationSeconds = known(fileDurationSeconds);
    row.trackStartHostTime = trackStartHostTime;
    row.sessionStartHostTime = sessionStartHostTime;
    // Positive when the file started before the session. It stays empty unless both host times are
    // known.
    if (trackStartHostTime && sessionStartHostTime) row.leadIn = *sessionStartHostTime - *trackStartHostTime;
    return row;
}

std::string SyncCheckTrackRow::verdictLine() const {
    std::string line = name;
    line += ": fileDuration=";
    line += fileDurationSeconds ? seconds3(*fileDurationSeconds) + "s" : "?";
    line += " leadIn=";
    line += leadIn ? signedSeconds3(*leadIn) + "s" : "n/a";
    line += " mappedRange=[" + seconds3(mappedRangeStart) + ", " + seconds3(mappedRangeEnd) + "]s";
    line += exceedsFileDuration ? " DESYNC" : " OK";
    return line;
}

SyncCheckChunkRow SyncCheckChunkRow::make(MediaTrackRole role, const MediaChunkDescriptor& chunk,
                                          std::optional<double> actualDuration) {
    const std::optional<double> duration = known(actualDuration);
    SyncCheckChunkRow row;
    row.role = role;
    row.relativePath = chunk.relativePath;
    row.sessionStart = chunk.sessionStart;
    row.sessionEnd = chunk.sessionEnd;
    // Uses the descriptor's duration only when nothing was measured. exceedsMediaDuration is still
    // set in that case.
    row.mediaDuration = duration ? *duration : chunk.mediaDuration;
    row.fileReadable = duration.has_value();
    row.exceedsMediaDuration =
        !duration || *duration + SyncCheck::chunkTolerance < chunk.sessionEnd - chunk.sessionStart;
    return row;
}

std::vector<SyncCheckTrackRow> SyncCheck::rows(const ProjectManifest& manifest,
                                               const SyncCheckFileDurations& fileDurations) {
    std::vector<SyncCheckTrackRow> result;
    result.push_back(trackRow(manifest, fileDurations, manifest.screenFile, manifest.screenStartHostTime));
    if (manifest.cameraFile) {
        result.push_back(trackRow(manifest, fileDurations, *manifest.cameraFile, manifest.cameraStartHostTime));
    }
    if (manifest.micFile) {
        result.push_back(trackRow(manifest, fileDurations, *manifest.micFile, manifest.micStartHostTime));
    }
    return result;
}

std::vector<SyncCheckChunkRow> SyncCheck::chunkRows(const ProjectManifest& manifest,
                                                    const SyncCheckFileDurations& fileDurations) {
    std::vector<SyncCheckChunkRow> result;
    // A manifest without chunked tracks gives no rows.
    if (!manifest.mediaTracks) return result;
    for (const MediaTrackDescriptor& track : *manifest.mediaTracks) {
        for (const MediaChunkDescriptor& chunk : sealed(track)) {
            result.push_back(SyncCheckChunkRow::make(track.role, chunk, measured(fileDurations, chunk.relativePath)));
        }
    }
    return result;
}

std::vector<SyncCheckTrackCoverageRow> SyncCheck::trackCoverageRows(const ProjectManifest& manifest,
                                                                    double tolerance) {
    std::vector<SyncCheckTrackCoverageRow> result;
    if (!manifest.mediaTracks) return result;
    for (const MediaTrackDescriptor& track : *manifest.mediaTracks) {
        std::vector<MediaChunkDescriptor> chunks = sealed(track);
        if (chunks.empty()) continue;
        // The stable sort keeps stored order among chunks that share a start.
        std::stable_sort(chunks.begin(), chunks.end(), [](const MediaChunkDescriptor& a, const MediaChunkDescriptor& b) {
            return a.sessionStart < b.sessionStart;
        });
        SyncCheckTrackCoverageRow row;
        row.role = track.role;
        row.firstStart = chunks.front().sessionStart;
        // lastEnd begins at the first chunk's end and only grows. A chunk nested inside an earlier
        // one therefore neither shrinks it nor counts as a gap. Overlapping chunks give a negative
        // gap, which never beats the initial 0.
        row.lastEnd = chunks.front().sessionEnd;
        for (std::size_t i = 1; i < chunks.size(); ++i) {
            const double gap = chunks[i].sessionStart - row.lastEnd;
            if (gap > row.maximumGap) row.maximumGap = gap;
            if (chunks[i].sessionEnd > row.lastEnd) row.lastEnd = chunks[i].sessionEnd;
        }
        // Example with tolerance 0.25 and duration 20: chunks [0,10] and [10.4,19.9] leave a 0.4
        // gap and fail. With the second chunk at [10.2,19.9], no test fails.
        row.hasCoverageFailure = row.firstStart > tolerance || row.lastEnd + tolerance < manifest.durationSeconds ||
                                 row.maximumGap > tolerance;
        result.push_back(row);
    }
    return result;
}

}  // namespace brivel
