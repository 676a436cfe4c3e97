/*
 * Tests the Exporter end to end on a 4 s package of real chunk files, then inspects the result
 * with ffprobe, frame-counter decoding and the audio mix reader. The fixture points TMPDIR at a
 * folder inside the test's temporary folder for the length of each test and restores it
 * afterwards; leftovers() looks there and for ".part" files next to the outputs, so each test can
 * tell whether the exporter cleaned up. boxOffsets reads and scrambleMediaData rewrites top-level
 * MPEG-4 boxes. One plain test checks how stage progress maps onto overall progress.
 */
#include "Foundation/NumberFormat.h"
#include "RenderEngine/AudioMixBuilderLive.h"
#include "RenderEngine/ExportProgress.h"
#include "RenderEngine/Exporter.h"
#include "RenderEngine/RenderError.h"
#include "EditModel/Transcript.h"

#include "ExportTestMedia.h"
#include "TemporaryFolder.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <limits>

namespace brivel {
namespace {

using test::rms;

TEST(ExportProgress, StagesAndMapping) {
    // The video stage spans 0 to 0.7, so its halfway point is 0.35; the mux stage spans 0.85 to 1,
    // giving 0.925.
    EXPECT_DOUBLE_EQ(ProgressMap::stage(0.5, ExportStages::videoRange), 0.35);
    EXPECT_DOUBLE_EQ(ProgressMap::stage(0.5, ExportStages::muxRange), 0.925);
    // Fractions outside 0..1 are clamped: 2 lands at the audio stage's end, 0.85, and -0.5 at 0.
    // NaN is treated as the stage's start, 0.7.
    EXPECT_DOUBLE_EQ(ProgressMap::stage(2, ExportStages::audioRange), 0.85);
    EXPECT_DOUBLE_EQ(ProgressMap::stage(-0.5, ExportStages::videoRange), 0.0);
    EXPECT_DOUBLE_EQ(ProgressMap::stage(std::numeric_limits<double>::quiet_NaN(), ExportStages::audioRange), 0.7);
    // Without sound the plan keeps video at 0 to 0.7 and has no audio or mux stage.
    const ExportStagePlan silent = ExportStages::plan(false);
    EXPECT_EQ(silent.videoRange, (ProgressRange{0.0, 0.7}));
    EXPECT_FALSE(silent.hasAudio());
    EXPECT_FALSE(silent.muxRange);
    EXPECT_TRUE(ExportStages::plan(true).hasAudio());
    EXPECT_EQ(ExportStages::plan(true), ExportStages::plan(true));
    EXPECT_NE(ExportStages::plan(true), silent);
}

// A 4 s package of real chunk files: the screen as two 2 s chunks of numbered frames
// (320 x 240, 30 fps), the system audio as two 2 s chunks of a 440 Hz tone, the
// microphone as one 4 s chunk of a 1 kHz tone.
class ExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        package = folder / "take.brivelproj";
        // The two screen chunks carry counters 0 to 59 and 60 to 119, so a decoded frame tells
        // which source frame it came from.
        test::writeCounterFile(package / "media/screen-1.mp4", 0, 60, 320, 240);
        test::writeCounterFile(package / "media/screen-2.mp4", 60, 60, 320, 240);
        test::writeTone(package / "media/system-1.m4a", 440, 2, 0);
        // The second system chunk starts 2 s into the tone, so the two pieces join without a phase
        // jump.
        test::writeTone(package / "media/system-2.m4a", 440, 2, 2);
        test::writeTone(package / "media/mic-1.m4a", 1000, 4, 0, 0.25);
        manifest.durationSeconds = 4;
        manifest.width = 320;
        manifest.height = 240;
        manifest.fps = 30;
        manifest.screenFile = "screen.mp4";
        manifest.micFile = "mic.m4a";
        // Each chunk's media duration is its session span, e.g. 2 s for a chunk from 2 to 4.
        const auto chunk = [](std::string path, int sequence, double start, double end) {
            MediaChunkDescriptor c;
            c.relativePath = std::move(path);
            c.sequence = sequence;
            c.sessionStart = start;
            c.sessionEnd = end;
            c.mediaDuration = end - start;
            c.state = MediaChunkState::sealed;
            return c;
        };
        manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
            {MediaTrackRole::screen, {chunk("media/screen-1.mp4", 0, 0, 2), chunk("media/screen-2.mp4", 1, 2, 4)}},
            {MediaTrackRole::systemAudio, {chunk("media/system-1.m4a", 0, 0, 2), chunk("media/system-2.m4a", 1, 2, 4)}},
            {MediaTrackRole::microphone, {chunk("media/mic-1.m4a", 0, 0, 4)}},
        };
        state = EditState::initial(4, "2026-12-12T00:00:00Z", std::nullopt, std::nullopt, std::nullopt);
        // TMPDIR is saved before it is overridden, so TearDown can restore or remove it.
        previousTemp = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
        std::filesystem::create_directories(folder / "tmp");
        setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    }
    void TearDown() override {
        if (previousTemp)
            setenv("TMPDIR", previousTemp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    ExportRequest request(const std::filesystem::path& output) const { return {package, state, manifest, output}; }
    // Any entry in the redirected temporary folder, or any ".part" name beside the outputs, counts
    // as something the exporter left behind.
    bool leftovers() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder / "tmp")) {
            (void)entry;
            return true;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().filename().string().find(".part") != std::string::npos) return true;
        return false;
    }

    test::TemporaryFolder folder;
    std::filesystem::path package;
    ProjectManifest manifest;
    EditState state;
    std::optional<std::string> previousTemp;
};

// Offsets of the top-level "moov" and "mdat" boxes.
std::pair<std::int64_t, std::int64_t> boxOffsets(const std::filesystem::path& file) {
    // Walks top-level boxes: each starts with a 4-byte big-endian size and a 4-byte type. A size
    // of 1 means a 64-bit size follows. A box not found keeps offset -1.
    std::ifstream in(file, std::ios::binary);
    std::int64_t offset = 0, moov = -1, mdat = -1;
    unsigned char header[8];
    while (in.read(reinterpret_cast<char*>(header), 8)) {
        std::uint64_t size = (std::uint64_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        const std::string type(reinterpret_cast<char*>(header) + 4, 4);
        if (type == "moov") moov = offset;
        if (type == "mdat") mdat = offset;
        if (size == 1) {
            unsigned char large[8];
            in.read(reinterpret_cast<char*>(large), 8);
            size = 0;
            for (unsigned char b : large) size = (size << 8) | b;
        }
        // A size under 8, such as 0, would not move the walk forward, so it stops there.
        if (size < 8) break;
        offset += static_cast<std::int64_t>(size);
        in.seekg(offset);
    }
    return {moov, mdat};
}

TEST_F(ExporterTest, EditedExportHasFreezeMutedSpanCaptionsAndTheEditedLength) {
    // Kept: [0, 2) at speed 1 and [2, 4) at speed 2, muted: 3 s of output.
    state.segments = {EditSegment("a", 0, 2, 1, false), EditSegment("b", 2, 4, 2, true)};
    state.screenFreezeRanges = std::vector<TimeRange>{{0.5, 1.0}};
    state.captionsEnabled = true;
    Transcript transcript;
    transcript.locale = "en";
    transcript.createdAt = "2026-12-12T00:00:00Z";
    transcript.timebase = "session";
    transcript.segments.push_back({1.2, 1.8, "hello there", std::vector<TranscriptWord>{{1.3, 1.5, "hello"}, {1.5, 1.7, "there"}}});
    std::ofstream(package / "transcript.json") << JsonWriter::encode(transcript.toJson());

    const auto output = folder / "out.mp4";
    std::vector<double> progress;
    Exporter().exportVideo(request(output), [&](double p) { progress.push_back(p); }, {});

    const Json streams = test::probe(output, "-show_entries stream=codec_name,codec_type,duration");
    ASSERT_EQ(streams["streams"].size(), 2u);
    EXPECT_EQ(streams["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(streams["streams"][1]["codec_name"], "aac");
    // Durations may differ from 3 s by at most one frame period.
    EXPECT_NEAR(*NumberFormat::parse(streams["streams"][0]["duration"].get<std::string>()), 3.0, 1.0 / 30);
    EXPECT_NEAR(*NumberFormat::parse(streams["streams"][1]["duration"].get<std::string>()), 3.0, 1.0 / 30);
    const auto [moov, mdat] = boxOffsets(output);
    EXPECT_GE(moov, 0);
    // The index box must come before the media data.
    EXPECT_LT(moov, mdat);
    ASSERT_FALSE(progress.empty());
    // Progress never goes backwards and ends at exactly 1.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_FALSE(leftovers());

    // Pictures: the freeze holds frame 14 (0.5 s - 1/30) from 0.5 s to 1 s; the
    // second segment plays every second frame.
    const std::vector<int> counters = test::countersOf(output);
    ASSERT_EQ(counters.size(), 90u);
    // Frames 15 to 29 cover 0.5 s to 1 s of output, all showing source frame 14.
    for (int i = 15; i < 30; ++i) EXPECT_EQ(counters[i], 14) << "frame " << i;
    EXPECT_EQ(counters[30], 30);
    // Frame 70 is 70/30 = 2.333 s, 0.333 s into "b"; at speed 2 that is 0.667 s of source after 2
    // s, and 2.667 s x 30 gives counter 80.
    EXPECT_EQ(counters[70], 80);  // 2 s + 2 x 1/3 s of source

    // Captions: a dark box near the bottom while a word is spoken (frame 42, 1.4 s), none at 2.5 s.
    const auto bottomLuma = [&](int index) {
        auto decoder = VideoFileDecoder::open(output);
        for (int i = 0; i < index; ++i) decoder->next();
        const PicturePtr picture = decoder->next()->frame;
        double sum = 0;
        for (int x = 150; x < 170; ++x) sum += picture->data[0][200 * picture->linesize[0] + x];
        return sum / 20;
    };
    // Frame 42 (1.4 s) falls inside "hello" (1.3 to 1.5 s); frame 75 (2.5 s) lies in the second
    // segment, past the transcript's end at 1.8 s.
    EXPECT_LT(bottomLuma(42), 70);
    EXPECT_GT(bottomLuma(75), 90);

    // Sound: the tones play through the first 2 s; the muted second segment is silent.
    const std::vector<float> sound = AudioMixBuilderLive::readTrack(CompositionTrack::wholeFile(output), 0, 3);
    EXPECT_GT(rms(sound, 4800, 91200), 0.2);
    EXPECT_LT(rms(sound, 96000 + 2400, 144000 - 2400), 1e-4);
}

// A recording longer than the longest export exports when its edit is short enough: here the
// second at 13 hours into the take.
TEST_F(ExporterTest, AShortEditOfARecordingLongerThanTwelveHoursExports) {
    // 13 hours is 46800 s. The second chunk of each two-chunk track moves there; the microphone's
    // single chunk is left as it is.
    const double late = 13 * 60 * 60;
    for (MediaTrackDescriptor& track : *manifest.mediaTracks) {
        if (track.chunks.size() < 2) continue;
        track.chunks[1].sessionStart = late;
        track.chunks[1].sessionEnd = late + 2;
    }
    manifest.durationSeconds = late + 2;
    // One second taken 0.5 s into the moved chunk: 30 frames, whose counters start at 60 + 15 = 75
    // and end at 104.
    state.segments = {EditSegment("late", late + 0.5, late + 1.5, 1, false)};
    const auto output = folder / "late.mp4";
    Exporter().exportVideo(request(output), {}, {});
    // The frames counted 60 on in the second chunk: from its 15th picture, one second of them.
    const std::vector<int> counters = test::countersOf(output);
    ASSERT_EQ(counters.size(), 30u);
    EXPECT_EQ(counters.front(), 75);
    EXPECT_EQ(counters.back(), 104);
}

TEST_F(ExporterTest, UntouchedRecordingCopiesTheScreenPackets) {
    // With the cursor off and no other change, the screen can be copied packet by packet.
    state.cursorLayer = CursorLayer{};
    state.cursorLayer->enabled = false;
    const auto output = folder / "copy.mp4";
    Exporter().exportVideo(request(output), {}, {});
    const auto hashes = [](const std::filesystem::path& file) {
        // Lists the SHA-256 hash of every video packet, in order, so copied packets can be
        // compared one by one.
        const Json packets = test::probe(file, "-select_streams v:0 -show_data_hash sha256 -show_entries packet=data_hash");
        std::vector<std::string> list;
        for (const Json& p : packets["packets"]) list.push_back(p["data_hash"].get<std::string>());
        return list;
    };
    std::vector<std::string> source = hashes(package / "media/screen-1.mp4");
    const std::vector<std::string> second = hashes(package / "media/screen-2.mp4");
    source.insert(source.end(), second.begin(), second.end());
    // 2 chunks of 60 frames give 120 source packets, which the output must match exactly.
    ASSERT_EQ(source.size(), 120u);
    EXPECT_EQ(hashes(output), source);
    const Json streams = test::probe(output, "-show_entries stream=codec_name,duration");
    // The sound is still encoded as AAC beside the copied video.
    EXPECT_EQ(streams["streams"][1]["codec_name"], "aac");
    EXPECT_NEAR(*NumberFormat::parse(streams["streams"][0]["duration"].get<std::string>()), 4.0, 1.0 / 30);
}

TEST_F(ExporterTest, CancelledExportLeavesTheEarlierFileAndNoWorkingFolder) {
    // Padding forces rendering, so the export runs through stages and can be cancelled partway.
    state.videoPadding = 5;  // rendered, not copied
    const auto output = folder / "existing.mp4";
    std::ofstream(output) << "earlier export";
    // 0.3 cancels inside the video stage (0 to 0.7); 0.7 cancels at the start of the sound stage.
    for (double cancelAt : {0.3, 0.7}) {
        SCOPED_TRACE(cancelAt);
        // Atomic because the progress callback is also called from the sound's thread.
        std::atomic<double> reached = 0;  // asked by the sound's thread too
        EXPECT_THROW(Exporter().exportVideo(request(output), [&](double p) { reached = p; },
                                            [&] { return reached >= cancelAt; }),
                     RenderCancelled);
        std::ifstream in(output);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "earlier export");
        EXPECT_FALSE(leftovers());
    }
    const auto fresh = folder / "fresh.mp4";
    // Cancelling at once must not create the output at all.
    EXPECT_THROW(Exporter().exportVideo(request(fresh), {}, [] { return true; }), RenderCancelled);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_FALSE(leftovers());
}

TEST_F(ExporterTest, MissingReplacementFailsBeforeAnythingIsWritten) {
    // A microphone edit names replacement media that does not exist in the package.
    state.trackMediaEdits = std::vector<TrackMediaEdit>{
        {"E", MediaTrackRole::microphone, {1, 2}, 0.0, std::string("voiceovers/missing.m4a")}};
    const auto output = folder / "never.mp4";
    try {
        Exporter().exportVideo(request(output), {}, {});
        FAIL() << "the export succeeded";
    } catch (const RenderError& error) {
        EXPECT_EQ(error.message(), "Replacement media is missing");
    }
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_FALSE(leftovers());
}

// Overwrites the media data of an MPEG-4 file, keeping its boxes readable.
void scrambleMediaData(const std::filesystem::path& file) {
    // Reads the whole file, fills everything between the first "mdat" and the following "moov"
    // with 0xff, and writes it back over the same bytes.
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
    const std::size_t mdat = bytes.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    const std::size_t moov = bytes.find("moov", mdat);
    // Stops 4 bytes before "moov" so that box's size field stays intact.
    const std::size_t end = moov == std::string::npos ? bytes.size() : moov - 4;
    for (std::size_t i = mdat + 4; i < end; ++i) bytes[i] = '\xff';
    io.seekp(0);
    io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ExporterTest, AnUnreadableRecordingFailsTheExportAndWritesNothing) {
    // Writes 4096 bytes of a fixed pattern that is not media.
    const auto garbage = [](const std::filesystem::path& file) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919) % 251));
    };
    struct Case {
        const char* name;
        std::function<void(ProjectManifest&, const std::filesystem::path& package)> damage;
        std::optional<std::string> error;  // none: the export succeeds
    };
    const auto singleFileMic = [](ProjectManifest& m) {
        // With the microphone track gone, the manifest's micFile "mic.m4a" is used, which SetUp
        // never writes, hence the "missing" case.
        m.mediaTracks->pop_back();  // the microphone as one file, mic.m4a
    };
    const Case cases[] = {
        {"single-file microphone missing",
         [&](ProjectManifest& m, const std::filesystem::path&) { singleFileMic(m); },
         "could not read the microphone recording \"mic.m4a\": the file is missing"},
        {"single-file microphone damaged",
         [&](ProjectManifest& m, const std::filesystem::path& p) {
             singleFileMic(m);
             garbage(p / "mic.m4a");
         },
         "could not read the microphone recording \"mic.m4a\": the file is not readable media"},
        {"single-file microphone without sound",
         [&](ProjectManifest& m, const std::filesystem::path& p) {
             singleFileMic(m);
             // Screen video copied in as the microphone: readable media, but no sound stream.
             std::filesystem::copy_file(p / "media/screen-1.mp4", p / "mic.m4a");
         },
         "could not read the microphone recording \"mic.m4a\": the file holds no sound"},
        {"single-file microphone whose sound decodes to nothing",
         [&](ProjectManifest& m, const std::filesystem::path& p) {
             singleFileMic(m);
             std::filesystem::copy_file(p / "media/mic-1.m4a", p / "mic.m4a");
             // The sound stream is still listed, but its data is scrambled so nothing decodes.
             scrambleMediaData(p / "mic.m4a");
         },
         "could not read the microphone recording \"mic.m4a\": its sound cannot be decoded"},
        {"every screen chunk damaged",
         [&](ProjectManifest&, const std::filesystem::path& p) {
             garbage(p / "media/screen-1.mp4");
             garbage(p / "media/screen-2.mp4");
         },
         "screen video track is missing"},
        {"single-file screen missing",
         [&](ProjectManifest& m, const std::filesystem::path&) { m.mediaTracks->erase(m.mediaTracks->begin()); },
         "could not read the screen recording \"screen.mp4\": the file is missing"},
        {"one microphone chunk of a chunked track missing: tolerated",
         [&](ProjectManifest&, const std::filesystem::path& p) { std::filesystem::remove(p / "media/mic-1.m4a"); },
         std::nullopt},
    };
    const std::filesystem::path original = package;
    const ProjectManifest originalManifest = manifest;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        package = folder / ("case-" + std::to_string(++number) + ".brivelproj");
        std::filesystem::copy(original, package, std::filesystem::copy_options::recursive);
        manifest = originalManifest;
        c.damage(manifest, package);
        const auto output = folder / "damaged.mp4";
        // Removes the previous case's output so the existence check reflects this case alone.
        std::filesystem::remove(output);
        std::optional<std::string> error;
        try {
            Exporter().exportVideo(request(output), {}, {});
        } catch (const RenderError& e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error);
        // The output must exist exactly when the export succeeded.
        EXPECT_EQ(std::filesystem::exists(output), !c.error.has_value());
        EXPECT_FALSE(leftovers());
    }
}

}  // namespace
}  // namespace brivel
