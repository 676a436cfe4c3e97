#pragma once
// Projects whose screen is counter frames (test::counterOf reads their numbers back), for the tests
// that play, show or export a recording; a player over such a project, and the comparison of a
// shown picture with the exported one.

#include "Playback/PlaybackLive.h"
#include "BrivelApp/Editor/AudioOutputNull.h"
#include "BrivelApp/Editor/EditorViewModel.h"
#include "BrivelApp/Editor/PlayerController.h"
#include "Playback/ScreenPlaybackAssetBuilder.h"
#include "Foundation/IdGenerator.h"
#include "MediaEffects/FrameAdapter.h"
#include "Project/ProjectStore.h"
#include "RenderEngine/VideoFileDecoder.h"
#include "RenderEngine/tests/TestMedia.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivel::test {

// Writes a project at `package` whose screen is `seconds` of counter frames at 30 fps (0, 1, 2 ...)
// in `chunks` sealed chunks of equal length; the manifest names a microphone when `microphone`
// holds (the test writes its file). Returns the manifest.
inline ProjectManifest writeCounterProject(const std::filesystem::path& package, int seconds, int width, int height,
                                           int chunks = 1, bool microphone = false) {
    ProjectManifest manifest = ProjectManifest::standard(seconds, width, height, 30, false, microphone, false,
                                                         "2026-01-01T00:00:00Z", std::nullopt, std::nullopt,
                                                         std::nullopt, std::nullopt, {}, RecordingMode::screen,
                                                         std::nullopt);
    const int frames = seconds * 30 / chunks;
    const double length = double(seconds) / chunks;
    std::vector<MediaChunkDescriptor> written;
    for (int i = 0; i < chunks; ++i) {
        const std::string name = "media/screen-" + std::to_string(i) + ".mp4";
        writeCounterFile(package / name, i * frames, frames, width, height);
        written.push_back({name, i, i * length, (i + 1) * length, length, MediaChunkState::sealed});
    }
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{{MediaTrackRole::screen, written}};
    ProjectStore().create(package, manifest, std::nullopt, std::nullopt, std::nullopt);
    return manifest;
}

// The number in the block row of a composed picture (RGB), as counterOf reads a decoded one.
inline int counterOf(const QImage& image) {
    int value = 0;
    for (int bit = 0; bit < counterBits; ++bit) {
        const QRgb pixel = image.pixel(static_cast<int>((bit + 0.5) * blockSize), blockSize / 2);
        if (qGray(pixel) > 128) value |= 1 << bit;
    }
    return value;
}

// A player of the editor's recording at `package`; silent unless given other outputs, its plays on
// the machine's monotonic clock unless given another.
inline std::unique_ptr<PlayerController> playerOver(
    EditorViewModel& editor, const std::filesystem::path& package,
    AudioOutputFactory outputs = [] { return std::make_unique<AudioOutputNull>(); }, int outputWidth = 0,
    int outputHeight = 0, PlaybackClock::Now monotonic = &std::chrono::steady_clock::now) {
    auto playback = std::make_shared<PlaybackLive>();
    return std::make_unique<PlayerController>(
        editor, playback, playback->sources(package, editor.manifest(), editor.state()), std::move(outputs), std::move(monotonic), outputWidth, outputHeight);
}

// The monotonic clock of a player's plays, standing still until the test moves it; any thread,
// and its copies stay valid after it goes (a player's workers may outlive the test's scope).
class ManualTime {
public:
    PlaybackClock::Now source() const {
        return [now = now] { return PlaybackClock::TimePoint(std::chrono::nanoseconds(now->load())); };
    }
    void advance(double seconds) { *now += std::llround(seconds * 1e9); }
    // Seconds now, as the pictures' spring clock reads it.
    double seconds() const { return std::chrono::duration<double>(source()().time_since_epoch()).count(); }

private:
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(0);
};

// A sound device that never asks for sound: a play's clock stays on its monotonic clock.
class SilentOutput final : public AudioOutput {
public:
    void start(Pull) override {}
    void stop() override {}
    double playedSeconds() const override { return 0; }
};

// Mean difference per channel of two pictures of the same size (0 ... 255).
inline double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull()) return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

// A picture shown at `edited` seconds is the exported one there (30 a second), scaled to the shown
// size: on average within 8 of 255 per channel.
inline void expectShownAsExported(const QImage& shown, const std::vector<PicturePtr>& exported, double edited) {
    const auto index = static_cast<std::size_t>(std::lround(edited * 30));
    ASSERT_LT(index, exported.size());
    const std::optional<QImage> written = FrameAdapter::image(*exported[index]);
    ASSERT_TRUE(written);
    EXPECT_LT(meanDifference(shown, written->convertToFormat(QImage::Format_RGB32).scaled(shown.size())), 8.0);
}

}  // namespace brivel::test
