/*
 * Appends one project package (the source) to the end of another (the target). It first checks
 * that the two are distinct and compatible, then snapshots the target's documents. The source is
 * copied into a staging folder under takes and renamed to takes/<uuid>. Then the edit state,
 * cursor track and manifest are written, with the source's chunks and cursor events shifted by the
 * target's duration. A failure in that phase removes both take folders and restores each document
 * already written from its snapshot. On success the target's derived folder and the source package
 * are removed. Environment supplies ids, the clock and a beforeStep hook called before each Step.
 */
#include "ProjectClipAppender.h"

#include "PackageDocument.h"
#include "PackageFolder.h"

#include "Foundation/Json.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

namespace brivel {

namespace fs = std::filesystem;

namespace {

constexpr const char* takesFolderName = "takes";
constexpr const char* derivedFolderName = "derived";

// Gives the error's message text; a value outside the enum gives "unknown".
const char* kindName(ProjectClipAppendError::Kind kind) {
    switch (kind) {
        case ProjectClipAppendError::Kind::missingCursor: return "missingCursor";
        case ProjectClipAppendError::Kind::corruptCursor: return "corruptCursor";
        case ProjectClipAppendError::Kind::sameProject: return "sameProject";
        case ProjectClipAppendError::Kind::targetNeedsChunkTimeline: return "targetNeedsChunkTimeline";
        case ProjectClipAppendError::Kind::sourceNeedsChunkTimeline: return "sourceNeedsChunkTimeline";
        case ProjectClipAppendError::Kind::incompatibleFormat: return "incompatibleFormat";
        case ProjectClipAppendError::Kind::invalidSourceDuration: return "invalidSourceDuration";
    }
    return "unknown";
}

void throwIfCancelled(const std::stop_token& cancel) {
    if (cancel.stop_requested()) throw ClipAppendCancelled();
}

// The whole content of a regular file, or no value when it cannot be read.
// A document of a package as it is now, for a roll-back; no value when it cannot be read.
std::optional<std::string> documentBytes(const fs::path& package, const std::string& name) {
    // Any filesystem_error (missing, outside the package, too large) gives no value, which the
    // roll-back treats as "remove the file".
    try {
        return PackageDocument::read(package, name);
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

// Whether `outer` is a proper ancestor of `inner` (both normalised).
bool contains(const fs::path& outer, const fs::path& inner) {
    // Components are compared one by one: /a/b contains /a/b/c but not /a/bc, and no path contains
    // itself.
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end() && i != inner.end(); ++o, ++i) {
        if (*o != *i) return false;
    }
    return o == outer.end() && i != inner.end();
}

fs::path normalised(const fs::path& path) {
    std::error_code error;
    // Links are resolved in the part of the path that exists; if that fails, the path is
    // normalised lexically instead.
    fs::path canonical = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) canonical = fs::absolute(path).lexically_normal();
    if (canonical.has_filename()) return canonical;
    // A trailing separator leaves an empty filename; dropping it makes "x/" compare equal to "x".
    return canonical.parent_path();  // "x/" -> "x"
}

// One package given twice, under any spelling or link, or one package inside the other.
bool overlapping(const fs::path& source, const fs::path& target) {
    std::error_code error;
    // equivalent() reports an error when either path is missing; the normalised comparison below
    // still runs.
    if (fs::equivalent(source, target, error) && !error) return true;
    const fs::path a = normalised(source), b = normalised(target);
    return a == b || contains(a, b) || contains(b, a);
}

// A cursor track named by a manifest: the file through PackagePath, read and decoded.
CursorTimeline loadNamedCursor(const ProjectStore& store, const fs::path& package,
                               const std::optional<std::string>& cursorFile) {
    // A manifest that names no cursor file gives an empty timeline.
    if (!cursorFile) return CursorTimeline{};
    const std::optional<fs::path> file = store.mediaURL(package, *cursorFile);
    // The fallback path is used only to name the file in the error.
    const fs::path url = file ? *file : package / *cursorFile;
    if (!file) throw ProjectClipAppendError(ProjectClipAppendError::Kind::missingCursor, url);
    // A filesystem_error (missing, outside the package, too large) becomes missingCursor. Any
    // other exception, including decoding errors, becomes corruptCursor. The catch order matters
    // because filesystem_error is itself a std::exception.
    try {
        return PackageDocument::cursorTimeline(package, *cursorFile);
    } catch (const fs::filesystem_error&) {
        throw ProjectClipAppendError(ProjectClipAppendError::Kind::missingCursor, url);
    } catch (const std::exception&) {
        throw ProjectClipAppendError(ProjectClipAppendError::Kind::corruptCursor, url);
    }
}

ProjectManifest mergedManifest(const ProjectManifest& target, const ProjectManifest& source, double offset,
                               std::vector<MediaTrackDescriptor> tracks) {
    ProjectManifest merged = target;
    // The version is raised to at least 2 and never lowered.
    merged.version = std::max<std::int64_t>(target.version, 2);
    // The standard cursor name is used whenever either side has a cursor track, because the merged
    // track is saved under that name.
    merged.cursorFile = (target.cursorFile || source.cursorFile) ? std::optional<std::string>(ProjectStore::cursorFileName)
                                                                 : std::nullopt;
    // A target of 30 seconds and a source of 12 seconds give 42.
    merged.durationSeconds = offset + source.durationSeconds;
    merged.mediaTracks = std::move(tracks);
    return merged;
}

CursorTimeline mergedCursor(const CursorTimeline& target, const CursorTimeline& source, double offset) {
    std::vector<CursorEvent> events = target.events();
    for (CursorEvent event : source.events()) {
        event.t += offset;
        events.push_back(event);
    }
    return CursorTimeline(std::move(events));  // stable by t: the target's events first at equal times
}

// What the target held before the append touched it, so that a failure puts it back byte for byte.
struct TargetBefore {
    std::optional<std::string> manifest;
    std::optional<std::string> editState;
    std::optional<std::string> cursor;  // "cursor.json", whatever the manifest names
    // Decides whether the roll-back may remove the takes folder.
    bool takesFolderExisted = false;
};

}  // namespace

ProjectClipAppendError::ProjectClipAppendError(Kind kind, std::optional<fs::path> file)
    : errorKind(kind), fileURL(std::move(file)), text(kindName(kind)) {
    // The text reads like "missingCursor(/path/to/file)" when a file is given.
    if (fileURL) text.append("(").append(fileURL->string()).append(")");
}

ProjectClipAppender::ProjectClipAppender() : ProjectClipAppender(Environment{}) {}

// A null id generator or clock is replaced by the live one; beforeStep may stay empty.
ProjectClipAppender::ProjectClipAppender(Environment environment)
    : ids(environment.ids ? environment.ids : std::make_shared<IdGeneratorLive>()),
      clock(environment.clock ? environment.clock : std::make_shared<ClockLive>()),
      beforeStep(std::move(environment.beforeStep)) {}

std::string ProjectClipAppender::newUuid() const { return ids->makeUuid(); }

std::string ProjectClipAppender::newLowercaseUuid() const { return IdGenerator::lowercased(newUuid()); }

std::string ProjectClipAppender::currentIsoTime() const { return IsoDate::format(clock->now()); }

AppendedProjectClip ProjectClipAppender::appendDetails(const fs::path& source, const fs::path& target,
                                                       std::stop_token cancel) const {
    return appendDetails(
        source, target,
        [this](const EditState& state, double offset, double duration) {
            return appendingEditState(state, offset, duration);
        },
        cancel);
}

fs::path ProjectClipAppender::append(const fs::path& source, const fs::path& target, std::stop_token cancel) const {
    return appendDetails(source, target, cancel).projectURL;
}

// The new segment runs from offset to offset + duration and gets a fresh "clip-" id; updatedAt is
// set from the clock.
EditState ProjectClipAppender::appendingEditState(const EditState& state, double offset, double duration) const {
    EditState appended = state;
    appended.segments.emplace_back("clip-" + newLowercaseUuid(), offset, offset + duration, 1.0, false);
    appended.updatedAt = currentIsoTime();
    return appended;
}

std::vector<MediaTrackDescriptor> ProjectClipAppender::mergedTracks(const ProjectManifest& target,
                                                                    const ProjectManifest& source, double offset,
                                                                    const std::string& directory) {
    std::vector<MediaTrackDescriptor> tracks;
    // A role with no chunks in either manifest gets no track.
    for (const MediaTrackRole role : allMediaTrackRoles) {
        std::vector<MediaChunkDescriptor> chunks = target.mediaChunks(role);
        // Sequences are only an order; a stored one at the very top of the range
        // cannot overflow the count on.
        constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
        // next is one past the highest target sequence: target sequences 0, 1 and 4 give 5, and
        // the source's chunks become 5, 6 and so on.
        std::int64_t next = 0;
        for (const MediaChunkDescriptor& chunk : chunks)
            next = std::max(next, chunk.sequence < top ? chunk.sequence + 1 : top);
        const std::vector<MediaChunkDescriptor> taken = source.mediaChunks(role);
        for (std::size_t i = 0; i < taken.size(); ++i) {
            MediaChunkDescriptor moved = taken[i];
            // Source paths are prefixed with takes/<uuid>, where the copied take will end up.
            moved.relativePath = directory + "/" + taken[i].relativePath;
            // Sequences saturate at the top of the range instead of overflowing.
            moved.sequence = next <= top - static_cast<std::int64_t>(i) ? next + static_cast<std::int64_t>(i) : top;
            moved.sessionStart += offset;
            moved.sessionEnd += offset;
            chunks.push_back(std::move(moved));
        }
        if (!chunks.empty()) tracks.push_back({role, std::move(chunks)});
    }
    return tracks;
}

AppendedProjectClip ProjectClipAppender::appendDetails(const fs::path& sourceURL, const fs::path& targetURL,
                                                       const EditStateTransform& editStateTransform,
                                                       std::stop_token cancel) const {
    using Error = ProjectClipAppendError;
    throwIfCancelled(cancel);
    const fs::path source = sourceURL.lexically_normal();
    const fs::path target = targetURL.lexically_normal();
    // This runs before anything is read or written.
    if (overlapping(source, target)) throw Error(Error::Kind::sameProject);

    const ProjectManifest targetManifest = store.loadManifest(target);
    const ProjectManifest sourceManifest = store.loadManifest(source);
    if (!targetManifest.hasChunkTimeline(MediaTrackRole::screen)) throw Error(Error::Kind::targetNeedsChunkTimeline);
    if (!sourceManifest.hasChunkTimeline(MediaTrackRole::screen)) throw Error(Error::Kind::sourceNeedsChunkTimeline);
    if (targetManifest.width != sourceManifest.width || targetManifest.height != sourceManifest.height ||
        targetManifest.fps != sourceManifest.fps)
        throw Error(Error::Kind::incompatibleFormat);
    const double duration = sourceManifest.durationSeconds;
    // The negated comparison also rejects NaN.
    if (!(duration > 0) || !std::isfinite(duration)) throw Error(Error::Kind::invalidSourceDuration);

    TargetBefore before;
    // The snapshots are taken before any write. A document that cannot be read is recorded as
    // absent.
    before.manifest = documentBytes(target, ProjectStore::manifestFileName);
    before.editState = documentBytes(target, ProjectStore::editStateFileName);
    before.cursor = documentBytes(target, ProjectStore::cursorFileName);
    const EditState targetEdit = store.loadEditState(target);
    const CursorTimeline targetCursor = loadNamedCursor(store, target, targetManifest.cursorFile);
    // Cursor loading may throw; at this point nothing has been written yet.
    const CursorTimeline sourceCursor = loadNamedCursor(store, source, sourceManifest.cursorFile);
    throwIfCancelled(cancel);

    const std::string uuid = newLowercaseUuid();
    const fs::path takes = target / takesFolderName;
    // The staging folder's name starts with a dot and differs from the final take folder only by
    // its prefix.
    const fs::path staging = takes / (".append-" + uuid);
    const fs::path takeDirectory = takes / uuid;
    const std::string relativeDirectory = std::string(takesFolderName) + "/" + uuid;
    const auto step = [this](Step s) {
        if (beforeStep) beforeStep(s);
    };

    std::error_code existsError;
    // Recorded before prepare() may create the folder.
    before.takesFolderExisted = fs::is_directory(takes, existsError);
    step(Step::createTakesFolder);
    // Written into only when it is a folder inside the target, never through a link out of it.
    PackageFolder::prepare(target, takesFolderName);

    // Each flag is set before its save, so a save that throws partway through is still restored.
    bool editWritten = false, cursorWritten = false, manifestWritten = false;
    const double offset = targetManifest.durationSeconds;
    try {
        step(Step::copyTake);
        fs::copy(source, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // A cancellation here throws inside the try and triggers the roll-back.
        throwIfCancelled(cancel);

        const ProjectManifest manifest = mergedManifest(
            targetManifest, sourceManifest, offset, mergedTracks(targetManifest, sourceManifest, offset, relativeDirectory));
        step(Step::transformEditState);
        const EditState edit = editStateTransform(targetEdit, offset, duration);
        const CursorTimeline cursor = mergedCursor(targetCursor, sourceCursor, offset);

        step(Step::moveTakeIntoPlace);
        // The take appears under its final name only once it is complete.
        fs::rename(staging, takeDirectory);
        step(Step::writeEditState);
        editWritten = true;
        store.saveEditState(edit, target);
        // The cursor track is written only when the merged manifest names one.
        if (manifest.cursorFile) {
            step(Step::writeCursor);
            cursorWritten = true;
            store.saveCursorTimeline(cursor, target);
        }
        // The manifest is written last, after the edit state and cursor track it goes with.
        step(Step::writeManifest);
        manifestWritten = true;
        store.saveManifest(manifest, target);
    } catch (...) {
        // Every action on its own: one that fails does not stop the others.
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        // Snapshot bytes are written back; an absent snapshot means the append created the file,
        // so it is removed. Errors are swallowed so the remaining restores still run.
        const auto restore = [&](const char* fileName, const std::optional<std::string>& bytes) {
            try {
                if (bytes) store.restoreDocument(target, fileName, *bytes);
                else fs::remove(target / fileName, ignored);
            } catch (const std::exception&) {
            }
        };
        if (manifestWritten) restore(ProjectStore::manifestFileName, before.manifest);
        if (cursorWritten) restore(ProjectStore::cursorFileName, before.cursor);
        if (editWritten) restore(ProjectStore::editStateFileName, before.editState);
        fs::remove_all(takeDirectory, ignored);
        // Removing a non-empty folder fails, and that error is ignored.
        if (!before.takesFolderExisted) fs::remove(takes, ignored);  // only while empty
        // The original exception propagates after clean-up.
        throw;
    }

    std::error_code ignored;
    // These removals ignore errors, so the append still counts as done if either folder is left
    // behind.
    fs::remove_all(target / derivedFolderName, ignored);
    fs::remove_all(source, ignored);
    // Returns the target, the new take folder, and the offset at which the source now starts.
    return {target, takeDirectory, offset};
}

}  // namespace brivel
