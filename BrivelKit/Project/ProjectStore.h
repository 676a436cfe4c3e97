#pragma once
// The one reader and writer of the JSON documents inside a project package,
// the directory whose name ends in ".brivelproj":
//
//   project.json     ProjectManifest   saveManifest, create
//   edit.json        EditState         saveEditState, create, beginRecording
//   cursor.json      CursorTimeline    saveCursorTimeline, beginRecording (empty)
//   recording.json   RecordingJournal  beginRecording, updateRecordingJournal
//   transcript.json  Transcript        saveTranscript
//
// Media chunk files, "takes/", "derived/", "voiceovers/", "assets/" and
// "thumbnail.jpg" belong to others; the store never writes them.
//
// Every document is written durably: encoded in the canonical form (one line,
// keys sorted, "/" escaped; a non-finite number fails before any file is
// touched), written to a temporary file in the same folder, flushed to disk,
// renamed over the document and the folder flushed. A failure before the
// rename removes the temporary file and leaves the previous document
// byte-identical; readers and a crash see the old document or the new one,
// never a mix. (A failure to flush the folder, the only step after the
// rename, is thrown with the new document already in place.)
//
// Every document is read through PackageDocument: only a regular file inside
// the package, without blocking, up to a size no real document reaches.
//
// Errors: reading project.json and recording.json throws ProjectStoreError;
// reading the other documents throws the underlying error unchanged
// (std::filesystem::filesystem_error for the file, JsonDecodingError for the
// content); every write throws JsonEncodingError or filesystem_error.
//
// The store keeps no state and takes no lock; any thread may call it, and each
// call blocks for its file work. Two writers of the same document must be
// serialized by their owner.

#include "RecordingJournal.h"

#include "EditModel/CameraLayer.h"
#include "EditModel/CursorLayer.h"
#include "EditModel/CursorTimeline.h"
#include "EditModel/EditState.h"
#include "EditModel/ProjectManifest.h"
#include "EditModel/Transcript.h"

#include "Foundation/DurableFile.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

// Why project.json or recording.json of a package could not be used. Carries
// the package directory, not the file, and the underlying reason (a link out of
// the package, a special file, a document past its limits) for logs; no text
// for the user.
class ProjectStoreError : public std::exception {
public:
    enum class Kind {
        notAProject = 1,          // project.json cannot be read (missing or unreadable)
        corruptManifest,          // project.json was read but does not decode as a manifest
        noRecordingJournal,       // recording.json cannot be read
        corruptRecordingJournal,  // recording.json was read but does not decode as a journal
    };

    ProjectStoreError(Kind kind, std::filesystem::path package, std::string reason = {});

    Kind kind() const { return errorKind; }
    const std::filesystem::path& package() const { return packageURL; }
    const std::string& reason() const { return why; }
    // "notAProject(/path/to/x.brivelproj): reason", for logs.
    const char* what() const noexcept override { return text.c_str(); }

    bool operator==(const ProjectStoreError& other) const {
        return errorKind == other.errorKind && packageURL == other.packageURL;
    }

private:
    Kind errorKind;
    std::filesystem::path packageURL;
    std::string why;
    std::string text;
};

class ProjectStore {
public:
    static constexpr const char* packageExtension = ".brivelproj";
    static constexpr const char* manifestFileName = "project.json";
    static constexpr const char* editStateFileName = "edit.json";
    static constexpr const char* cursorFileName = "cursor.json";
    static constexpr const char* recordingJournalFileName = "recording.json";
    static constexpr const char* transcriptFileName = "transcript.json";

    // Every document is replaced whole, so that a crash leaves the old one or the new one,
    // and flushed to disk before a write returns.
    ProjectStore() = default;
    // The same, but not flushed: for a package that is removed moments after it is made
    // (the probe recording's), which only waits on the disk for each flush.
    static ProjectStore unflushed();

    ProjectManifest loadManifest(const std::filesystem::path& package) const;
    // Creates the package directory with its missing parents, then writes project.json.
    void saveManifest(const ProjectManifest& manifest, const std::filesystem::path& package) const;

    EditState loadEditState(const std::filesystem::path& package) const;
    // Does not create the package directory.
    void saveEditState(const EditState& state, const std::filesystem::path& package) const;

    CursorTimeline loadCursorTimeline(const std::filesystem::path& package) const;
    void saveCursorTimeline(const CursorTimeline& timeline, const std::filesystem::path& package) const;

    // At the end of a take: creates the directory, writes project.json, then the
    // first edit state for the manifest's duration, stamped with its createdAt.
    // Leaves cursor.json, recording.json and every other entry alone.
    void create(const std::filesystem::path& package, const ProjectManifest& manifest,
                const std::optional<CameraLayer>& initialCameraLayer,
                const std::optional<CursorLayer>& initialCursorLayer, std::optional<bool> captionsEnabled) const;

    // The same with the take's cursor track as cursor.json: the three documents
    // are flushed together, at about the cost of one.
    void finishTake(const std::filesystem::path& package, const ProjectManifest& manifest,
                    const std::optional<CameraLayer>& initialCameraLayer,
                    const std::optional<CursorLayer>& initialCursorLayer, std::optional<bool> captionsEnabled,
                    const CursorTimeline& cursor) const;

    // Before any track starts: creates the directory, then writes recording.json,
    // the first edit state (the journal's duration or 0, stamped with its
    // createdAt) and an empty cursor track, put in place in that order and
    // flushed together. The first failure is thrown; a document put in place
    // before it stays.
    void beginRecording(const std::filesystem::path& package, const RecordingJournal& journal,
                        const std::optional<CameraLayer>& initialCameraLayer,
                        const std::optional<CursorLayer>& initialCursorLayer,
                        std::optional<bool> captionsEnabled) const;

    RecordingJournal loadRecordingJournal(const std::filesystem::path& package) const;
    void updateRecordingJournal(const RecordingJournal& journal, const std::filesystem::path& package) const;

    // The unfinished packages directly in `folder` (hidden entries skipped), in
    // ascending path order: every "*.brivelproj" whose journal loads and is not
    // finalized. Never fails: an unlistable folder gives an empty list, and a
    // package whose journal is missing or corrupt is skipped.
    std::vector<RecoverableRecording> discoverRecoverableRecordings(const std::filesystem::path& folder) const;

    // Does not create the package directory. Transcript writes of one package are
    // serialized across the process (see updateTranscript).
    void saveTranscript(const Transcript& transcript, const std::filesystem::path& package) const;
    // Reads the package's transcript (none when absent or unreadable), hands it to
    // `change` and saves what `change` returns (nothing when it returns none), all
    // while no other transcript write of the package runs. `change` must not write
    // the transcript itself. Returns whether a transcript was saved.
    bool updateTranscript(const std::filesystem::path& package,
                          const std::function<std::optional<Transcript>(std::optional<Transcript>)>& change) const;
    Transcript loadTranscript(const std::filesystem::path& package) const;
    bool hasTranscript(const std::filesystem::path& package) const;
    // Removes transcript.json when it exists; otherwise does nothing.
    void deleteTranscript(const std::filesystem::path& package) const;

    // Puts a document back exactly as it was: writes `bytes`, its earlier
    // content, through the same durable write as every save. For roll-backs.
    void restoreDocument(const std::filesystem::path& package, const std::string& fileName,
                         const std::string& bytes) const;

    // The file that a name taken from a document denotes inside the package, or
    // no value when the name would leave the package (see PackagePath).
    std::optional<std::filesystem::path> mediaURL(const std::filesystem::path& package,
                                                  const std::string& file) const;

private:
    // project.json, edit.json and, when given, cursor.json, written together.
    void writeProject(const std::filesystem::path& package, const ProjectManifest& manifest,
                      const std::optional<CameraLayer>& initialCameraLayer,
                      const std::optional<CursorLayer>& initialCursorLayer, std::optional<bool> captionsEnabled,
                      const CursorTimeline* cursor) const;

    DurableFile::Flush flush = DurableFile::Flush::toDisk;
};

}  // namespace brivel
