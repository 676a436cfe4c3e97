// The player's sound on the real output device of the test environment: what the default
// sink plays, recorded from its monitor, has no holes while the GUI thread is busy.
#include "BrivelApp/Editor/AudioOutputLive.h"

#include "EventLoopWait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace brivel {
namespace {

constexpr int rate = AudioOutput::sampleRate;

// The thread sanitizer slows every thread several times over, the sound thread with them: a
// hole then measures the sanitizer, not the output. Its run still plays the tone through the
// sound thread, for the sanitizer to watch how the threads share the output.
#if defined(__SANITIZE_THREAD__)
constexpr bool timingHolds = false;
#else
constexpr bool timingHolds = true;
#endif

// The longest run of silence, in seconds, between the first and the last loud sample of a
// 1 kHz tone; each millisecond (one period of the tone) counts as silent when its peak is low.
struct ToneShape {
    double heardSeconds = 0;
    double longestGap = 0;
};

ToneShape shapeOf(const std::vector<float>& mono) {
    constexpr std::size_t window = rate / 1000;
    std::vector<bool> loud;
    for (std::size_t at = 0; at + window <= mono.size(); at += window) {
        float peak = 0;
        for (std::size_t i = at; i < at + window; ++i) peak = std::max(peak, std::abs(mono[i]));
        loud.push_back(peak > 0.05f);
    }
    const auto first = std::find(loud.begin(), loud.end(), true);
    const auto last = std::find(loud.rbegin(), loud.rend(), true).base();
    ToneShape shape;
    if (first >= last) return shape;
    shape.heardSeconds = static_cast<double>(last - first) / 1000;
    std::size_t run = 0;
    std::size_t longest = 0;
    for (auto it = first; it != last; ++it) {
        run = *it ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    shape.longestGap = static_cast<double>(longest) / 1000;
    return shape;
}

// A tone played while the GUI thread stalls three times for 300 ms, recorded from the default
// sink's monitor: the stalls are not heard.
TEST(PlaybackSoundOutput, ABusyGuiThreadLeavesNoHoleInTheSound) {
    if (!std::getenv("BRIVEL_TEST_ENV")) GTEST_SKIP() << "needs the test environment's audio";
    QTemporaryDir folder;
    const QString recording = folder.filePath(QStringLiteral("heard.raw"));
    QProcess recorder;
    recorder.setStandardOutputFile(recording);
    recorder.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("sys_out.monitor"),
                                             QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                                             QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                                             QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return QFile(recording).size() > 0; }, 5000)) << "the monitor records nothing";

    AudioOutputLive output;
    std::size_t phase = 0;  // frames given so far
    output.start([&phase](float* samples, std::size_t frames) {
        for (std::size_t i = 0; i < frames; ++i, ++phase) {
            const auto value = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(phase) / rate));
            samples[2 * i] = samples[2 * i + 1] = value;
        }
        return frames;
    });
    ASSERT_TRUE(output.isOpen());
    const auto stall = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };  // the GUI thread stalled
    waitFor([] { return false; }, 500);
    for (int i = 0; i < 3; ++i) {
        QMetaObject::invokeMethod(qApp, stall, Qt::QueuedConnection);
        waitFor([] { return false; }, 400);
    }
    const double played = output.playedSeconds();
    output.stop();
    waitFor([] { return false; }, 300);
    recorder.terminate();
    ASSERT_TRUE(recorder.waitForFinished(5000));

    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::vector<float> mono(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(mono.data(), bytes.constData(), mono.size() * sizeof(float));
    const ToneShape shape = shapeOf(mono);
    EXPECT_GT(shape.heardSeconds, 1.5) << "the tone was not heard for as long as it played";
    EXPECT_GT(played, 1.0) << "the clock did not run with the sound";
    if (!timingHolds) return;
    EXPECT_LE(shape.longestGap, 0.020) << "a hole of " << shape.longestGap * 1000 << " ms in "
                                       << shape.heardSeconds << " s of sound";
}

}  // namespace
}  // namespace brivel
