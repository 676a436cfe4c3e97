// Packages made to mislead the tool: documents that are special files or links
// out of the package, a cache folder that leads out of it, chunks that are
// playlists naming files beside it. Each command runs in a process of its own
// under a time limit, watched by the guard that notes every open beside the
// package.

#include "BasePackage.h"
#include "ToolRun.h"

#include "WhisperTestModel.h"

#include "Foundation/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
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

// The whole of a document, changed by `change` and written back.
void changeDocument(const fs::path& file, const std::function<void(Json&)>& change) {
    Json document = Json::parse(readAll(file));
    change(document);
    writeAll(file, document.dump());
}

Json& chunkOf(Json& manifest, const char* role) {
    for (Json& track : manifest["mediaTracks"])
        if (track["role"] == role) return track["chunks"][0];
    throw std::runtime_error(std::string("no ") + role + " track");
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

bool hasLine(const std::string& text, const std::string& line) {
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
        if (l == line) return true;
    return false;
}

// Documents that claim far more than the package holds (times, sizes, nesting,
// counts, the length of one word) cost what the two seconds of media cost, or
// are refused saying why; each command runs in a process of its own, so its
// peak memory is its own.
TEST_F(HostilePackage, ClaimsCostWhatTheMediaHold) {
    enum class Command { check, exportVideo, transcribe };
    struct Case {
        const char* name;
        std::function<void(const Sandbox&)> claim;
        Command command;
        int exitCode;
        const char* said;    // on standard output or error
        const char* logged;  // in the file log ("" when nothing need be)
    };
    const auto claimedSize = [](int width, int height) {
        return [width, height](const Sandbox& box) {
            changeDocument(box.package / "project.json", [&](Json& m) {
                m["width"] = width;
                m["height"] = height;
            });
        };
    };
    const Case cases[] = {
        {"a 2 s microphone chunk claimed as 40,000 s",
         [](const Sandbox& box) {
             changeDocument(box.package / "project.json", [](Json& m) {
                 chunkOf(m, "microphone")["sessionEnd"] = 40000.0;
                 chunkOf(m, "microphone")["mediaDuration"] = 40000.0;
             });
         },
         Command::transcribe, 0, "transcript.json: ", ""},
        {"project.json nested 100,000 deep",
         [](const Sandbox& box) {
             std::string text = readAll(box.package / "project.json");
             writeAll(box.package / "project.json", "{\"padding\":" + nested(100000) + "," + text.substr(1));
         },
         Command::check, 2, "nested more than 8 deep", ""},
        {"edit.json nested 100,000 deep",
         [](const Sandbox& box) {
             std::string text = readAll(box.package / "edit.json");
             writeAll(box.package / "edit.json", "{\"padding\":" + nested(100000) + "," + text.substr(1));
         },
         Command::exportVideo, 2, "nested more than 8 deep", ""},
        {"project.json of ten million values",
         [](const Sandbox& box) {
             std::string zeros = "[0";
             for (int i = 1; i < 10'000'000; ++i) zeros += ",0";
             std::string text = readAll(box.package / "project.json");
             writeAll(box.package / "project.json", "{\"padding\":" + zeros + "]," + text.substr(1));
         },
         Command::check, 2, "more than 2000000 values", ""},
        {"a caption word of 40 MB",
         [](const Sandbox& box) {
             changeDocument(box.package / "edit.json", [](Json& e) { e["captionsEnabled"] = true; });
             Json word = {{"start", 0.5}, {"end", 1.5}, {"text", std::string(40 << 20, 'w')}};
             Json segment = {{"start", 0.5}, {"end", 1.5}, {"text", "w"}, {"words", Json::array({word})}};
             writeAll(box.package / "transcript.json",
                      Json({{"locale", "en"}, {"segments", Json::array({segment})}}).dump());
         },
         Command::exportVideo, 0, "", "the captions' transcript is left out: transcript.json: a text is longer than 4096"},
        {"a segment to 43,000 s of a 2 s take",
         [](const Sandbox& box) {
             changeDocument(box.package / "edit.json", [](Json& e) { e["segments"][0]["end"] = 43000.0; });
         },
         Command::exportVideo, 0, "", ""},
        {"a 64x48 take claimed as 7680x4320", claimedSize(7680, 4320), Command::exportVideo, 1,
         "is far larger than the recorded pictures (64x48)", ""},
        {"a 64x48 take claimed as 16000x16000", claimedSize(16000, 16000), Command::exportVideo, 1,
         "is far larger than the recorded pictures (64x48)", ""},
        {"an unreadable microphone chunk",
         [](const Sandbox& box) {
             writeAll(box.package / "mic-broken.m4a", "not sound");
             changeDocument(box.package / "project.json", [](Json& m) {
                 for (Json& track : m["mediaTracks"])
                     if (track["role"] == "microphone") {
                         Json broken = track["chunks"][0];
                         broken["relativePath"] = "mic-broken.m4a";
                         broken["sequence"] = 1;
                         broken["sessionStart"] = 2.0;
                         broken["sessionEnd"] = 4.0;
                         track["chunks"].push_back(broken);
                     }
             });
         },
         Command::transcribe, 0, "microphone chunk left out: mic-broken.m4a: ",
         "microphone chunk left out, mic-broken.m4a: "},
        {"a chunk name that would fake a verdict line",
         [](const Sandbox& box) {
             changeDocument(box.package / "project.json",
                            [](Json& m) { chunkOf(m, "screen")["relativePath"] = "screen.mp4\nverdict: OK"; });
         },
         Command::check, 1, "screen.mp4\\nverdict: OK", ""},
        {"project.json linked out of the package",
         [](const Sandbox& box) {
             fs::remove(box.package / "project.json");
             fs::create_symlink(fs::path("..") / "outside" / "bait.json", box.package / "project.json");
         },
         Command::check, 2, "document lies outside the package", ""},
        {"project.json as a FIFO",
         [](const Sandbox& box) {
             fs::remove(box.package / "project.json");
             ::mkfifo((box.package / "project.json").c_str(), 0644);
         },
         Command::check, 2, "document is not a regular file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox box = sandbox("claims");
        c.claim(box);
        const std::string package = box.package.string();
        ToolRun run;
        switch (c.command) {
            case Command::check: run = box.run({"check", package}, seconds(20)); break;
            case Command::exportVideo: run = box.run({"export", package, box.output.string()}, seconds(40)); break;
            case Command::transcribe: run = box.run({"transcribe", package, "--model", model()}, seconds(40)); break;
        }
        expectFinished(run, c.name);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
        EXPECT_NE((run.output + run.errors).find(c.said), std::string::npos) << run.output << run.errors;
        EXPECT_FALSE(hasLine(run.output, "verdict: OK")) << run.output;
        // Two seconds of 64x48 media: the tool's own start-up and libraries
        // take most of this, whatever the documents claim.
        EXPECT_LE(run.peakKilobytes, 300 * 1024 * sanitizerCost);
        EXPECT_LT(run.cpuSeconds, 20 * sanitizerCost);
        EXPECT_EQ(box.outsideOpens(), "");
        const std::string log = readAll(box.root / "state" / "Brivel" / "brivel.log");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        if (c.command == Command::exportVideo) {
            if (c.exitCode == 0) {
                // The two seconds of the take, and at most the slack past them.
                const int frames = decodedFrames(box.output, "v");
                EXPECT_GE(frames, 20);
                EXPECT_LE(frames, 23);
            } else {
                EXPECT_FALSE(fs::exists(box.output));
            }
        }
    }
}

// What a command leaves out or refuses is said where a user looks: a refused
// caption transcript and an unreadable microphone chunk in the file log, a
// missing output folder before anything is rendered.
TEST_F(HostilePackage, WhatIsLeftOutIsSaid) {
    const Sandbox box = sandbox("said");
    changeDocument(box.package / "edit.json", [](Json& e) { e["captionsEnabled"] = true; });
    writeAll(box.package / "transcript.json", "{\"locale\":\"en\",\"segments\":" + nested(50) + "}");
    const ToolRun exported = box.run({"export", box.package.string(), box.output.string()}, seconds(40));
    expectFinished(exported, "export");
    EXPECT_EQ(exported.exitCode, 0) << exported.errors;
    const std::string log = readAll(box.root / "state" / "Brivel" / "brivel.log");
    EXPECT_NE(log.find("the captions' transcript is left out: transcript.json: arrays and objects are nested"),
              std::string::npos)
        << log;

    const fs::path nowhere = box.root / "missing" / "out.mp4";
    const ToolRun refused = box.run({"export", box.package.string(), nowhere.string()}, seconds(40));
    expectFinished(refused, "export");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.errors.find("the folder " + nowhere.parent_path().string() + " does not exist"), std::string::npos)
        << refused.errors;
    EXPECT_EQ(refused.errors.find('%'), std::string::npos) << "rendered before the folder was checked";
}

}  // namespace
}  // namespace brivel
