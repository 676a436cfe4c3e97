#pragma once
// Crash recovery: turns every take that never finished (its process crashed,
// was killed, or its stop failed totally) into an ordinary project built from
// the chunk files sealed before the interruption.
//
// The application runs scan() once per launch over the recordings folder, off
// the interface thread, and writes each diagnostic to the file log with
// startupLogLine(). A package is rebuilt when its recording.json is in
// lifecycle recording, paused, finalizing or failed; finalized and recovered
// packages are never touched. Rebuilding writes project.json, edit.json,
// cursor.json and, last, recording.json (lifecycle recovered); it never deletes
// or moves a media file. A rebuild that fails part way keeps its unfinished
// journal and is redone from the start at the next scan.
//
// The screen track sets the recovered duration: its sealed chunks are laid on
// the session timeline in order of their start; a chunk wholly covered by
// earlier ones is dropped, an overlapping one is trimmed, and a hole (a screen
// stream restart, or a chunk that was never sealed) stays a hole that the track
// time resolver plays over. The other tracks are cut at the end of the screen.
//
// The coordinator keeps nothing between calls; scan() blocks for its file work
// and may run on any thread. The probe, clock and log it is given must be
// callable from that thread.

#include "ProjectStore.h"

#include "EditModel/MediaChunkDescriptor.h"
#include "Foundation/RawValue.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivel {

enum class RecoveryDiagnosticKind { corruptJournal, noRecoverableChunks, invalidChunk, orphanMedia, writeFailed };

template <>
struct JsonCoding<RecoveryDiagnosticKind>
    : JsonEnumCodingBase<RecoveryDiagnosticKind, JsonCoding<RecoveryDiagnosticKind>> {
    static constexpr std::pair<RecoveryDiagnosticKind, std::string_view> table[] = {
        {RecoveryDiagnosticKind::corruptJournal, "corruptJournal"},
        {RecoveryDiagnosticKind::noRecoverableChunks, "noRecoverableChunks"},
        {RecoveryDiagnosticKind::invalidChunk, "invalidChunk"},
        {RecoveryDiagnosticKind::orphanMedia, "orphanMedia"},
        {RecoveryDiagnosticKind::writeFailed, "writeFailed"},
    };
};

// One finding of a scan, for the log.
struct RecoveryDiagnostic {
    std::filesystem::path projectURL;  // the package; the scanned folder when it cannot be listed
    RecoveryDiagnosticKind kind = RecoveryDiagnosticKind::writeFailed;
    std::string detail;

    bool operator==(const RecoveryDiagnostic&) const = default;
};

struct RecoveryScanResult {
    std::vector<std::filesystem::path> recovered;  // rebuilt in this scan, in processing order
    std::vector<RecoveryDiagnostic> diagnostics;   // in the order they arose

    bool operator==(const RecoveryScanResult&) const = default;
};

class RecoveryCoordinator {
public:
    // Seconds of playable media in a chunk file of a track of that role, or no
    // value when it is missing, unplayable or holds no stream of the role's kind.
    using DurationProbe = std::function<std::optional<double>(const std::filesystem::path&, MediaTrackRole)>;
    using Now = std::function<std::string()>;
    using Log = std::function<void(std::string_view)>;

    // Defaults: MediaDurationProbe::duration, the current ISO 8601 time, FileLog::log.
    explicit RecoveryCoordinator(ProjectStore store, DurationProbe durationProbe = {}, Now now = {}, Log log = {});

    // Rebuilds every unfinished package directly in `folder` (hidden entries
    // skipped), in ascending path order. Never throws.
    RecoveryScanResult scan(const std::filesystem::path& folder) const;
    RecoveryScanResult recover(const std::filesystem::path& folder) const { return scan(folder); }

    // "startup recovery orphanMedia: /path/x.brivelproj — Unreferenced media was left untouched: ..."
    static std::string startupLogLine(const RecoveryDiagnostic& diagnostic);

private:
    struct Outcome {
        std::vector<std::filesystem::path> recovered;
        std::vector<RecoveryDiagnostic> diagnostics;
    };

    Outcome recoverPackage(const std::filesystem::path& projectURL, const RecordingJournal& journal) const;
    void saveRecoveredEditState(const std::filesystem::path& projectURL, double duration,
                                const std::string& now) const;

    // The screen chunks, sorted by start then sequence, laid end to end on the
    // session timeline: overlaps trimmed, holes kept. `dropped` gets the files of
    // chunks that add nothing.
    static std::vector<MediaChunkDescriptor> screenTimeline(const std::vector<MediaChunkDescriptor>& sorted,
                                                            std::vector<std::string>& dropped);
    // Media files directly in the package whose names start with `prefixes`, sorted.
    static std::vector<std::string> mediaFiles(const std::filesystem::path& projectURL,
                                               const std::vector<std::string_view>& prefixes);

    ProjectStore store;
    DurationProbe durationProbe;
    Now now;
    Log log;
};

}  // namespace brivel
