/*
 * Tests SpeechEngineLive end to end with a generated scripted model and audio made by ffmpeg,
 * together with the helpers it relies on: the model file checker, language-code parsing, choosing
 * between a shipped and a downloaded model, and compute-unit settings. The fixture writes the
 * model once per suite into a per-process folder and makes each audio file on first request,
 * reusing it after that. The tests cover the progress steps of a run, the shape of the transcript,
 * and the error case, text and failure kind for missing or damaged models and empty results.
 * Downloads and cancellation use small downloaders defined inside the tests.
 */
#include "Transcription/AudioFileDecoder.h"
#include "Transcription/SpeechEngineLive.h"
#include "Transcription/WhisperModelFile.h"
#include "WhisperTestModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>

namespace brivel {
namespace {

namespace fs = std::filesystem;

// A fixed instant, so that createdAt in transcripts can be compared exactly.
class FixedClock final : public Clock {
public:
    SystemTime now() const override { return SystemTime(std::chrono::seconds(1772357400)); }  // 2026-03-01T09:30:00Z
};

// A scratch folder with the generated model and audio made by the ffmpeg tool.
class SpeechEngineFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("brivel-speech-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        testing::WhisperTestModel::write(folder / "ggml-test.bin");
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    // Files are made only when absent, so tests asking for the same name share one file. A failed
    // ffmpeg call throws with the command text.
    static fs::path audio(const std::string& name, const std::string& lavfiSource, const std::string& codec) {
        const fs::path file = folder / name;
        if (!fs::exists(file)) {
            const std::string command = "ffmpeg -v error -y -f lavfi -i '" + lavfiSource + "' " + codec + " '" +
                                        file.string() + "'";
            if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + command);
        }
        return file;
    }

    static SpeechEngineLive engine(std::optional<fs::path> modelFile) {
        // One thread: the tiny model gains nothing from more, and a busy machine costs a lot.
        const SpeechComputeOptions oneThread{ComputeUnitsOption::cpuOnly, ComputeUnitsOption::cpuOnly,
                                             ComputeUnitsOption::cpuOnly};
        // There is no downloader. A given file is loaded as the shipped model, so its errors use
        // the bundled case; with nullopt there is only the downloads folder, and nothing fills it.
        return SpeechEngineLive("test", folder / "downloads", std::nullopt, oneThread,
                                std::make_shared<FixedClock>(), nullptr, std::move(modelFile));
    }

    static inline fs::path folder;
};

TEST_F(SpeechEngineFixture, TranscribesAMicrophoneTrackThroughTheRealEngine) {
    const fs::path mic = audio("mic-20s.m4a", "sine=frequency=300:sample_rate=48000:duration=20",
                               "-ac 1 -c:a aac -b:a 96k");
    std::vector<double> progress;
    SpeechEngineLive live = engine(folder / "ggml-test.bin");
    const Transcript t = live.transcribe(mic, "auto", [&](double p) { progress.push_back(p); });

    // Progress moves through fixed checkpoints and reaches 1.0 only on success.
    EXPECT_EQ(progress, (std::vector<double>{0.05, 0.4, 0.9, 1.0}));
    // With auto, the locale comes from the language the model detects.
    EXPECT_EQ(t.locale, "en");
    EXPECT_EQ(t.createdAt, "2026-03-01T09:30:00Z");
    EXPECT_EQ(t.timebase, std::nullopt);
    ASSERT_GE(t.segments.size(), 4u);
    // The duration of the decoded 16 kHz samples is the upper bound for every segment end.
    const double duration = AudioFileDecoder::decodeMono16k(mic).size() / 16000.0;
    EXPECT_NEAR(duration, 20, 0.05);
    double previous = 0;
    // Segments start in order, and so do the words within each segment. Each word lies inside its
    // segment and contains no space.
    for (const TranscriptSegment& s : t.segments) {
        SCOPED_TRACE(s.text);
        EXPECT_LE(previous, s.start);
        EXPECT_LE(s.start, s.end);
        EXPECT_LE(s.end, duration + 1e-9);
        EXPECT_FALSE(s.text.empty());
        ASSERT_TRUE(s.words.has_value());
        ASSERT_FALSE(s.words->empty());
        double wordStart = s.start;
        for (const TranscriptWord& w : *s.words) {
            EXPECT_LE(wordStart, w.start);
            EXPECT_LE(w.start, w.end);
            EXPECT_LE(w.end, s.end);
            EXPECT_EQ(w.text.find(' '), std::string::npos);
            wordStart = w.start;
        }
        previous = s.start;
    }
    // The scripted decoder speaks its words in order, two per segment.
    const std::vector<std::string> words = testing::WhisperTestModel::scriptedWords();
    EXPECT_EQ(t.segments[0].words->at(0).text, words[0]);
    // Segment text is its words joined by a single space.
    EXPECT_EQ(t.segments[0].text, words[0] + " " + words[1]);

    // The file form reads back equal.
    EXPECT_EQ(Transcript::fromJson(JsonReader::parse(JsonWriter::encode(t.toJson()))), t);
}

TEST_F(SpeechEngineFixture, ANamedLanguageIsKeptAsGiven) {
    // A stereo 44.1 kHz WAV, unlike the mono 48 kHz AAC in the first test.
    const fs::path mic = audio("mic-3s.wav", "sine=frequency=500:sample_rate=44100:duration=3", "-ac 2");
    const Transcript t = engine(folder / "ggml-test.bin").transcribe(mic, "ru-RU", {});
    // A named locale is returned as given, even though its language code would be ru.
    EXPECT_EQ(t.locale, "ru-RU");
}


std::vector<char> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// trunc replaces earlier contents, because the damage loop reuses one file name.
void writeBytes(const fs::path& file, const std::vector<char>& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A WAV header that announces no samples at all.
fs::path silentEmptyWav(const fs::path& file) {
    const unsigned char header[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                      16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0x3e, 0, 0, 0, 0x7d, 0, 0,
                                      2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    // Writes only the header, with no sample bytes after it.
    writeBytes(file, std::vector<char>(header, header + 44));
    return file;
}

TEST_F(SpeechEngineFixture, DamagedModelsFailWithTheShippedModelMessageAndNeverCrash) {
    // Each damage case starts from a fresh copy of these valid bytes.
    const std::vector<char> good = bytesOf(folder / "ggml-test.bin");
    EXPECT_EQ(WhisperModelFile::problem(folder / "ggml-test.bin"), std::nullopt);
    const std::string firstTensor = "encoder.positional_embedding";
    // The offset of the first tensor's name. tensorsAt is where that tensor's record begins, so
    // cuts at or before it fall in the earlier sections.
    const auto nameAt = std::search(good.begin(), good.end(), firstTensor.begin(), firstTensor.end()) - good.begin();
    const std::size_t tensorsAt = static_cast<std::size_t>(nameAt) - 20;  // n_dims, name length, type, ne[2]

    struct Case { const char* name; std::function<void(std::vector<char>&)> damage; };
    // Overwrites four bytes at the given offset with an int32 in host byte order.
    auto setI32 = [](std::vector<char>& b, std::size_t at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // Each case breaks the file one way: its length, magic, a header field, a length inside the
    // file, a dimension count or a tensor name.
    const Case cases[] = {
        {"empty file", [](auto& b) { b.clear(); }},
        {"bad magic", [](auto& b) { b[0] = 'x'; }},
        {"cut inside the header", [](auto& b) { b.resize(20); }},
        {"cut after the header", [](auto& b) { b.resize(48); }},
        {"cut inside the vocabulary", [&](auto& b) { b.resize(tensorsAt - 1000); }},
        {"cut before the tensors", [&](auto& b) { b.resize(tensorsAt); }},
        {"cut inside the last tensor", [](auto& b) { b.resize(b.size() - 4); }},
        {"trailing bytes", [](auto& b) { b.insert(b.end(), 3, '\0'); }},
        {"unknown weight type", [&](auto& b) { setI32(b, 44, 77); }},
        {"huge mel filter", [&](auto& b) { setI32(b, 52, 1 << 30); }},
        {"huge token length", [&](auto& b) { setI32(b, 56 + 80 * 201 * 4 + 4, -16); }},
        {"64 dimensions", [&](auto& b) { setI32(b, tensorsAt, 64); }},
        {"renamed tensor", [&](auto& b) { b[static_cast<std::size_t>(nameAt)] = 'x'; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> bytes = good;
        c.damage(bytes);
        const fs::path damaged = folder / "damaged.bin";
        writeBytes(damaged, bytes);
        // The checker must flag every damaged file before the engine is given it.
        EXPECT_NE(WhisperModelFile::problem(damaged), std::nullopt);
        try {
            // unused.wav is never created, so the model error must come before any audio is read.
            engine(damaged).transcribe(folder / "unused.wav", "auto", {});
            ADD_FAILURE() << "no error";
        } catch (const SpeechEngineError& e) {
            // Every damage case reports the bundled-model case, its message prefix and the
            // damaged-media kind.
            EXPECT_EQ(e.errorCase(), SpeechEngineError::Case::modelUnavailableBundled);
            EXPECT_EQ(std::string(e.what()).rfind("Could not load the built-in speech recognition model: ", 0), 0u)
                << e.what();
            EXPECT_EQ(e.failure(), FailureKind::mediaDamaged);
        }
    }
}

TEST_F(SpeechEngineFixture, MissingModelAndEmptyResultGiveTheirTexts) {
    std::vector<double> progress;
    try {
        // A model path that does not exist.
        engine(folder / "absent.bin").transcribe(folder / "unused.wav", "auto", [&](double p) { progress.push_back(p); });
        ADD_FAILURE() << "no error";
    } catch (const SpeechEngineError& e) {
        EXPECT_EQ(e.errorCase(), SpeechEngineError::Case::modelUnavailableBundled);
        EXPECT_EQ(std::string(e.what()), "Could not load the built-in speech recognition model: " + e.payload());
        EXPECT_EQ(e.failure(), FailureKind::mediaMissing);
    }
    // Only the first checkpoint was reported before the model load failed.
    EXPECT_EQ(progress, std::vector<double>{0.05});

    // Nothing in the download folder and no way to fetch it.
    try {
        // No model file and no downloader: this is the download case with the missing-media kind,
        // and the downloads folder is created anyway.
        engine(std::nullopt).transcribe(folder / "unused.wav", "auto", {});
        ADD_FAILURE() << "no error";
    } catch (const SpeechEngineError& e) {
        EXPECT_EQ(e.errorCase(), SpeechEngineError::Case::modelUnavailableDownload);
        EXPECT_EQ(std::string(e.what()),
                  "Could not load the speech recognition model (check the internet connection on first use): " +
                      e.payload());
        EXPECT_EQ(e.failure(), FailureKind::mediaMissing);
    }
    EXPECT_TRUE(fs::is_directory(folder / "downloads"));

    progress.clear();
    try {
        engine(folder / "ggml-test.bin")
            .transcribe(silentEmptyWav(folder / "empty.wav"), "auto", [&](double p) { progress.push_back(p); });
        ADD_FAILURE() << "no error";
    } catch (const SpeechEngineError& e) {
        EXPECT_EQ(e.errorCase(), SpeechEngineError::Case::emptyResult);
        EXPECT_STREQ(e.what(), "Speech recognition returned no result");
    }
    EXPECT_EQ(progress, (std::vector<double>{0.05, 0.4, 0.9}));

    // Unreadable audio is the engine's own failure, passed on.
    writeBytes(folder / "not-audio.m4a", {'n', 'o', 'p', 'e'});
    // Audio errors are passed through as SpeechRecognitionFailure, not wrapped in
    // SpeechEngineError.
    EXPECT_THROW(engine(folder / "ggml-test.bin").transcribe(folder / "not-audio.m4a", "auto", {}),
                 SpeechRecognitionFailure);
}

TEST_F(SpeechEngineFixture, DownloadsAMissingModelOnceThroughTheDownloader) {
    // Copies the test model into place and counts its calls. It ignores the stop token.
    struct CopyingDownloader final : ModelDownloading {
        int calls = 0;
        std::string requested;
        void download(const std::string& fileName, const fs::path& destination, std::stop_token) override {
            ++calls;
            requested = fileName;
            fs::copy_file(folder / "ggml-test.bin", destination);
        }
    };
    const fs::path downloads = folder / "download-store";
    auto downloader = std::make_shared<CopyingDownloader>();
    // The resources folder does not exist, so nothing is shipped and the base model must come from
    // the downloader.
    SpeechEngineLive live("base", downloads, folder / "no-resources", {ComputeUnitsOption::cpuOnly, ComputeUnitsOption::cpuOnly, ComputeUnitsOption::cpuOnly},
                          std::make_shared<FixedClock>(), downloader);
    const fs::path mic = audio("mic-3s.wav", "sine=frequency=500:sample_rate=44100:duration=3", "-ac 2");
    live.transcribe(mic, "en", {});
    live.transcribe(mic, "en", {});
    // The second run finds the copied file in the store and does not fetch it again.
    EXPECT_EQ(downloader->calls, 1);
    // The model name base maps to the file ggml-base.bin.
    EXPECT_EQ(downloader->requested, "ggml-base.bin");
    EXPECT_TRUE(fs::is_regular_file(downloads / "ggml-base.bin"));
}

TEST_F(SpeechEngineFixture, CancellationStopsAtTheNextCheckpoint) {
    std::stop_source source;
    // A stop is requested before the run starts, so the run reports 0.05 and then throws at the
    // next checkpoint.
    source.request_stop();
    std::vector<double> progress;
    EXPECT_THROW(engine(folder / "ggml-test.bin")
                     .transcribe(folder / "unused.wav", "auto", [&](double p) { progress.push_back(p); }, source.get_token()),
                 TranscriptionCancelled);
    EXPECT_EQ(progress, std::vector<double>{0.05});
}

TEST_F(SpeechEngineFixture, CancellingDuringTheDownloadIsACancellation) {
    // Requests a stop and then throws a download error. Because the token is stopped, the engine
    // must report a cancellation rather than a download failure.
    struct CancelledDownloader final : ModelDownloading {
        std::stop_source* source = nullptr;
        void download(const std::string&, const fs::path&, std::stop_token) override {
            source->request_stop();
            throw ModelDownloadError("download cancelled");
        }
    };
    std::stop_source source;
    auto downloader = std::make_shared<CancelledDownloader>();
    downloader->source = &source;
    SpeechEngineLive live("base", folder / "cancelled-store", std::nullopt, {}, std::make_shared<FixedClock>(), downloader);
    EXPECT_THROW(live.transcribe(folder / "unused.wav", "auto", {}, source.get_token()), TranscriptionCancelled);
}

// ru-RU gives ru and -de gives de, while pt_BR is only lowercased to pt_br and --- comes back
// unchanged. Blank text, system, and auto in either case give no code.
TEST(SpeechEngineLive, LanguageCodeFromLocale) {
    struct Case { const char* locale; std::optional<std::string> code; };
    const Case cases[] = {
        {"ru-RU", "ru"}, {"auto", std::nullopt}, {"system", std::nullopt}, {"", std::nullopt}, {" \n ", std::nullopt},
        {" EN ", "en"},  {"pt_BR", "pt_br"},     {"-de", "de"},          {"---", "---"},    {"AUTO", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SpeechEngineLive::speechLanguageCode(c.locale), c.code) << c.locale;
}

// A model counts as shipped only when ggml-<name>.bin is a regular file in the resources folder;
// otherwise the download folder is used.
TEST(ModelLocationResolver, ShippedFileOrDownloadFolder) {
    const fs::path resources = fs::temp_directory_path() / ("brivel-resources-" + std::to_string(::getpid()));
    fs::create_directories(resources / "ggml-small.bin");  // a folder, not a file
    std::ofstream(resources / "ggml-base.bin") << "x";
    const fs::path base = "/downloads";
    struct Case { const char* name; std::optional<fs::path> folder; const char* model; ModelLocation expected; };
    const Case cases[] = {
        {"no resources", std::nullopt, "base", ModelLocation::download(base)},
        {"shipped file", resources, "base", ModelLocation::bundled(resources / "ggml-base.bin")},
        {"not shipped", resources, "tiny", ModelLocation::download(base)},
        {"a folder is not a model", resources, "small", ModelLocation::download(base)},
    };
    for (const Case& c : cases) EXPECT_EQ(ModelLocationResolver::resolve(c.folder, c.model, base), c.expected) << c.name;
    fs::remove_all(resources);
}

// Every option's raw text reads back to the same option, and unknown text gives nullopt. For
// threads, cpuOnly on 16 cores gives 1, cpuAndGPU on 6 gives 3, all on 32 gives 8, and 0 cores
// still gives 1.
TEST(ComputeUnits, RawTextsAndThreads) {
    std::vector<std::string> texts;
    for (ComputeUnitsOption o : ComputeUnits::allCases) {
        texts.push_back(ComputeUnits::rawValue(o));
        EXPECT_EQ(ComputeUnits::fromRawValue(texts.back()), o);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"cpuOnly", "cpuAndGPU", "cpuAndNeuralEngine", "all"}));
    EXPECT_EQ(ComputeUnits::fromRawValue("gpu"), std::nullopt);
    EXPECT_EQ(ComputeUnits::threads(ComputeUnitsOption::cpuOnly, 16), 1);
    EXPECT_EQ(ComputeUnits::threads(ComputeUnitsOption::cpuAndGPU, 6), 3);
    EXPECT_EQ(ComputeUnits::threads(ComputeUnitsOption::all, 32), 8);
    EXPECT_EQ(ComputeUnits::threads(ComputeUnitsOption::cpuAndGPU, 0), 1);
}

}  // namespace
}  // namespace brivel
