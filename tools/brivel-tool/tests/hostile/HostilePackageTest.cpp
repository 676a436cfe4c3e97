// Packages made to mislead the tool: documents that are special files or links
// out of the package, a cache folder that leads out of it, chunks that are
// playlists naming files beside it. Each command runs in a process of its own
// under a time limit, watched by the guard that notes every open beside the
// package.

#include "BasePackage.h"
#include "ToolRun.h"

#include "WhisperTestModel.h"

#include "Foundation/Json.h"
#include "Project/ProjectStore.h"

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
    static std::string modelWithTextContext(int tokens) {
        const fs::path file = *root / ("ggml-text-context-" + std::to_string(tokens) + ".bin");
        brivel::testing::WhisperTestModel::write(file, brivel::testing::WhisperTestModel::scriptedWords(), tokens);
        return file.string();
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

// The take's screen recorded at 320x240 in place of 64x48, both chunks.
void screenOf320x240(const Sandbox& box) {
    ASSERT_TRUE(makeMedia("-f lavfi -i testsrc=size=320x240:rate=10 -t 1 -c:v libx264 -pix_fmt yuv420p",
                          box.package / "screen.mp4"));
    fs::copy_file(box.package / "screen.mp4", box.package / "screen-chunk-0001.mp4",
                  fs::copy_options::overwrite_existing);
    changeDocument(box.package / "project.json", [](Json& m) {
        m["width"] = 320;
        m["height"] = 240;
    });
}

// `count` blur regions over the whole picture for the whole take.
void fullFrameRegions(const Sandbox& box, int count) {
    changeDocument(box.package / "edit.json", [count](Json& e) {
        Json regions = Json::array();
        for (int i = 0; i < count; ++i)
            regions.push_back({{"id", std::to_string(i)}, {"x", 0.0}, {"y", 0.0}, {"width", 1.0}, {"height", 1.0},
                               {"mode", "blur"}, {"strength", 24.0}, {"start", 0.0}});
        e["privacyRegions"] = regions;
    });
}

// A WAV file of 16-bit mono samples that says they were taken `rate` times a second.
std::string wavBytes(std::uint32_t rate, std::uint32_t samples) {
    std::string bytes;
    const auto u32 = [&](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    bytes += "RIFF";
    u32(36 + samples * 2);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    bytes += "data";
    u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i * 7919u) & 0x3fff));
    return bytes;
}

// A cursor track of `events` pointer samples, one a millisecond, after a key no
// reader knows holding `ignored` empty objects: 3 bytes a value, within every limit.
void cursorOf(const Sandbox& box, int events, int ignored) {
    std::string text = "{\"padding\":[{}";
    text.reserve(std::size_t(ignored) * 3 + std::size_t(events) * 46 + 64);
    for (int i = 1; i < ignored; ++i) text += ",{}";
    text += "],\"events\":[";
    for (int i = 0; i < events; ++i) {
        if (i > 0) text += ',';
        text += "{\"t\":" + std::to_string(i / 1000) + "." + std::to_string(1000 + i % 1000).substr(1) +
                ",\"type\":\"move\",\"x\":0.5,\"y\":0.25}";
    }
    writeAll(box.package / "cursor.json", text + "]}");
}

// The bytes of every file in the package's "derived" folder.
std::uintmax_t derivedBytes(const Sandbox& box) {
    std::uintmax_t bytes = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(box.package / "derived", error))
        if (entry.is_regular_file()) bytes += entry.file_size();
    return bytes;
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
        std::function<void(const Sandbox&)> after = nullptr;  // what else must hold afterwards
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
        {"1,000 blur regions over the whole of 320x240 pictures",
         [](const Sandbox& box) {
             screenOf320x240(box);
             fullFrameRegions(box, 1000);
         },
         Command::exportVideo, 0, "", ""},
        {"1,001 privacy regions", [](const Sandbox& box) { fullFrameRegions(box, 1001); }, Command::exportVideo, 1,
         "the edit holds 1001 privacy regions, more than 1000", ""},
        {"a take without microphone claimed as 43,000 s, its microphone silenced",
         [](const Sandbox& box) {
             changeDocument(box.package / "project.json", [](Json& m) {
                 m["durationSeconds"] = 43000.0;
                 m.erase("micFile");
                 Json kept = Json::array();
                 for (Json& track : m["mediaTracks"])
                     if (track["role"] != "microphone") kept.push_back(track);
                 m["mediaTracks"] = kept;
             });
         },
         Command::exportVideo, 0, "", "",
         [](const Sandbox& box) { EXPECT_LT(derivedBytes(box), 16u << 20) << "silence written from the claim"; }},
        {"a microphone chunk of 40 KB that says 1 sample a second",
         [](const Sandbox& box) { writeAll(box.package / "mic.m4a", wavBytes(1, 20000)); }, Command::transcribe, 1,
         "its rate of 1 Hz is not between 8000 and 768000 Hz", ""},
        {"microphone chunks at 0 s and 40,000 s",
         [](const Sandbox& box) {
             changeDocument(box.package / "project.json", [](Json& m) {
                 for (Json& track : m["mediaTracks"])
                     if (track["role"] == "microphone") {
                         Json late = track["chunks"][0];
                         late["sequence"] = 1;
                         late["sessionStart"] = 40000.0;
                         late["sessionEnd"] = 40002.0;
                         track["chunks"].push_back(late);
                     }
             });
         },
         Command::transcribe, 1, "s of silence between them, far more than the 4 s of sound they hold", ""},
        {"a cursor track of 15.5 million values in 48 MB", [](const Sandbox& box) { cursorOf(box, 100'000, 15'000'000); },
         Command::exportVideo, 0, "", ""},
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
        // One line a decoder opened would drown the tool's own.
        EXPECT_EQ(run.errors.find("frame threading"), std::string::npos) << run.errors;
        const std::string log = readAll(box.root / "state" / "Brivel" / "brivel.log");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        if (c.after) c.after(box);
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

    // An output that is a folder, or a file of the package itself, is refused before
    // anything is rendered, and the take's own files stay as they were.
    const std::string screen = readAll(box.package / "screen.mp4");
    fs::create_directories(box.root / "folder.mp4");
    const std::pair<fs::path, std::string> outputs[] = {
        {box.root / "folder.mp4", (box.root / "folder.mp4").string() + " is a folder"},
        {box.package / "screen.mp4", (box.package / "screen.mp4").string() + " lies inside the project's package"},
        {box.recordings / "." / "take.brivelproj" / "derived" / "out.mp4", "lies inside the project's package"},
    };
    for (const auto& [output, said] : outputs) {
        SCOPED_TRACE(output.string());
        fs::create_directories(output.parent_path());
        const ToolRun run = box.run({"export", box.package.string(), output.string()}, seconds(40));
        expectFinished(run, "export");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(said), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find('%'), std::string::npos) << "rendered before the output was checked";
    }
    EXPECT_EQ(readAll(box.package / "screen.mp4"), screen);
    EXPECT_TRUE(fs::is_directory(box.root / "folder.mp4"));
}

// A microphone recorded in any of the sound files every reader takes (WAV, MP3,
// FLAC, Ogg, CAF) is checked, and heard in the export: the one place the take's
// sound comes from once its system audio is gone.
TEST_F(HostilePackage, MicrophoneChunksOfEveryKindAreHeard) {
    const std::pair<const char*, const char*> kinds[] = {
        {"WAV", "-c:a pcm_s16le -f wav"}, {"MP3", "-c:a libmp3lame -f mp3"}, {"FLAC", "-c:a flac -f flac"},
        {"Ogg", "-c:a libvorbis -f ogg"}, {"CAF", "-c:a pcm_s16le -f caf"},
    };
    for (const auto& [kind, encoding] : kinds) {
        SCOPED_TRACE(kind);
        const Sandbox box = sandbox("sound-files");
        ASSERT_TRUE(makeMedia(std::string("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 ") + encoding,
                              box.package / "mic.m4a"));
        changeDocument(box.package / "project.json", [](Json& m) {
            Json kept = Json::array();
            for (Json& track : m["mediaTracks"])
                if (track["role"] != "systemAudio") kept.push_back(track);
            m["mediaTracks"] = kept;
        });
        changeDocument(box.package / "edit.json", [](Json& e) { e.erase("trackMediaEdits"); });
        const ToolRun check = box.run({"check", box.package.string()}, seconds(20));
        expectFinished(check, "check");
        EXPECT_EQ(check.exitCode, 0) << check.output;
        const ToolRun exported = box.run({"export", box.package.string(), box.output.string()}, seconds(40));
        expectFinished(exported, "export");
        EXPECT_EQ(exported.exitCode, 0) << exported.errors;
        EXPECT_GT(decodedFrames(box.output, "a"), 0) << "exported without the microphone";
    }
}

// A speech model whose numbers pass for a model's but leave the engine no room to
// work (a text context of 1 or 2 tokens) is refused before the engine runs it.
TEST_F(HostilePackage, SpeechModelsTheEngineCannotRunAreRefused) {
    for (const int tokens : {1, 2}) {
        SCOPED_TRACE(tokens);
        const Sandbox box = sandbox("model");
        fs::remove(box.package / "transcript.json");
        const ToolRun run =
            box.run({"transcribe", box.package.string(), "--model", modelWithTextContext(tokens)}, seconds(40));
        expectFinished(run, "transcribe");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find("unexpected text context " + std::to_string(tokens)), std::string::npos)
            << run.errors;
        EXPECT_FALSE(fs::exists(box.package / "transcript.json"));
    }
}

// Recovery writes nothing its own readers would refuse, and claims no package it
// could not write: a journal within its limit whose manifest would not be. A cursor
// track of millions of events costs what its events hold, read and written back.
TEST_F(HostilePackage, RecoveryWritesOnlyWhatReadsBack) {
    // The cursor track first: a tool run's peak memory, as the kernel counts it, starts
    // from this process's own, which the large journal below raises.
    {
        const Sandbox box = sandbox("recover-cursor");
        cursorOf(box, 100'000, 15'000'000);
        const ToolRun run = box.run({"recover", box.recordings.string()}, seconds(40));
        expectFinished(run, "recover");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("recovered " + box.package.string()), std::string::npos) << run.output;
        EXPECT_LE(run.peakKilobytes, 300 * 1024 * sanitizerCost);
        EXPECT_LT(run.cpuSeconds, 20 * sanitizerCost);
        EXPECT_EQ(ProjectStore().loadCursorTimeline(box.package).events().size(), 100'000u);
    }
    {
        const Sandbox box = sandbox("recover-large");
        // Chunk times that move by a host-clock offset come out longer in the manifest.
        changeDocument(box.package / "recording.json", [](Json& j) {
            j["sessionStartHostTime"] = 100.0;
            j["micStartHostTime"] = 100.1;
            for (int i = 1; i <= 250'000; ++i)
                j["chunks"].push_back({{"track", "microphone"}, {"file", "mic.m4a"}, {"sequence", i},
                                       {"lifecycle", "finalized"}, {"sessionStartSeconds", 0}, {"sessionEndSeconds", 2}});
        });
        const std::string manifest = readAll(box.package / "project.json");
        const ToolRun run = box.run({"recover", box.recordings.string()}, seconds(60));
        expectFinished(run, "recover");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("project.json would be"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("recovered " + box.package.string()), std::string::npos) << run.output;
        EXPECT_EQ(readAll(box.package / "project.json"), manifest);
        // Reading a journal of 30 MB is what its limit allows.
        EXPECT_LE(run.peakKilobytes, 1024 * 1024 * sanitizerCost);
        const ToolRun check = box.run({"check", box.package.string()}, seconds(20));
        EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
    }
}

}  // namespace
}  // namespace brivel
