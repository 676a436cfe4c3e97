/*
 * Recovers recording packages whose journal never reached finalized or recovered. scan lists
 * packages in the recordings folder and hands each unfinished one to recoverPackage.
 * recoverPackage probes the playable length of every sealed chunk and shifts the chunks onto the
 * session timeline by host-clock anchors. It builds a screen timeline whose end sets the duration,
 * then clips camera, microphone and system audio to that duration. It then writes the manifest,
 * edit state and cursor timeline, and rewrites the journal as recovered last. Problems become
 * per-package diagnostics, and a package whose writes fail is not marked recovered, so a later
 * scan tries it again.
 */
#include "RecoveryCoordinator.h"

#include "Foundation/FileLog.h"
#include "MediaDurationProbe.h"

#include "Foundation/IsoDate.h"
#include "Foundation/NumberFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <system_error>
#include <unordered_set>

namespace brivel {

namespace fs = std::filesystem;

namespace {

// A screen chunk that starts this little after the covered end still joins it
// without leaving a hole worth the name.
constexpr double joinTolerance = 0.05;

// The final return is reached only for a value outside the enum.
MediaTrackRole roleOf(RecordingTrack track) {
    switch (track) {
        case RecordingTrack::screen: return MediaTrackRole::screen;
        case RecordingTrack::camera: return MediaTrackRole::camera;
        case RecordingTrack::microphone: return MediaTrackRole::microphone;
        case RecordingTrack::systemAudio: return MediaTrackRole::systemAudio;
    }
    return MediaTrackRole::screen;
}

// Where the track's own timeline lies on the session timeline.
double hostTimeOffset(const RecordingJournal& journal, MediaTrackRole role) {
    // System audio uses the screen anchor because its chunk times count from the first screen
    // frame. For example, session 100.0 and screen 100.4 shift screen chunks by 0.4 s. A missing
    // anchor gives 0.
    std::optional<double> trackStart;
    switch (role) {
        case MediaTrackRole::screen:
        case MediaTrackRole::systemAudio: trackStart = journal.screenStartHostTime; break;
        case MediaTrackRole::camera: trackStart = journal.cameraStartHostTime; break;
        case MediaTrackRole::microphone: trackStart = journal.micStartHostTime; break;
    }
    if (!trackStart || !journal.sessionStartHostTime) return 0;
    return *trackStart - *journal.sessionStartHostTime;
}

// Ties on start fall back to sequence; the sort is stable, so entries equal on both keep their
// journal order.
void sortByStart(std::vector<MediaChunkDescriptor>& chunks) {
    std::stable_sort(chunks.begin(), chunks.end(), [](const MediaChunkDescriptor& a, const MediaChunkDescriptor& b) {
        if (a.sessionStart != b.sessionStart) return a.sessionStart < b.sessionStart;
        return a.sequence < b.sequence;
    });
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

// "10.0", "12.75": the shortest form that reads back, always with a decimal part.
std::string secondsText(double value) {
    std::string text = NumberFormat::shortest(value);
    // Adds ".0" only when the text has no point, exponent or letter of a non-finite spelling: "10"
    // becomes "10.0" and "12.75" stays as it is.
    if (text.find_first_of(".enai") == std::string::npos) text += ".0";
    return text;
}

// The suffix match is case-sensitive, so ".MP4" does not count.
bool hasMediaExtension(const std::string& name) {
    const auto endsWith = [&name](std::string_view suffix) {
        return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".mp4") || endsWith(".m4a");
}

}  // namespace

// Each empty dependency gets a default: probing through MediaDurationProbe, the system clock
// formatted by IsoDate, and FileLog for logging.
RecoveryCoordinator::RecoveryCoordinator(ProjectStore store, DurationProbe durationProbe, Now now, Log log)
    : store(store),
      durationProbe(durationProbe ? std::move(durationProbe)
                                  : DurationProbe([](const fs::path& file, MediaTrackRole role) {
                                        return MediaDurationProbe::duration(file, role);
                                    })),
      now(now ? std::move(now) : Now([] { return IsoDate::format(std::chrono::system_clock::now()); })),
      log(log ? std::move(log) : Log(FileLog::log)) {}

// Builds "startup recovery <kind>: <path> — <detail>".
std::string RecoveryCoordinator::startupLogLine(const RecoveryDiagnostic& diagnostic) {
    return "startup recovery " + std::string(rawValue(diagnostic.kind)) + ": " + diagnostic.projectURL.string() +
           " \u2014 " + diagnostic.detail;
}

// If the folder cannot be listed, including when it is missing, the scan returns one writeFailed
// diagnostic for the folder and recovers nothing.
RecoveryScanResult RecoveryCoordinator::scan(const fs::path& folder) const {
    std::vector<fs::path> packages;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        // Hidden entries are skipped, and any entry with the package extension counts, directory
        // or not.
        if (name.empty() || name.front() == '.') continue;
        if (entries->path().extension() == ProjectStore::packageExtension) packages.push_back(folder / name);
    }
    if (error) {
        return {{}, {{folder, RecoveryDiagnosticKind::writeFailed, "Could not scan recordings directory: " + error.message()}}};
    }
    // Sorting by native path makes the recovery and diagnostic order repeatable.
    std::sort(packages.begin(), packages.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

    RecoveryScanResult result;
    for (const fs::path& package : packages) {
        std::error_code statError;
        // A stat error counts as no journal, and such packages are skipped without a diagnostic.
        if (!fs::exists(package / ProjectStore::recordingJournalFileName, statError)) continue;
        RecordingJournal journal;
        try {
            // Only ProjectStoreError becomes a corruptJournal diagnostic; other exceptions leave
            // scan.
            journal = store.loadRecordingJournal(package);
        } catch (const ProjectStoreError& e) {
            result.diagnostics.push_back({package, RecoveryDiagnosticKind::corruptJournal, e.what()});
            log("RecoveryCoordinator: corrupt journal at " + package.string() + ": " + e.what());
            continue;
        }
        // Recording, paused, finalizing and failed takes are all attempted.
        if (journal.lifecycle == ProjectLifecycle::finalized || journal.lifecycle == ProjectLifecycle::recovered) continue;
        Outcome outcome = recoverPackage(package, journal);
        result.recovered.insert(result.recovered.end(), outcome.recovered.begin(), outcome.recovered.end());
        result.diagnostics.insert(result.diagnostics.end(), outcome.diagnostics.begin(), outcome.diagnostics.end());
    }
    return result;
}

RecoveryCoordinator::Outcome RecoveryCoordinator::recoverPackage(const fs::path& projectURL,
                                                                 const RecordingJournal& journal) const {
    Outcome outcome;
    const auto diagnose = [&](RecoveryDiagnosticKind kind, std::string detail) {
        outcome.diagnostics.push_back({projectURL, kind, std::move(detail)});
    };
    const std::string path = projectURL.string();

    // Open and failed chunks never count. Without any finalized chunk, nothing is written.
    std::vector<const TrackChunk*> sealed;
    for (const TrackChunk& chunk : journal.chunks) {
        if (chunk.lifecycle == TrackChunkLifecycle::finalized) sealed.push_back(&chunk);
    }
    if (sealed.empty()) {
        diagnose(RecoveryDiagnosticKind::noRecoverableChunks,
                 "No sealed chunks were found; the open current writer was left untouched.");
        log("RecoveryCoordinator: no sealed chunks at " + path);
        return outcome;
    }

    // Names from every entry count here, open and failed ones included. An unnamed screen, camera,
    // mic or system media file is reported, not deleted.
    std::unordered_set<std::string> named;
    for (const TrackChunk& chunk : journal.chunks) named.insert(chunk.file);
    std::vector<std::string> unreferenced;
    for (std::string& name : mediaFiles(projectURL, {"screen", "camera", "mic", "system"})) {
        if (!named.count(name)) unreferenced.push_back(std::move(name));
    }
    if (!unreferenced.empty()) {
        diagnose(RecoveryDiagnosticKind::orphanMedia, "Unreferenced media was left untouched: " + joined(unreferenced));
        log("RecoveryCoordinator: orphan media at " + path + ": " + joined(unreferenced));
    }

    std::map<MediaTrackRole, std::vector<MediaChunkDescriptor>> tracks;
    // A file that several entries name (a damaged journal may repeat one many
    // times) is probed once for each role.
    std::map<std::pair<fs::path, MediaTrackRole>, std::optional<double>> probes;
    for (const TrackChunk* chunk : sealed) {
        const MediaTrackRole role = roleOf(chunk->track);
        const std::optional<double> start = chunk->sessionStartSeconds;
        const std::optional<double> end = chunk->sessionEndSeconds;
        // mediaURL is consulted only when the times are finite and increasing. An empty result
        // means the chunk is rejected.
        const std::optional<fs::path> file =
            (start && end && std::isfinite(*start) && std::isfinite(*end) && *start < *end)
                ? store.mediaURL(projectURL, chunk->file)
                : std::nullopt;
        if (!file) {
            diagnose(RecoveryDiagnosticKind::invalidChunk, "Invalid sealed chunk metadata: " + chunk->file);
            continue;
        }
        // The probe cache is keyed by resolved path and role, so a file named many times is probed
        // once per role.
        auto known = probes.find({*file, role});
        if (known == probes.end()) known = probes.emplace(std::make_pair(*file, role), durationProbe(*file, role)).first;
        const std::optional<double> probed = known->second;
        if (!probed || !std::isfinite(*probed) || *probed <= 0) {
            diagnose(RecoveryDiagnosticKind::invalidChunk, "Sealed chunk is missing or not playable: " + chunk->file);
            continue;
        }
        // The usable end is the earlier of the journal end and the probed length. For example,
        // start 10, end 20 and probed 8.5 give end 18.5 and media duration 8.5, before the host
        // offset is added.
        const double usableEnd = std::min(*end, *start + *probed);
        const double offset = hostTimeOffset(journal, role);
        tracks[role].push_back({chunk->file, chunk->sequence, *start + offset, usableEnd + offset, usableEnd - *start,
                                MediaChunkState::sealed});
    }

    // Indexing creates an empty screen track when no screen chunk survived; chunks the timeline
    // skips are reported.
    std::vector<MediaChunkDescriptor>& screen = tracks[MediaTrackRole::screen];
    sortByStart(screen);
    std::vector<std::string> dropped;
    screen = screenTimeline(screen, dropped);
    for (const std::string& file : dropped) {
        diagnose(RecoveryDiagnosticKind::invalidChunk, "Sealed chunk adds nothing to the screen timeline and was dropped: " + file);
    }
    // Recovery needs a non-empty screen timeline that ends after 0. Otherwise nothing is written,
    // with orphanMedia added when matching media files exist.
    if (screen.empty() || screen.back().sessionEnd <= 0) {
        if (!mediaFiles(projectURL, {"screen", "system-audio", "camera", "mic"}).empty()) {
            diagnose(RecoveryDiagnosticKind::orphanMedia,
                     "Media files exist but are not referenced by a recoverable sealed chunk.");
        }
        diagnose(RecoveryDiagnosticKind::noRecoverableChunks, "No contiguous screen timeline could be recovered.");
        log("RecoveryCoordinator: no contiguous screen timeline at " + path);
        return outcome;
    }
    // The duration is the end of the last kept screen chunk on session time, counting any holes
    // left between chunks.
    const double duration = screen.back().sessionEnd;

    for (const MediaTrackRole role : {MediaTrackRole::camera, MediaTrackRole::microphone, MediaTrackRole::systemAudio}) {
        std::vector<MediaChunkDescriptor> kept;
        for (MediaChunkDescriptor chunk : tracks[role]) {
            // Duration 30 and a mic chunk [28,33] with media 5 give [28,30] with media 2. A chunk
            // starting at or after 30 is dropped.
            if (chunk.sessionStart < duration) {
                chunk.sessionEnd = std::min(chunk.sessionEnd, duration);
                chunk.mediaDuration = std::min(chunk.mediaDuration, chunk.sessionEnd - chunk.sessionStart);
            }
            if (chunk.sessionStart < duration && chunk.sessionStart < chunk.sessionEnd) {
                kept.push_back(std::move(chunk));
            } else {
                diagnose(RecoveryDiagnosticKind::invalidChunk,
                         "Sealed chunk lies beyond the recovered screen timeline and was dropped: " + chunk.relativePath);
            }
        }
        sortByStart(kept);
        tracks[role] = std::move(kept);
    }

    // References into a std::map stay valid while the later loop inserts other roles.
    const std::vector<MediaChunkDescriptor>& camera = tracks[MediaTrackRole::camera];
    const std::vector<MediaChunkDescriptor>& microphone = tracks[MediaTrackRole::microphone];
    std::error_code cursorError;
    // A stat error counts as having no cursor file.
    const bool hasCursor = fs::exists(projectURL / ProjectStore::cursorFileName, cursorError);
    // A journal without a recording mode is treated as a screen recording.
    ProjectManifest manifest = ProjectManifest::standard(
        duration, journal.width, journal.height, journal.fps, !camera.empty(), !microphone.empty(), hasCursor,
        journal.createdAt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {},
        journal.recordingMode.value_or(RecordingMode::screen), journal.cameraCanvasFormat);
    // These fields name the first chunk of each sorted track; system audio appears only in
    // mediaTracks.
    manifest.screenFile = screen.front().relativePath;
    if (!camera.empty()) manifest.cameraFile = camera.front().relativePath;
    if (!microphone.empty()) manifest.micFile = microphone.front().relativePath;
    std::vector<MediaTrackDescriptor> mediaTracks;
    // Only non-empty tracks are listed, in allMediaTrackRoles order.
    for (const MediaTrackRole role : allMediaTrackRoles) {
        if (!tracks[role].empty()) mediaTracks.push_back({role, tracks[role]});
    }
    manifest.mediaTracks = std::move(mediaTracks);

    // The journal is written last, so any earlier failure leaves the package unfinished and
    // eligible again. The failure becomes a writeFailed diagnostic.
    try {
        store.saveManifest(manifest, projectURL);
        saveRecoveredEditState(projectURL, duration, journal.createdAt);
        CursorTimeline cursor;
        // A cursor timeline that is missing or unreadable is replaced by an empty one and saved.
        try {
            cursor = store.loadCursorTimeline(projectURL);
        } catch (const std::exception&) {
            cursor = CursorTimeline{};
        }
        store.saveCursorTimeline(cursor, projectURL);
        // Only lifecycle, updatedAt and duration change; the chunk list is kept as it was.
        RecordingJournal recovered = journal;
        recovered.lifecycle = ProjectLifecycle::recovered;
        recovered.updatedAt = now();
        recovered.durationSeconds = duration;
        store.updateRecordingJournal(recovered, projectURL);
    } catch (const std::exception& e) {
        diagnose(RecoveryDiagnosticKind::writeFailed, e.what());
        log("RecoveryCoordinator: write failed at " + path + ": " + e.what());
        return outcome;
    }
    outcome.recovered.push_back(projectURL);
    log("RecoveryCoordinator: recovered " + path + " through " + secondsText(duration) + "s");
    return outcome;
}

// The cursor marks the end of covered time. Take A [0,10] media 10, B [9.5,15] media 5.5 and C
// [15.03,20] media 5. A is kept and the cursor moves to 10. B is trimmed to [10,15] with media 5.
// C starts within the tolerance, so it keeps [15.03,20]. A later D [30,35] opens a hole and is
// kept in place.
std::vector<MediaChunkDescriptor> RecoveryCoordinator::screenTimeline(const std::vector<MediaChunkDescriptor>& sorted,
                                                                      std::vector<std::string>& dropped) {
    std::vector<MediaChunkDescriptor> timeline;
    if (sorted.empty()) return timeline;
    double cursor = sorted.front().sessionStart;
    for (MediaChunkDescriptor chunk : sorted) {
        if (chunk.sessionStart > cursor + joinTolerance) {
            // A hole: the chunk keeps its own place and the timeline goes on from it.
            cursor = chunk.sessionStart;
        }
        // A chunk wholly inside covered time is dropped.
        if (chunk.sessionEnd <= cursor) {
            dropped.push_back(chunk.relativePath);
            continue;
        }
        if (chunk.sessionStart < cursor) {
            chunk.mediaDuration = std::max(0.0, chunk.mediaDuration - (cursor - chunk.sessionStart));
            chunk.sessionStart = cursor;
        }
        // The end is capped so a chunk never claims more session time than it has media.
        chunk.sessionEnd = std::min(chunk.sessionEnd, chunk.sessionStart + chunk.mediaDuration);
        if (chunk.sessionStart >= chunk.sessionEnd) {
            dropped.push_back(chunk.relativePath);
            continue;
        }
        cursor = chunk.sessionEnd;
        timeline.push_back(std::move(chunk));
    }
    return timeline;
}

// Prefixes are matched case-sensitively and only .mp4 or .m4a names are returned. Any listing
// error returns an empty list, which suppresses orphan reports.
std::vector<std::string> RecoveryCoordinator::mediaFiles(const fs::path& projectURL,
                                                         const std::vector<std::string_view>& prefixes) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(projectURL, error);
    for (fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
        std::string name = entries->path().filename().string();
        const bool prefixed = std::any_of(prefixes.begin(), prefixes.end(),
                                          [&name](std::string_view prefix) { return name.starts_with(prefix); });
        if (prefixed && hasMediaExtension(name)) names.push_back(std::move(name));
    }
    if (error) return {};
    std::sort(names.begin(), names.end());
    return names;
}

// recoverPackage passes the journal's createdAt as now, so updatedAt becomes the take's creation
// time.
void RecoveryCoordinator::saveRecoveredEditState(const fs::path& projectURL, double duration,
                                                 const std::string& now) const {
    EditState state;
    try {
        state = store.loadEditState(projectURL);
    } catch (const std::exception&) {
        // An edit state that is missing or unreadable is replaced by an initial one spanning the
        // duration.
        state = EditState::initial(duration, now, std::nullopt, std::nullopt, std::nullopt);
    }
    std::vector<EditSegment> kept;
    for (const EditSegment& segment : state.segments) {
        // Segments are clamped to [0,duration] and reset to speed 1 and unmuted. With duration
        // 18.5, [10,25] becomes [10,18.5], while [20,25] shrinks to nothing and is dropped.
        const double start = std::max(0.0, std::min(segment.start, duration));
        const double end = std::max(start, std::min(segment.end, duration));
        if (start < end) kept.emplace_back(segment.id, start, end, 1.0, false);
    }
    // With no segment left, a single "s1" covers the whole duration.
    if (kept.empty()) kept.emplace_back("s1", 0.0, duration, 1.0, false);
    state.segments = std::move(kept);
    state.updatedAt = now;
    store.saveEditState(state, projectURL);
}

}  // namespace brivel
