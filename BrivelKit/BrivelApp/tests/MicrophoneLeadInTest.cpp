// A beep at a known session time, recorded by microphones that started early, late and
// in chunks, lies at that time in the transcript's audio, in what the player plays and
// in the exported video's sound.
#include "Playback/PlaybackLive.h"
#include "BrivelApp/Editor/AudioOutput.h"
#include "BrivelApp/Editor/PlayerController.h"
#include "Playback/ScreenPlaybackAssetBuilder.h"
#include "RenderEngine/tests/TestMedia.h"

#include "Foundation/IdGenerator.h"
#include "Foundation/FileLog.h"
#include "Foundation/NumberFormat.h"
#include "Project/ProjectStore.h"
#include "RenderEngine/Exporter.h"
#include "Transcription/AudioFileDecoder.h"
#include "Transcription/MicTimebase.h"
#include "Transcription/ProjectMicrophoneAudio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace brivel {
namespace {

constexpr double beepAt = 3.0;  // session seconds
constexpr double sessionStart = 1000.0;
constexpr double duration = 5.0;

// Mono 48 kHz AAC, `seconds` long, silent but for a 50 ms 1 kHz beep at `beep` seconds of the file.
void writeBeep(const std::filesystem::path& file, double seconds, double beep) {
    std::filesystem::create_directories(file.parent_path());
    const std::string command = "ffmpeg -v error -y -f lavfi -i \"aevalsrc='if(between(t," + NumberFormat::shortest(beep) + "," +
                                NumberFormat::shortest(beep + 0.05) + "),0.5*sin(2*PI*1000*t),0)':s=48000:c=mono\" -t " +
                                NumberFormat::shortest(seconds) + " -c:a aac -b:a 128k '" + file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// Seconds of the first sample louder than a whisper; NaN when there is none.
double onset(const std::vector<float>& samples, int channels, int rate) {
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > 0.1f) return static_cast<double>(i / channels) / rate;
    return NAN;
}

// Pulls the player's sound as fast as it is made and keeps it, up to `wanted` frames. What it
// took counts as heard, so the player's clock stands at the edited time just after the sound
// taken last.
class CapturingOutput final : public AudioOutput {
public:
    struct Taken {
        std::mutex mutex;  // guards samples
        std::vector<float> samples;
        std::size_t frames() {
            std::lock_guard lock(mutex);
            return samples.size() / channels;
        }
    };
    CapturingOutput(Taken& taken, std::size_t wanted) : taken(taken), wanted(wanted) {}
    ~CapturingOutput() override { stop(); }
    void start(Pull pull) override {
        thread = std::jthread([this, pull = std::move(pull)](std::stop_token stop) {
            std::vector<float> block(480 * channels);
            while (!stop.stop_requested()) {
                const std::size_t room = wanted - taken.frames();
                const std::size_t given = room > 0 ? pull(block.data(), std::min<std::size_t>(480, room)) : 0;
                if (given == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::lock_guard lock(taken.mutex);
                taken.samples.insert(taken.samples.end(), block.begin(),
                                     block.begin() + static_cast<std::ptrdiff_t>(given * channels));
            }
        });
    }
    void stop() override {
        if (thread.joinable()) {
            thread.request_stop();
            thread.join();
        }
    }
    double playedSeconds() const override { return static_cast<double>(taken.frames()) / sampleRate; }

private:
    Taken& taken;
    const std::size_t wanted;
    std::jthread thread;
};

struct Microphone {
    const char* name;
    std::optional<double> startsAfterSession;  // a single file starting this late (negative: early)
    std::optional<double> firstChunkAt;        // chunks, the first at this session time
};

class MicrophoneLeadIn : public ::testing::TestWithParam<Microphone> {
protected:
    void SetUp() override {
        FileLog::setEnabled(false);
        package = std::filesystem::path(folder.path().toStdString()) / "take.brivelproj";
        const Microphone& mic = GetParam();
        const std::optional<double> micStart =
            mic.startsAfterSession ? std::optional<double>(sessionStart + *mic.startsAfterSession) : std::nullopt;
        manifest = ProjectManifest::standard(duration, 64, 36, 30, false, mic.startsAfterSession.has_value(), false,
                                             "2026-01-01T00:00:00Z", sessionStart, std::nullopt, micStart,
                                             sessionStart, {}, RecordingMode::screen, std::nullopt);
        std::vector<MediaTrackDescriptor> tracks;
        test::writeCounterFile(package / "media/screen-0.mp4", 0, static_cast<int>(duration * 30), 64, 36);
        tracks.push_back({MediaTrackRole::screen,
                          {MediaChunkDescriptor{"media/screen-0.mp4", 0, 0, duration, duration, MediaChunkState::sealed}}});
        if (mic.startsAfterSession) {
            // file time = session time - how late it started
            writeBeep(package / "mic.m4a", duration - *mic.startsAfterSession, beepAt - *mic.startsAfterSession);
        } else {
            const double first = *mic.firstChunkAt;
            writeBeep(package / "media/mic-0.m4a", duration - first, beepAt - first);
            tracks.push_back({MediaTrackRole::microphone,
                              {MediaChunkDescriptor{"media/mic-0.m4a", 0, first, duration, duration - first,
                                                    MediaChunkState::sealed}}});
        }
        manifest.mediaTracks = tracks;
        ProjectStore().create(package, manifest, std::nullopt, std::nullopt, std::nullopt);
    }
    QTemporaryDir folder;
    std::filesystem::path package;
    ProjectManifest manifest;
};

TEST_P(MicrophoneLeadIn, ABeepLiesAtItsSessionTimeInTranscriptPlaybackAndExport) {
    // Transcription: the audio handed to the speech engine, moved onto session time.
    const MicrophoneAudio audio =
        ProjectMicrophoneAudio::prepare(package, manifest, std::filesystem::path(folder.path().toStdString()) / "scratch");
    const double heard = onset(AudioFileDecoder::decodeMono16k(audio.file), 1, AudioFileDecoder::sampleRate);
    EXPECT_NEAR(MicTimebase::sessionTime(heard, audio.leadIn), beepAt, 0.01) << "transcription";

    // Playback: the sound the player hands its output from edited time 0 (nothing cut).
    std::unique_ptr<EditorViewModel> model = EditorViewModel::load(package);
    CapturingOutput::Taken taken;
    const auto wanted = static_cast<std::size_t>(3.5 * AudioOutput::sampleRate);
    auto playback = std::make_shared<PlaybackLive>();
    PlayerController player(*model, playback, playback->sources(package, model->manifest(), model->state()),
                            [&] { return std::make_unique<CapturingOutput>(taken, wanted); },
                            &std::chrono::steady_clock::now);
    player.play();
    QElapsedTimer timer;
    timer.start();
    while (taken.frames() < wanted && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The sound joins the clock where the clock stands once the first of it is made, which on a
    // busy machine is some way past where Play was pressed: the first sample taken lies at the
    // clock's time less what was taken.
    const double firstTaken = player.clockEdited() - static_cast<double>(taken.frames()) / AudioOutput::sampleRate;
    player.shutdown();
    EXPECT_GE(firstTaken, 0) << "playback";
    {
        std::lock_guard lock(taken.mutex);
        EXPECT_NEAR(firstTaken + onset(taken.samples, AudioOutput::channels, AudioOutput::sampleRate), beepAt, 0.01)
            << "playback";
    }

    // Export.
    const std::filesystem::path output = std::filesystem::path(folder.path().toStdString()) / "out.mp4";
    Exporter().exportVideo({package, model->state(), model->manifest(), output}, {}, {});
    EXPECT_NEAR(onset(AudioFileDecoder::decodeMono16k(output), 1, AudioFileDecoder::sampleRate), beepAt, 0.01)
        << "export";
}

INSTANTIATE_TEST_SUITE_P(
    Microphones, MicrophoneLeadIn,
    ::testing::Values(Microphone{"StartedEarly", -0.3, std::nullopt}, Microphone{"StartedLate", 0.4, std::nullopt},
                      Microphone{"StartedMoreThanASecondLate", 1.5, std::nullopt},
                      Microphone{"ChunksFromTheSessionStart", std::nullopt, 0.0},
                      Microphone{"ChunksStartingLate", std::nullopt, 1.5}),
    [](const ::testing::TestParamInfo<Microphone>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivel
