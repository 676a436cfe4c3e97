// Packages made to mislead the tool: documents that are special files or links
// out of the package, a cache folder that leads out of it, chunks that are
// playlists naming files beside it. Each command runs in a process of its own
// under a time limit, watched by the guard that notes every open beside the
// package.

#include "BasePackage.h"
#include "ToolRun.h"

#include "WhisperTestModel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using namespace test;
using std::chrono::seconds;

class HostilePackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "brivel-hostile.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = new fs::path(pattern);
        base = new BasePackage(*root / "base");
        ASSERT_TRUE(base->ok) << "ffmpeg could not make the base media";
        brivel::testing::WhisperTestModel::write(*root / "ggml-test.bin");
    }
    static void TearDownTestSuite() {
        delete base;
        std::error_code ignored;
        fs::remove_all(*root, ignored);
        delete root;
    }

    Sandbox sandbox(const std::string& name) const { return Sandbox(*root / name, *base); }
    static std::string model() { return (*root / "ggml-test.bin").string(); }

    static void expectFinished(const ToolRun& run, const std::string& what) {
        EXPECT_FALSE(run.timedOut) << what << " hung";
        EXPECT_EQ(run.signal, 0) << what << " crashed";
    }

    static fs::path* root;
    static BasePackage* base;
};
fs::path* HostilePackage::root = nullptr;
BasePackage* HostilePackage::base = nullptr;

// A document that is a FIFO nobody writes to, or a link to an endless device,
// is refused at once by every command that reads it.
TEST_F(HostilePackage, SpecialFilesAsDocumentsFailPromptly) {
    const std::pair<const char*, const char*> cases[] = {
        {"project.json", "fifo"}, {"project.json", "/dev/zero"}, {"edit.json", "fifo"},
        {"recording.json", "/dev/zero"}, {"cursor.json", "fifo"}, {"transcript.json", "/dev/zero"},
    };
    for (const auto& [document, special] : cases) {
        {
            const std::string what = std::string(document) + " as " + special;
            SCOPED_TRACE(what);
            const Sandbox box = sandbox("special");
            fs::remove(box.package / document);
            if (std::string(special) == "fifo") {
                ASSERT_EQ(::mkfifo((box.package / document).c_str(), 0644), 0);
            } else {
                fs::create_symlink(special, box.package / document);
            }
            const std::string package = box.package.string();
            const ToolRun check = box.run({"check", package}, seconds(10));
            const ToolRun exported = box.run({"export", package, box.output.string()}, seconds(20));
            const std::string kind = document;
            if (kind == "project.json") {
                // The one document the transcription reads (before recovery rewrites it).
                const ToolRun transcribed = box.run({"transcribe", package, "--model", model()}, seconds(20));
                expectFinished(transcribed, "transcribe");
                EXPECT_EQ(check.exitCode, 2);
                EXPECT_EQ(exported.exitCode, 2);
                EXPECT_EQ(transcribed.exitCode, 2);
            }
            const ToolRun recovered = box.run({"recover", box.recordings.string()}, seconds(10));
            expectFinished(check, "check");
            expectFinished(exported, "export");
            expectFinished(recovered, "recover");

            if (kind == "edit.json") {
                EXPECT_EQ(exported.exitCode, 2);
            }
            if (kind == "recording.json") {
                EXPECT_EQ(recovered.exitCode, 1);
                EXPECT_NE(recovered.output.find("corruptJournal"), std::string::npos) << recovered.output;
            }
            if (kind == "cursor.json" || kind == "transcript.json") {
                // Optional documents: the export goes on without them.
                EXPECT_EQ(exported.exitCode, 0);
                EXPECT_GT(decodedFrames(box.output, "v"), 0);
            }
        }
    }
}

// Documents that are links to files beside the package are not read through
// the link, and what recovery writes replaces the link, never its target.
TEST_F(HostilePackage, DocumentsLinkedOutsideAreNeitherReadNorWritten) {
    const Sandbox box = sandbox("linked");
    for (const char* document : {"project.json", "edit.json", "cursor.json", "recording.json"}) {
        fs::copy_file(box.package / document, box.outside / document);
        fs::remove(box.package / document);
        fs::create_symlink(fs::path("..") / "outside" / document, box.package / document);
    }
    const std::string package = box.package.string();

    const ToolRun check = box.run({"check", package}, seconds(10));
    expectFinished(check, "check");
    EXPECT_EQ(check.exitCode, 2);
    const ToolRun exported = box.run({"export", package, box.output.string()}, seconds(20));
    expectFinished(exported, "export");
    EXPECT_EQ(exported.exitCode, 2);
    EXPECT_FALSE(fs::exists(box.output));
    const ToolRun recovered = box.run({"recover", box.recordings.string()}, seconds(10));
    expectFinished(recovered, "recover");
    EXPECT_NE(recovered.output.find("corruptJournal"), std::string::npos) << recovered.output;
    EXPECT_EQ(box.outsideOpens(), "");

    // Recovery of a package whose journal is its own but whose edit state and
    // cursor track link out: both start afresh inside the package.
    fs::remove(box.package / "recording.json");
    fs::copy_file(box.outside / "recording.json", box.package / "recording.json");
    const std::string editBefore = readAll(box.outside / "edit.json");
    const std::string cursorBefore = readAll(box.outside / "cursor.json");
    const ToolRun rebuilt = box.run({"recover", box.recordings.string()}, seconds(10));
    expectFinished(rebuilt, "recover");
    EXPECT_NE(rebuilt.output.find("recovered " + package), std::string::npos) << rebuilt.output;
    EXPECT_EQ(box.outsideOpens(), "");
    EXPECT_EQ(readAll(box.outside / "edit.json"), editBefore);
    EXPECT_EQ(readAll(box.outside / "cursor.json"), cursorBefore);
    for (const char* document : {"edit.json", "cursor.json", "project.json"}) {
        EXPECT_FALSE(fs::is_symlink(box.package / document)) << document;
    }
    // The silenced stretch of the edit beside the package did not come in.
    EXPECT_EQ(readAll(box.package / "edit.json").find("trackMediaEdits\":[{"), std::string::npos);
}

// An export writes its silence only into a "derived" folder inside the package.
TEST_F(HostilePackage, DerivedFolderLinkedOutsideIsNotWrittenThrough) {
    const Sandbox box = sandbox("derived");
    fs::create_symlink(box.outside / "derived", box.package / "derived");
    const ToolRun exported = box.run({"export", box.package.string(), box.output.string()}, seconds(20));
    expectFinished(exported, "export");
    EXPECT_EQ(exported.exitCode, 1);
    EXPECT_TRUE(fs::is_empty(box.outside / "derived"));
    EXPECT_FALSE(fs::exists(box.output));
}

// A chunk that is a playlist naming files beside the package opens as nothing:
// the transcription fails and no words from elsewhere reach transcript.json;
// the check reports the chunk and the export reads nothing beside the package.
TEST_F(HostilePackage, PlaylistChunksReadNothingBesideThePackage) {
    const Sandbox box = sandbox("playlist");
    const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n../outside/bait.m4a\n#EXT-X-ENDLIST\n";
    writeAll(box.package / "mic.m4a", playlist);
    fs::remove(box.package / "transcript.json");
    const std::string package = box.package.string();

    const ToolRun transcribed = box.run({"transcribe", package, "--model", model()}, seconds(60));
    expectFinished(transcribed, "transcribe");
    EXPECT_NE(transcribed.exitCode, 0);
    EXPECT_FALSE(fs::exists(box.package / "transcript.json"));

    const ToolRun check = box.run({"check", package}, seconds(10));
    expectFinished(check, "check");
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.output.find("microphone mic.m4a: session=[0.000, 2.000]s mediaDuration=? (unreadable) DESYNC"),
              std::string::npos)
        << check.output;

    writeAll(box.package / "screen-chunk-0001.mp4",
             "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n../outside/bait.mp4\n#EXT-X-ENDLIST\n");
    const ToolRun exported = box.run({"export", package, box.output.string()}, seconds(20));
    expectFinished(exported, "export");
    EXPECT_EQ(box.outsideOpens(), "");
}

}  // namespace
}  // namespace brivel
