/*
 * Exercises ProjectStore on a package folder: beginRecording writes the recording journal, an edit
 * state and an empty cursor track; create and finishTake add the manifest; the loaders either map
 * missing or malformed documents to ProjectStoreError kinds or let filesystem and JSON errors
 * through. Several tests force failures (a 1 KiB file size limit, a folder sitting on a document's
 * name, numbers that cannot be encoded) and then check that the earlier bytes survive and that no
 * ".tmp-" files remain. Two tests race threads: one reader against repeated journal rewrites, and
 * several writers through updateTranscript. The last tests cover the order of recoverable-package
 * discovery and keeping media names inside the package.
 */
#include "Project/ProjectStore.h"

#include "TestSupport.h"

#include <csignal>
#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::readWholeFile;
using testing::writeWholeFile;

// One creation time shared by the samples and by every expected EditState::initial, so stored and
// expected documents carry the same value.
const std::string createdAt = "2026-03-01T09:30:00Z";

// Journal with one finalized screen chunk whose file name contains slashes; the first test relies
// on those slashes being written as "\/" in the encoded JSON.
RecordingJournal sampleJournal() {
    RecordingJournal journal = RecordingJournal::initial({1920, 1080}, 30, true, true, true, RecordingMode::screen,
                                                         std::nullopt, "6F1C2A3B-0000-4000-8000-00000000ABCD", createdAt);
    journal.chunks.push_back({RecordingTrack::screen, "takes/ab/screen-chunk-0001.mp4", 1,
                              TrackChunkLifecycle::finalized, 5.0, 10.0, 123456, std::nullopt});
    return journal;
}

// Manifest with a 12.5 s duration; create and finishTake are expected to derive the edit state
// from it, i.e. EditState::initial(12.5, ...).
ProjectManifest sampleManifest() {
    ProjectManifest manifest = ProjectManifest::standard(12.5, 1920, 1080, 30, true, true, true, createdAt, 100.25,
                                                         100.5, 99.75, 100.0, {}, RecordingMode::screen, std::nullopt);
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
        {MediaTrackRole::screen, {{"screen.mp4", 0, 0.0, 5.0, 5.0, MediaChunkState::sealed}}}};
    return manifest;
}

// The temporary files a durable write leaves behind when it goes wrong.
std::vector<std::string> strayTemporaryFiles(const fs::path& package) {
    std::vector<std::string> stray;
    // The error_code overload keeps a missing package from throwing: the iterator is then the end
    // iterator and the helper returns an empty list.
    std::error_code error;
    // Only the package's top level is scanned, and ".tmp-" may appear anywhere in a file name.
    for (const auto& entry : fs::directory_iterator(package, error))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            stray.push_back(entry.path().filename().string());
    return stray;
}

// Runs `write` with files limited to 1 KiB, so that a larger document stops
// part-way (EFBIG); the error it threw, if it threw one.
std::optional<fs::filesystem_error> errorPastOneKiB(const std::function<void()>& write) {
    // RAII guard: the destructor restores the limit and the signal handler even when write()
    // throws something other than filesystem_error.
    struct Limit {
        rlimit saved{};
        // Member initializers run before the constructor body, so SIGXFSZ is already ignored when
        // the limit drops; otherwise exceeding the limit would kill the test process instead of
        // failing the write with EFBIG.
        void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        Limit() {
            EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
            rlimit small = saved;
            // Only the soft limit is lowered and the hard limit keeps its saved value, so the
            // destructor can raise the soft limit back.
            small.rlim_cur = 1024;
            EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        ~Limit() {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previousHandler);
        }
    } limit;
    // Only filesystem_error is caught and returned; any other exception propagates after limit's
    // destructor has run.
    try {
        write();
    } catch (const fs::filesystem_error& e) {
        return e;
    }
    // nullopt means the write finished despite the limit; callers treat that as a test failure.
    return std::nullopt;
}

TEST(ProjectStore, BeginRecordingMakesThePackageWithItsFirstDocuments) {
    ScratchFolder scratch;
    // The intermediate folders do not exist inside the scratch folder, so beginRecording has to
    // create the whole chain.
    const fs::path package = scratch / "Videos/Brivel/20260301-093000-6f1c2a3b.brivelproj";
    const ProjectStore store;
    CursorLayer cursor;
    // A disabled cursor layer is passed so that edit.json must embed it; the expected value below
    // is built from the same object.
    cursor.enabled = false;
    store.beginRecording(package, sampleJournal(), std::nullopt, cursor, true);

    const std::string journalText = readWholeFile(package / "recording.json");
    // Comparing bytes pins the exact encoding, not just equality after decoding.
    EXPECT_EQ(journalText, JsonWriter::encode(sampleJournal().toJson()));
    EXPECT_NE(journalText.find(R"("file":"takes\/ab\/screen-chunk-0001.mp4")"), std::string::npos);
    // The journal is written as a single line with no trailing newline.
    EXPECT_EQ(journalText.find('\n'), std::string::npos);
    EXPECT_EQ(readWholeFile(package / "edit.json"),
              JsonWriter::encode(EditState::initial(0, createdAt, std::nullopt, cursor, true).toJson()));
    EXPECT_EQ(readWholeFile(package / "cursor.json"), R"({"events":[]})");
    // The manifest is written by create and finishTake, not when recording begins.
    EXPECT_FALSE(fs::exists(package / "project.json"));

    EXPECT_EQ(store.loadRecordingJournal(package), sampleJournal());
    const EditState state = store.loadEditState(package);
    ASSERT_EQ(state.segments.size(), 1u);
    // The single segment ends at the journal's durationSeconds (see the next test), which is 0 for
    // a freshly initialised journal.
    EXPECT_EQ(state.segments[0].end, 0.0);
    EXPECT_EQ(state.updatedAt, createdAt);
    EXPECT_TRUE(store.loadCursorTimeline(package).events().empty());
    EXPECT_TRUE(strayTemporaryFiles(package).empty());
}

TEST(ProjectStore, BeginRecordingUsesTheJournalsDuration) {
    ScratchFolder scratch;
    RecordingJournal journal = sampleJournal();
    journal.durationSeconds = 7.25;
    // The scratch folder itself serves as the package, so the folder already exists here.
    ProjectStore().beginRecording(scratch.path(), journal, std::nullopt, std::nullopt, std::nullopt);
    // at(0) throws if no segment was written, instead of reading out of range.
    EXPECT_EQ(ProjectStore().loadEditState(scratch.path()).segments.at(0).end, 7.25);
}

TEST(ProjectStore, CreateWritesManifestAndEditStateAndLeavesTheRestAlone) {
    ScratchFolder scratch;
    // Missing parents again, this time for a package that create must fill.
    const fs::path package = scratch / "a/b/take.brivelproj";
    const ProjectStore store;
    store.beginRecording(package, sampleJournal(), std::nullopt, std::nullopt, std::nullopt);
    // Replace the empty cursor track with a one-event track so that any rewrite by create would
    // show up.
    writeWholeFile(package / "cursor.json", R"({"events":[{"kind":"move","t":1,"x":0.5,"y":0.5}]})");
    writeWholeFile(package / "screen.mp4", "media");
    const std::string journalBefore = readWholeFile(package / "recording.json");
    const std::string cursorBefore = readWholeFile(package / "cursor.json");

    store.create(package, sampleManifest(), std::nullopt, std::nullopt, std::nullopt);

    EXPECT_EQ(readWholeFile(package / "project.json"), JsonWriter::encode(sampleManifest().toJson()));
    EXPECT_EQ(store.loadManifest(package), sampleManifest());
    // The edit state is rebuilt from the manifest's 12.5 s, replacing the one from beginRecording
    // whose segment ended at 0.
    EXPECT_EQ(store.loadEditState(package),
              EditState::initial(12.5, createdAt, std::nullopt, std::nullopt, std::nullopt));
    // create leaves the journal, the cursor track and media files byte-identical.
    EXPECT_EQ(readWholeFile(package / "recording.json"), journalBefore);
    EXPECT_EQ(readWholeFile(package / "cursor.json"), cursorBefore);
    EXPECT_EQ(readWholeFile(package / "screen.mp4"), "media");
}

// Move events 1/60 s apart at a fixed position; count sets the encoded size: 3 events stay small,
// while 100 exceed the 1 KiB limit used below.
CursorTimeline movesOver(int count) {
    std::vector<CursorEvent> events;
    for (int i = 0; i < count; ++i) events.push_back({i / 60.0, 0.25, 0.75, CursorEventType::move});
    return CursorTimeline(std::move(events));
}

TEST(ProjectStore, FinishingATakeWritesItsCursorTrackBesideTheProject) {
    ScratchFolder scratch;
    const fs::path package = scratch / "take.brivelproj";
    const ProjectStore store;
    store.beginRecording(package, sampleJournal(), std::nullopt, std::nullopt, std::nullopt);
    const std::string journalBefore = readWholeFile(package / "recording.json");

    // finishTake writes the manifest, a fresh edit state and the given cursor track in one call.
    store.finishTake(package, sampleManifest(), std::nullopt, std::nullopt, std::nullopt, movesOver(3));

    EXPECT_EQ(store.loadManifest(package), sampleManifest());
    EXPECT_EQ(store.loadEditState(package), EditState::initial(12.5, createdAt, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(store.loadCursorTimeline(package), movesOver(3));
    // Finishing a take does not rewrite recording.json.
    EXPECT_EQ(readWholeFile(package / "recording.json"), journalBefore);
    EXPECT_TRUE(strayTemporaryFiles(package).empty());
}

// The documents are written first and put in place after: a write that fails
// replaces none of them; a rename that fails keeps those before it.
TEST(ProjectStore, AFailedFinishLeavesNoDocumentHalfReplaced) {
    ScratchFolder scratch;
    const fs::path package = scratch / "take.brivelproj";
    const ProjectStore store;
    store.beginRecording(package, sampleJournal(), std::nullopt, std::nullopt, std::nullopt);
    const std::string editBefore = readWholeFile(package / "edit.json");
    const std::string cursorBefore = readWholeFile(package / "cursor.json");

    // The cursor track, written last, is stopped by the file size limit.
    const auto error = errorPastOneKiB(
        [&] { store.finishTake(package, sampleManifest(), std::nullopt, std::nullopt, std::nullopt, movesOver(100)); });
    // ASSERT stops the test here so that error-> below is never applied to nullopt.
    ASSERT_TRUE(error) << "the write succeeded past the size limit";
    // The streamed message gives the system's wording if the code differs.
    EXPECT_EQ(error->code(), std::errc::file_too_large) << error->what();
    // The reported path is the document's own name, and no temporary file stays behind under
    // another name.
    EXPECT_EQ(error->path1(), package / "cursor.json");
    // The failure came during writing, before any rename, so no manifest appeared and edit.json
    // still holds the beginRecording bytes.
    EXPECT_FALSE(fs::exists(package / "project.json"));
    EXPECT_EQ(readWholeFile(package / "edit.json"), editBefore);
    EXPECT_EQ(readWholeFile(package / "cursor.json"), cursorBefore);
    EXPECT_TRUE(strayTemporaryFiles(package).empty()) << strayTemporaryFiles(package).front();

    // The cursor track's name is taken by a folder: the project before it is in place.
    fs::remove(package / "cursor.json");
    // The child "keep" makes the folder non-empty, so it cannot be replaced and must still be
    // there afterwards.
    fs::create_directories(package / "cursor.json/keep");
    EXPECT_THROW(store.finishTake(package, sampleManifest(), std::nullopt, std::nullopt, std::nullopt, movesOver(3)),
                 fs::filesystem_error);
    // The manifest was renamed into place before the cursor rename failed, and it stays.
    EXPECT_EQ(store.loadManifest(package), sampleManifest());
    EXPECT_TRUE(fs::exists(package / "cursor.json/keep"));
    EXPECT_TRUE(strayTemporaryFiles(package).empty()) << strayTemporaryFiles(package).front();
}

TEST(ProjectStore, SavesAreCanonicalAndRepeatable) {
    ScratchFolder scratch;
    const ProjectStore store;
    store.saveManifest(sampleManifest(), scratch / "new/nested/p.brivelproj");  // creates missing parents
    const std::string first = readWholeFile(scratch / "new/nested/p.brivelproj/project.json");
    store.saveManifest(sampleManifest(), scratch / "new/nested/p.brivelproj");
    // Saving the same manifest twice gives identical bytes.
    EXPECT_EQ(readWholeFile(scratch / "new/nested/p.brivelproj/project.json"), first);
    EXPECT_EQ(first.find('\n'), std::string::npos);
    // rfind at position 0 can only match at the start, so this is a prefix test that fixes the
    // first two members, their order and how 100.5 is printed.
    EXPECT_EQ(first.rfind(R"({"cameraFile":"camera.mp4","cameraStartHostTime":100.5,)", 0), 0u) << first;
    // Masking with perms::all drops special bits; the file must be readable by everyone and
    // writable only by its owner.
    EXPECT_EQ(fs::status(scratch / "new/nested/p.brivelproj/project.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(ProjectStore, StoreErrorsFromRealBadFiles) {
    ScratchFolder scratch;
    const ProjectStore store;
    using Kind = ProjectStoreError::Kind;
    // Selects which loader a case calls.
    enum class Document { manifest, journal };
    struct Case {
        const char* name;
        Document document;
        std::function<void(const fs::path& package)> make;
        Kind expected;
    };
    // The inner lambda captures name and bytes by value, so each case owns its content after this
    // call returns.
    const auto file = [](const char* name, std::string bytes) {
        return [=](const fs::path& package) {
            fs::create_directories(package);
            writeWholeFile(package / name, bytes);
        };
    };
    const auto directoryNamed = [](const char* name) {
        return [=](const fs::path& package) { fs::create_directories(package / name); };
    };
    // Creates the package folder and nothing inside it.
    const auto emptyPackage = [](const fs::path& package) { fs::create_directories(package); };
    // Leaves the package path absent.
    const auto noPackage = [](const fs::path&) {};
    std::string validJournal = JsonWriter::encode(sampleJournal().toJson());
    // Absent documents, and names held by folders, map to the "not there" kinds; bytes that do not
    // parse, are empty or cut short, or have the wrong shape or a wrong member type (a string
    // version) map to the corrupt kinds.
    const Case cases[] = {
        {"no package folder", Document::manifest, noPackage, Kind::notAProject},
        {"missing project.json", Document::manifest, emptyPackage, Kind::notAProject},
        {"unreadable project.json (a folder)", Document::manifest, directoryNamed("project.json"), Kind::notAProject},
        {"project.json not JSON", Document::manifest, file("project.json", "not json {"), Kind::corruptManifest},
        {"project.json empty", Document::manifest, file("project.json", ""), Kind::corruptManifest},
        {"project.json of another shape", Document::manifest, file("project.json", R"({"title":"x"})"),
         Kind::corruptManifest},
        {"project.json an array", Document::manifest, file("project.json", "[1,2]"), Kind::corruptManifest},
        {"project.json with a wrong type", Document::manifest,
         file("project.json", R"({"version":"1","createdAt":"c","screenFile":"s","durationSeconds":1,"width":1,"height":1,"fps":1})"),
         Kind::corruptManifest},
        {"no package folder", Document::journal, noPackage, Kind::noRecordingJournal},
        {"missing recording.json", Document::journal, emptyPackage, Kind::noRecordingJournal},
        {"unreadable recording.json (a folder)", Document::journal, directoryNamed("recording.json"),
         Kind::noRecordingJournal},
        {"recording.json not JSON", Document::journal, file("recording.json", "\x89PNG\r\n"),
         Kind::corruptRecordingJournal},
        {"recording.json cut short", Document::journal,
         file("recording.json", validJournal.substr(0, validJournal.size() / 2)), Kind::corruptRecordingJournal},
        {"recording.json of another shape", Document::journal, file("recording.json", R"({"events":[]})"),
         Kind::corruptRecordingJournal},
    };
    // Each case gets its own numbered package so files from one case never reach the next.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path package = scratch / std::string("case").append(std::to_string(index++)).append(".brivelproj");
        c.make(package);
        try {
            if (c.document == Document::manifest)
                store.loadManifest(package);
            else
                store.loadRecordingJournal(package);
            // Reached only if the loader returned normally.
            ADD_FAILURE() << "no error";
        } catch (const ProjectStoreError& e) {
            // The error must carry both the expected kind and this case's package path; any other
            // exception type escapes the catch and fails the test.
            EXPECT_EQ(e, ProjectStoreError(c.expected, package)) << e.what();
        }
    }
}

TEST(ProjectStore, OtherDocumentsPassTheirOwnErrorsThrough) {
    ScratchFolder scratch;
    const ProjectStore store;
    // The folder exists but holds none of these documents.
    const fs::path package = scratch.path();
    // Missing edit, cursor and transcript files surface as filesystem_error, not as
    // ProjectStoreError.
    EXPECT_THROW(store.loadEditState(package), fs::filesystem_error);
    EXPECT_THROW(store.loadCursorTimeline(package), fs::filesystem_error);
    EXPECT_THROW(store.loadTranscript(package), fs::filesystem_error);
    // "{}" parses as JSON but lacks the members each document needs, so decoding fails.
    for (const char* name : {"edit.json", "cursor.json", "transcript.json"}) writeWholeFile(package / name, "{}");
    EXPECT_THROW(store.loadEditState(package), JsonDecodingError);
    EXPECT_THROW(store.loadCursorTimeline(package), JsonDecodingError);
    EXPECT_THROW(store.loadTranscript(package), JsonDecodingError);
    // Saving a document other than the manifest never creates the package.
    EXPECT_THROW(store.saveEditState(EditState::initial(1, createdAt, std::nullopt, std::nullopt, std::nullopt),
                                     scratch / "missing.brivelproj"),
                 fs::filesystem_error);
    // The failed save must not have created the package folder.
    EXPECT_FALSE(fs::exists(scratch / "missing.brivelproj"));
}

TEST(ProjectStore, FailedWritesLeaveThePreviousDocumentByteIdentical) {
    ScratchFolder scratch;
    const ProjectStore store;
    const fs::path package = scratch / "p.brivelproj";
    store.beginRecording(package, sampleJournal(), std::nullopt, std::nullopt, std::nullopt);
    const std::string editBefore = readWholeFile(package / "edit.json");
    const std::string journalBefore = readWholeFile(package / "recording.json");

    // A non-finite number cannot be encoded: nothing is touched.
    EditState broken = store.loadEditState(package);
    // NaN has no JSON form, so encoding fails before any file is opened.
    broken.segments.at(0).end = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(store.saveEditState(broken, package), JsonEncodingError);
    RecordingJournal brokenJournal = sampleJournal();
    brokenJournal.durationSeconds = std::numeric_limits<double>::infinity();
    // Infinity is rejected the same way for the journal.
    EXPECT_THROW(store.updateRecordingJournal(brokenJournal, package), JsonEncodingError);

    // The write itself fails half-way: the file size limit stops the temporary
    // file after 1 KiB (EFBIG), after it was created and partly written.
    EditState big = store.loadEditState(package);
    // 4096 characters push edit.json past the 1 KiB limit.
    big.updatedAt = std::string(4096, 'x');
    // An error must occur and be EFBIG; a completed write is reported as a failure.
    if (const auto error = errorPastOneKiB([&] { store.saveEditState(big, package); }))
        EXPECT_EQ(error->code(), std::errc::file_too_large) << error->what();
    else
        ADD_FAILURE() << "the write succeeded past the size limit";

    // The rename fails: the target's name is taken by a non-empty folder.
    fs::create_directories(package / "transcript.json/keep");
    // The transcript encodes fine and only the final rename fails.
    EXPECT_THROW(store.saveTranscript(Transcript{"en", {}, createdAt, std::nullopt}, package), fs::filesystem_error);
    // The folder in the way is not removed to make room.
    EXPECT_TRUE(fs::exists(package / "transcript.json/keep"));

    // After all of these failures the documents still hold the bytes from beginRecording, with no
    // temporary files left.
    EXPECT_EQ(readWholeFile(package / "edit.json"), editBefore);
    EXPECT_EQ(readWholeFile(package / "recording.json"), journalBefore);
    EXPECT_TRUE(strayTemporaryFiles(package).empty()) << strayTemporaryFiles(package).front();

    // A package path whose parent is a regular file.
    writeWholeFile(scratch / "plain-file", "x");
    EXPECT_THROW(store.saveManifest(sampleManifest(), scratch / "plain-file/p.brivelproj"), fs::filesystem_error);
    EXPECT_THROW(store.beginRecording(scratch / "plain-file/p.brivelproj", sampleJournal(), std::nullopt,
                                      std::nullopt, std::nullopt),
                 fs::filesystem_error);
    // The blocking file is neither truncated nor replaced.
    EXPECT_EQ(readWholeFile(scratch / "plain-file"), "x");
}

TEST(ProjectStore, ReadersSeeTheOldDocumentOrTheNewOneNeverAMix) {
    ScratchFolder scratch;
    const ProjectStore store;
    const fs::path package = scratch.path();
    RecordingJournal shortJournal = sampleJournal();
    RecordingJournal longJournal = sampleJournal();
    // 398 microphone chunks make the long journal far larger than the short one, so a torn or
    // mixed read would not decode to either.
    for (int i = 2; i < 400; ++i)
        longJournal.chunks.push_back({RecordingTrack::microphone, std::string("mic-chunk-").append(std::to_string(i)).append(".m4a"), i,
                                      TrackChunkLifecycle::finalized, i * 5.0, i * 5.0 + 5.0, 80000, std::nullopt});
    // The short journal exists before the reader starts, so a missing file cannot be blamed on
    // start-up.
    store.updateRecordingJournal(shortJournal, package);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, mixed{0};
    std::jthread reader([&] {
        while (!done.load()) {
            try {
                const RecordingJournal seen = store.loadRecordingJournal(package);
                // Anything equal to neither journal counts as mixed.
                if (!(seen == shortJournal || seen == longJournal)) ++mixed;
            } catch (const ProjectStoreError&) {
                ++mixed;
            }
            ++reads;
        }
    });
    // 60 alternating writes, starting with the long journal at i = 0 and ending with the short one
    // at i = 59.
    for (int i = 0; i < 60; ++i) store.updateRecordingJournal(i % 2 ? shortJournal : longJournal, package);
    // done must be set before join, otherwise the reader loop never exits.
    done = true;
    reader.join();
    // At least one read must have run, or a mixed count of zero would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
}

TEST(ProjectStore, Transcripts) {
    ScratchFolder scratch;
    const ProjectStore store;
    const fs::path package = scratch.path();
    // A fresh package has no transcript.
    EXPECT_FALSE(store.hasTranscript(package));
    // Deleting a transcript that is absent, even from a package that does not exist, is a no-op.
    EXPECT_NO_THROW(store.deleteTranscript(package));
    EXPECT_NO_THROW(store.deleteTranscript(scratch / "no-such.brivelproj"));

    // Non-ASCII text plus a slash, to check how both are encoded.
    const Transcript transcript{"ru", {{0.5, 1.75, "Привет / мир", std::vector<TranscriptWord>{{0.5, 1.0, "Привет"}}}},
                                createdAt, std::string("session")};
    store.saveTranscript(transcript, package);
    EXPECT_TRUE(store.hasTranscript(package));
    EXPECT_EQ(store.loadTranscript(package), transcript);
    // The Cyrillic text is stored as literal UTF-8 while "/" is escaped.
    EXPECT_NE(readWholeFile(package / "transcript.json").find(R"(Привет \/ мир)"), std::string::npos);
    store.deleteTranscript(package);
    EXPECT_FALSE(store.hasTranscript(package));

    // A transcript whose status cannot be read (here a package that is a link
    // loop) may still be there: the delete fails rather than look done.
    fs::create_symlink(scratch / "loop-b", scratch / "loop-a");
    fs::create_symlink(scratch / "loop-a", scratch / "loop-b");
    // The link loop makes the status unreadable, which is reported as an error.
    EXPECT_THROW(store.deleteTranscript(scratch / "loop-a"), fs::filesystem_error);
}

// Two writers of one transcript (the editor and a background merge) each read, change and save it:
// serialized per package, no writer loses what the other saved.
TEST(ProjectStore, TranscriptUpdatesOfOnePackageNeverLoseEachOther) {
    ScratchFolder scratch;
    const ProjectStore store;
    const fs::path package = scratch.path();
    // A callback returning nullopt means nothing is saved, and updateTranscript returns false.
    EXPECT_FALSE(store.updateTranscript(package, [](std::optional<Transcript>) { return std::optional<Transcript>(); }));
    EXPECT_FALSE(store.hasTranscript(package)) << "nothing returned, nothing written";

    // 4 writers × 25 updates must leave exactly 100 segments.
    constexpr int writers = 4, updates = 25;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < updates; ++i) {
                // The same package under another spelling shares the lock.
                const fs::path path = w % 2 ? package : package / "." / "";
                store.updateTranscript(path, [&](std::optional<Transcript> current) {
                    // Whichever update runs first starts from an empty English transcript.
                    Transcript next = current.value_or(Transcript{"en", {}, createdAt, std::string("session")});
                    next.segments.push_back({double(w), double(i), "w" + std::to_string(w), std::nullopt});
                    return std::optional<Transcript>(next);
                });
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // The count reaches 100 only if every read-modify-write saw the save before it.
    EXPECT_EQ(store.loadTranscript(package).segments.size(), std::size_t(writers * updates));
}

TEST(ProjectStore, DiscoversRecoverablePackagesInPathOrder) {
    ScratchFolder scratch;
    const ProjectStore store;
    // A missing folder yields an empty list rather than an error.
    EXPECT_TRUE(store.discoverRecoverableRecordings(scratch / "missing").empty());
    writeWholeFile(scratch / "a-file", "x");
    // So does a path that is a regular file.
    EXPECT_TRUE(store.discoverRecoverableRecordings(scratch / "a-file").empty());

    const fs::path folder = scratch / "Brivel";
    // Writes a journal with the given lifecycle and name as sessionID, and returns the record
    // discovery is expected to report.
    const auto withJournal = [&](const std::string& name, ProjectLifecycle lifecycle) {
        RecordingJournal journal = sampleJournal();
        journal.lifecycle = lifecycle;
        journal.sessionID = name;
        fs::create_directories(folder / name);
        store.updateRecordingJournal(journal, folder / name);
        return RecoverableRecording{folder / name, journal};
    };
    // Made out of order on purpose.
    const RecoverableRecording failed = withJournal("20260301-c.brivelproj", ProjectLifecycle::failed);
    withJournal("20260301-b.brivelproj", ProjectLifecycle::finalized);
    const RecoverableRecording recording = withJournal("20260301-a.brivelproj", ProjectLifecycle::recording);
    const RecoverableRecording recovered = withJournal("20260301-f.brivelproj", ProjectLifecycle::recovered);
    const RecoverableRecording paused = withJournal("20260301-B2.brivelproj", ProjectLifecycle::paused);
    const RecoverableRecording finalizing = withJournal("20260301-e.brivelproj", ProjectLifecycle::finalizing);
    withJournal(".20260301-hidden.brivelproj", ProjectLifecycle::recording);
    withJournal("20260301-x.brivelprojx", ProjectLifecycle::recording);
    withJournal("20260301-y.BRIVELPROJ", ProjectLifecycle::recording);
    // A package whose journal is not valid JSON.
    fs::create_directories(folder / "20260301-d.brivelproj");  // no journal
    writeWholeFile(folder / "20260301-d.brivelproj/recording.json", "{");
    // A package with no journal at all.
    fs::create_directories(folder / "20260301-g.brivelproj");  // empty package
    // A plain file with the package extension.
    writeWholeFile(folder / "20260301-h.brivelproj", "a plain file");

    // Finalized, hidden, wrongly suffixed (the suffix match is case-sensitive), corrupt, empty and
    // plain-file entries are skipped; the rest come in byte order, so "-B2" sorts before "-a"
    // because uppercase letters come before lowercase.
    const std::vector<RecoverableRecording> expected = {paused, recording, failed, finalizing, recovered};
    EXPECT_EQ(store.discoverRecoverableRecordings(folder), expected);
}

TEST(ProjectStore, MediaNamesStayInsideThePackage) {
    ScratchFolder scratch;
    const ProjectStore store;
    const fs::path package = scratch / "p.brivelproj";
    // The folders must exist because the expected value uses fs::canonical, which fails on missing
    // paths.
    fs::create_directories(package / "takes/ab");
    // A valid name resolves under the package's canonical path.
    EXPECT_EQ(store.mediaURL(package, "takes/ab/screen.mp4"), fs::canonical(package) / "takes/ab/screen.mp4");
    // Names that climb out of the package with "..", absolute paths and the empty name all give
    // nullopt.
    for (const char* name : {"../other.brivelproj/screen.mp4", "/etc/passwd", "", "takes/../../x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(store.mediaURL(package, name), std::nullopt);
    }
}

}  // namespace
}  // namespace brivel
