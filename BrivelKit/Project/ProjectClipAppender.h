#pragma once
// Adds a separately recorded take (the source package) to the end of a project
// (the target package).
//
// The whole take package is copied into the target's "takes/<uuid>" folder, its
// chunked tracks are appended to the target's manifest (paths under
// "takes/<uuid>/", sequence numbers continuing after the target's highest,
// session times moved by the target's duration), an edit-state transform
// extends edit.json (for an append: one new segment over the clip), the take's
// cursor events join cursor.json, the target's "derived" caches are dropped and
// finally the source package is removed.
//
// All or nothing: project.json is written last, and any failure after the copy
// has begun puts every document, cursor.json and the "takes" folder back exactly
// as they were (byte for byte) before the error is rethrown; the source package
// is removed only after the target has been committed. What the rollback cannot
// undo (its own file errors) is not reported.
//
// The appender keeps no state and takes no lock: one caller at a time per
// target. Calls block for their file work; run them off the interface thread.
// Cancellation is honoured on entry, after the cursor files are read and after
// the copy; later the append runs to its end.

#include "ProjectStore.h"

#include "Foundation/IdGenerator.h"
#include "Foundation/IsoDate.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace brivel {

// Why an append was refused. No text for the user: callers word each case.
class ProjectClipAppendError : public std::exception {
public:
    enum class Kind {
        missingCursor = 1,          // a named cursor file cannot be read (payload: that file)
        corruptCursor,              // a named cursor file does not decode (payload: that file)
        sameProject,                // source and target are one package, or one lies inside the other
        targetNeedsChunkTimeline,   // the target has no chunked screen track
        sourceNeedsChunkTimeline,   // the take has no chunked screen track
        incompatibleFormat,         // width, height or fps differ
        invalidSourceDuration,      // the take's duration is not a positive finite number
    };

    explicit ProjectClipAppendError(Kind kind, std::optional<std::filesystem::path> file = std::nullopt);

    Kind kind() const { return errorKind; }
    const std::optional<std::filesystem::path>& file() const { return fileURL; }
    // "missingCursor(/path/cursor.json)", "sameProject", for logs.
    const char* what() const noexcept override { return text.c_str(); }

    bool operator==(const ProjectClipAppendError& other) const {
        return errorKind == other.errorKind && fileURL == other.fileURL;
    }

private:
    Kind errorKind;
    std::optional<std::filesystem::path> fileURL;
    std::string text;
};

// The calling task was cancelled before the append committed; nothing changed.
class ClipAppendCancelled : public std::runtime_error {
public:
    ClipAppendCancelled() : std::runtime_error("clip append cancelled") {}
};

struct AppendedProjectClip {
    std::filesystem::path projectURL;      // the target package
    std::filesystem::path takeProjectURL;  // the take's copy: <target>/takes/<uuid>
    double sessionOffset = 0;              // target session time at which the take's time 0 lies

    bool operator==(const AppendedProjectClip&) const = default;
};

class ProjectClipAppender {
public:
    // (target edit state as loaded, session offset, take duration) -> the edit state to store.
    using EditStateTransform = std::function<EditState(const EditState&, double, double)>;

    // The steps that change the disk, in order; see Environment::beforeStep.
    enum class Step { createTakesFolder, copyTake, transformEditState, moveTakeIntoPlace, writeEditState, writeCursor,
                      writeManifest };

    // What tests replace.
    struct Environment {
        std::shared_ptr<IdGenerator> ids;         // IdGeneratorLive when empty
        std::shared_ptr<const Clock> clock;       // updatedAt of the new edit state; ClockLive when empty
        std::function<void(Step)> beforeStep;     // fault injection: throws to fail that step
    };

    ProjectClipAppender();
    explicit ProjectClipAppender(Environment environment);

    // Appends with the append's own transform: one segment "clip-<uuid>" over
    // [offset, offset + duration] at speed 1, unmuted, and a new updatedAt.
    AppendedProjectClip appendDetails(const std::filesystem::path& source, const std::filesystem::path& target,
                                      std::stop_token cancel = {}) const;
    std::filesystem::path append(const std::filesystem::path& source, const std::filesystem::path& target,
                                 std::stop_token cancel = {}) const;
    // The same with another edit-state transform, called exactly once after the
    // take has been copied and before any document of the target is written.
    AppendedProjectClip appendDetails(const std::filesystem::path& source, const std::filesystem::path& target,
                                      const EditStateTransform& editStateTransform, std::stop_token cancel = {}) const;

    // Track lists of both manifests merged: the take's chunks after the target's
    // in role order, relocated under `directory`, numbered on and shifted by `offset`.
    static std::vector<MediaTrackDescriptor> mergedTracks(const ProjectManifest& target, const ProjectManifest& source,
                                                          double offset, const std::string& directory);

    // New UUIDs from the appender's generator, for transforms that name what they add.
    std::string newUuid() const;  // upper-case
    std::string newLowercaseUuid() const;
    // The current time as the documents store it.
    std::string currentIsoTime() const;

private:
    EditState appendingEditState(const EditState& state, double offset, double duration) const;

    ProjectStore store;
    std::shared_ptr<IdGenerator> ids;
    std::shared_ptr<const Clock> clock;
    std::function<void(Step)> beforeStep;
};

}  // namespace brivel
