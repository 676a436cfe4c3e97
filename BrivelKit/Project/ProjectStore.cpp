/*
 * Implements ProjectStore on top of PackageDocument for reading and DurableFile for writing. Every
 * read parses within the document's shape, and project.json and recording.json failures are turned
 * into ProjectStoreError. Every write first encodes the whole text and checks it against the
 * shape's limits, so an encoding error touches no file. The multi-document writers (writeProject,
 * beginRecording) encode every document before handing them to DurableFile::writeTogether.
 * Transcript writes also take a process-wide mutex per package path. The store's only state,
 * `flush`, decides whether DurableFile flushes.
 */
#include "ProjectStore.h"

#include "PackageDocument.h"
#include "Foundation/DurableFile.h"
#include "Foundation/NumberFormat.h"

#include "EditModel/PackagePath.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace brivel {

namespace fs = std::filesystem;

namespace {

// The switch has no default, so "unknown" is what a value outside the four enumerators gets, for
// example one cast from an integer.
const char* kindName(ProjectStoreError::Kind kind) {
    switch (kind) {
        case ProjectStoreError::Kind::notAProject: return "notAProject";
        case ProjectStoreError::Kind::corruptManifest: return "corruptManifest";
        case ProjectStoreError::Kind::noRecordingJournal: return "noRecordingJournal";
        case ProjectStoreError::Kind::corruptRecordingJournal: return "corruptRecordingJournal";
    }
    return "unknown";
}

// Reads and decodes a document within the shape of its kind.
template <class T>
T loadDocument(const fs::path& package, const char* fileName, const PackageDocument::Shape& shape) {
    // No error mapping here: filesystem_error and decoding errors reach the caller unchanged, as
    // the header promises for edit.json and transcript.json.
    return T::fromJson(PackageDocument::parse(package, fileName, shape));
}

// Reads project.json or recording.json, mapping every read failure to
// `unreadable` and every decoding failure to `corrupt`, each with the
// underlying reason for the log.
template <class T>
T loadStoreDocument(const fs::path& package, const char* fileName, const PackageDocument::Shape& shape,
                    ProjectStoreError::Kind unreadable, ProjectStoreError::Kind corrupt) {
    // Two try blocks keep reading apart from decoding. The filesystem_error handler must stay
    // first, because filesystem_error derives from std::exception and would otherwise be reported
    // as `corrupt`. Any other parse failure, such as bad JSON syntax, counts as `corrupt`.
    Json document;
    try {
        document = PackageDocument::parse(package, fileName, shape);
    } catch (const fs::filesystem_error& error) {
        throw ProjectStoreError(unreadable, package, error.what());
    } catch (const std::exception& error) {
        throw ProjectStoreError(corrupt, package, error.what());
    }
    try {
        return T::fromJson(document);
    } catch (const std::exception& error) {
        // The file name is prefixed because the error carries only the package, and the same
        // package holds both documents.
        throw ProjectStoreError(corrupt, package, std::string(fileName) + ": " + error.what());
    }
}

// The document's text, refused (JsonEncodingError) when its own reader would refuse
// it: nothing is written that the package's readers cannot read back.
std::string encodeWithin(const Json& document, const char* fileName, const PackageDocument::Shape& shape) {
    // Encoding and the size check both run before any write. The size check is what keeps out a
    // document that its own reader would refuse.
    std::string bytes;
    try {
        bytes = JsonWriter::encode(document, shape.json);
    } catch (const JsonEncodingError& error) {
        throw JsonEncodingError(std::string(fileName) + ": " + error.what());
    }
    if (bytes.size() > shape.maximumBytes) {
        // Sizes are reported in mebibytes, for example 3,145,728 bytes becomes 3 before
        // formatting.
        const auto megabytes = [](std::uintmax_t n) { return NumberFormat::fixed(double(n) / (1024 * 1024), 1) + " MB"; };
        throw JsonEncodingError(std::string(fileName) + " would be " + megabytes(bytes.size()) + ", more than the " +
                                megabytes(shape.maximumBytes) + " it may hold");
    }
    return bytes;
}

// The cursor track's text, written without the tree (millions of events), held to
// what its reader takes.
std::string encodeCursorWithin(const CursorTimeline& timeline) {
    // The value count is worked out from the number of events instead of building a Json tree. For
    // example, 1,000 events give 2 + 5 × 1,000 = 5,002 values. The check runs before encoding, so
    // an oversized timeline is refused without producing its text.
    const PackageDocument::Shape& shape = PackageDocument::cursorTrack;
    const std::size_t values = 2 + 5 * timeline.events().size();  // the object, the list, each event's five
    if (values > shape.json.maximumValues)
        throw JsonEncodingError(std::string(ProjectStore::cursorFileName) + ": the document would hold more than " +
                                std::to_string(shape.json.maximumValues) + " values");
    std::string bytes = timeline.encoded();
    // The integer division rounds the limit in the message down to whole megabytes.
    if (bytes.size() > shape.maximumBytes)
        throw JsonEncodingError(std::string(ProjectStore::cursorFileName) + " would be larger than its " +
                                std::to_string(shape.maximumBytes / (1024 * 1024)) + " MB");
    return bytes;
}

// Because the text is encoded in full first, an encoding error leaves the existing file untouched.
void writeDocument(const Json& document, const fs::path& package, const char* fileName,
                   const PackageDocument::Shape& shape, DurableFile::Flush flush) {
    DurableFile::write(package, fileName, encodeWithin(document, fileName, shape), flush);
}

// Succeeds when the directory already exists and throws filesystem_error when it cannot be made.
void createPackageDirectory(const fs::path& package) { fs::create_directories(package); }

}  // namespace

// The log text is built once here so that what() can return a pointer that stays valid as long as
// the error. An empty reason leaves off the ": " part. operator== ignores the reason.
ProjectStoreError::ProjectStoreError(Kind kind, fs::path package, std::string reason)
    : errorKind(kind), packageURL(std::move(package)), why(std::move(reason)),
      text(std::string(kindName(kind)) + "(" + packageURL.string() + ")" + (why.empty() ? "" : ": " + why)) {}

// A default store with only `flush` changed, so it writes through the same paths as every other
// store.
ProjectStore ProjectStore::unflushed() {
    ProjectStore store;
    store.flush = DurableFile::Flush::skipped;
    return store;
}

ProjectManifest ProjectStore::loadManifest(const fs::path& package) const {
    return loadStoreDocument<ProjectManifest>(package, manifestFileName, PackageDocument::manifest,
                                              ProjectStoreError::Kind::notAProject,
                                              ProjectStoreError::Kind::corruptManifest);
}

// Creates the directory first, unlike saveEditState, which needs the package to exist already.
void ProjectStore::saveManifest(const ProjectManifest& manifest, const fs::path& package) const {
    createPackageDirectory(package);
    writeDocument(manifest.toJson(), package, manifestFileName, PackageDocument::manifest, flush);
}

EditState ProjectStore::loadEditState(const fs::path& package) const {
    return loadDocument<EditState>(package, editStateFileName, PackageDocument::editState);
}

void ProjectStore::saveEditState(const EditState& state, const fs::path& package) const {
    writeDocument(state.toJson(), package, editStateFileName, PackageDocument::editState, flush);
}

// Cursor tracks use their own decoder and encoder rather than the Json tree, since they can hold
// millions of events.
CursorTimeline ProjectStore::loadCursorTimeline(const fs::path& package) const {
    return PackageDocument::cursorTimeline(package, cursorFileName);
}

void ProjectStore::saveCursorTimeline(const CursorTimeline& timeline, const fs::path& package) const {
    DurableFile::write(package, cursorFileName, encodeCursorWithin(timeline), flush);
}

void ProjectStore::create(const fs::path& package, const ProjectManifest& manifest,
                          const std::optional<CameraLayer>& initialCameraLayer,
                          const std::optional<CursorLayer>& initialCursorLayer,
                          std::optional<bool> captionsEnabled) const {
    // A null cursor means only project.json and edit.json are written, and any existing
    // cursor.json stays as it is.
    writeProject(package, manifest, initialCameraLayer, initialCursorLayer, captionsEnabled, nullptr);
}

void ProjectStore::finishTake(const fs::path& package, const ProjectManifest& manifest,
                              const std::optional<CameraLayer>& initialCameraLayer,
                              const std::optional<CursorLayer>& initialCursorLayer, std::optional<bool> captionsEnabled,
                              const CursorTimeline& cursor) const {
    writeProject(package, manifest, initialCameraLayer, initialCursorLayer, captionsEnabled, &cursor);
}

void ProjectStore::writeProject(const fs::path& package, const ProjectManifest& manifest,
                                const std::optional<CameraLayer>& initialCameraLayer,
                                const std::optional<CursorLayer>& initialCursorLayer,
                                std::optional<bool> captionsEnabled, const CursorTimeline* cursor) const {
    // The directory is made before encoding, so an encoding failure can leave an empty directory
    // but never a partial document. The documents are passed in the order manifest, edit state,
    // cursor.
    createPackageDirectory(package);
    const EditState state = EditState::initial(manifest.durationSeconds, manifest.createdAt, initialCameraLayer,
                                               initialCursorLayer, captionsEnabled);
    const std::string manifestBytes = encodeWithin(manifest.toJson(), manifestFileName, PackageDocument::manifest);
    const std::string stateBytes = encodeWithin(state.toJson(), editStateFileName, PackageDocument::editState);
    const std::string cursorBytes = cursor ? encodeCursorWithin(*cursor) : std::string();
    std::vector<DurableFile::Document> documents{{manifestFileName, manifestBytes}, {editStateFileName, stateBytes}};
    if (cursor) documents.push_back({cursorFileName, cursorBytes});
    DurableFile::writeTogether(package, documents, flush);
}

void ProjectStore::beginRecording(const fs::path& package, const RecordingJournal& journal,
                                  const std::optional<CameraLayer>& initialCameraLayer,
                                  const std::optional<CursorLayer>& initialCursorLayer,
                                  std::optional<bool> captionsEnabled) const {
    createPackageDirectory(package);
    // A journal with no duration starts the edit state at 0 seconds. The empty cursor track is
    // encoded directly, without encodeCursorWithin, since it has no events.
    const EditState state = EditState::initial(journal.durationSeconds.value_or(0), journal.createdAt,
                                               initialCameraLayer, initialCursorLayer, captionsEnabled);
    const std::string journalBytes =
        encodeWithin(journal.toJson(), recordingJournalFileName, PackageDocument::recordingJournal);
    const std::string stateBytes = encodeWithin(state.toJson(), editStateFileName, PackageDocument::editState);
    const std::string cursorBytes = CursorTimeline{}.encoded();
    DurableFile::writeTogether(
        package, {{recordingJournalFileName, journalBytes}, {editStateFileName, stateBytes}, {cursorFileName, cursorBytes}},
        flush);
}

RecordingJournal ProjectStore::loadRecordingJournal(const fs::path& package) const {
    return loadStoreDocument<RecordingJournal>(package, recordingJournalFileName, PackageDocument::recordingJournal,
                                               ProjectStoreError::Kind::noRecordingJournal,
                                               ProjectStoreError::Kind::corruptRecordingJournal);
}

void ProjectStore::updateRecordingJournal(const RecordingJournal& journal, const fs::path& package) const {
    writeDocument(journal.toJson(), package, recordingJournalFileName, PackageDocument::recordingJournal, flush);
}

// Uses the error_code overloads throughout so that listing never throws. A failure partway through
// the listing ends the loop, and the packages collected so far are kept.
std::vector<RecoverableRecording> ProjectStore::discoverRecoverableRecordings(const fs::path& folder) const {
    std::vector<fs::path> packages;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return {};
    for (fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const fs::path& path = entries->path();
        const std::string name = path.filename().string();
        // The empty check has to come before front(), which would be undefined on an empty name.
        if (name.empty() || name.front() == '.') continue;
        if (path.extension() == packageExtension) packages.push_back(path);
    }
    // Sorting by the native string makes the result independent of the order the directory lists
    // its entries.
    std::sort(packages.begin(), packages.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

    std::vector<RecoverableRecording> found;
    for (const fs::path& package : packages) {
        // loadStoreDocument turns read and decode failures into ProjectStoreError, so a missing or
        // corrupt journal only skips its package.
        try {
            RecordingJournal journal = loadRecordingJournal(package);
            if (journal.lifecycle == ProjectLifecycle::finalized) continue;
            found.push_back({package, std::move(journal)});
        } catch (const ProjectStoreError&) {
            continue;
        }
    }
    return found;
}

namespace {

// One lock per package path for transcript writes: the editor and a background
// merge of an appended clip may write the same transcript.json.
std::mutex& transcriptLock(const fs::path& package) {
    // The key is the weakly canonical path, so two spellings of one package share a mutex; when
    // that fails, the lexically normal path is used. Entries are never removed, so the returned
    // reference stays valid for the life of the process. registryLock guards only the map and is
    // released before the caller locks the package's mutex.
    static std::mutex registryLock;
    static std::map<fs::path, std::unique_ptr<std::mutex>> locks;
    std::error_code error;
    fs::path key = fs::weakly_canonical(package, error);
    if (error) key = package.lexically_normal();
    std::lock_guard guard(registryLock);
    std::unique_ptr<std::mutex>& lock = locks[key];
    if (!lock) lock = std::make_unique<std::mutex>();
    return *lock;
}

}  // namespace

void ProjectStore::saveTranscript(const Transcript& transcript, const fs::path& package) const {
    std::lock_guard guard(transcriptLock(package));
    writeDocument(transcript.toJson(), package, transcriptFileName, PackageDocument::transcript, flush);
}

bool ProjectStore::updateTranscript(const fs::path& package,
                                    const std::function<std::optional<Transcript>(std::optional<Transcript>)>& change) const {
    // The lock is held across the read, `change` and the write. std::mutex is not recursive, so a
    // `change` that saves the transcript itself would lock it a second time on the same thread.
    std::lock_guard guard(transcriptLock(package));
    std::optional<Transcript> current;
    // Any load failure, including a corrupt file, is handed to `change` as no transcript, and
    // whatever `change` returns replaces it.
    try {
        current = loadTranscript(package);
    } catch (const std::exception&) {
        current.reset();
    }
    const std::optional<Transcript> next = change(std::move(current));
    if (!next) return false;
    writeDocument(next->toJson(), package, transcriptFileName, PackageDocument::transcript, flush);
    return true;
}

Transcript ProjectStore::loadTranscript(const fs::path& package) const {
    return loadDocument<Transcript>(package, transcriptFileName, PackageDocument::transcript);
}

// Any status error reads as false. A directory or another entry with this name also reads as true.
bool ProjectStore::hasTranscript(const fs::path& package) const {
    std::error_code error;
    return fs::exists(package / transcriptFileName, error);
}

void ProjectStore::deleteTranscript(const fs::path& package) const {
    const fs::path file = package / transcriptFileName;
    std::error_code error;
    // symlink_status examines a link itself, not its target, so remove_all deletes the link and
    // never what it points to.
    const fs::file_status status = fs::symlink_status(file, error);
    // "Not there" is done; a status that cannot be read is no proof of that.
    if (status.type() == fs::file_type::not_found) return;
    if (error) throw fs::filesystem_error("cannot delete the transcript", file, error);
    fs::remove_all(file);
}

// Performs no shape or size check: the bytes are put back exactly as they were given.
void ProjectStore::restoreDocument(const fs::path& package, const std::string& fileName,
                                   const std::string& bytes) const {
    DurableFile::write(package, fileName, bytes, flush);
}

std::optional<fs::path> ProjectStore::mediaURL(const fs::path& package, const std::string& file) const {
    return PackagePath::resolve(package, file);
}

}  // namespace brivel
