#include "AudioOutputLive.h"

#include "SessionControl/QueuedCall.h"

#include "Platform/ThreadPriority.h"

#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <functional>

namespace brivel {

// Hands the sink what `feed` gives; silence while nothing is ready, so the device never starves.
class AudioOutputLive::PullDevice final : public QIODevice {
public:
    using Feed = std::function<std::size_t(float* samples, std::size_t frames)>;
    explicit PullDevice(Feed feed) : feed(std::move(feed)) { QIODevice::open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        constexpr qint64 frameBytes = sizeof(float) * channels;
        const auto frames = static_cast<std::size_t>(maxSize / frameBytes);
        if (frames == 0) return 0;
        auto* samples = reinterpret_cast<float*>(data);
        const std::size_t given = feed(samples, frames);
        std::fill(samples + given * channels, samples + frames * channels, 0.0f);
        return static_cast<qint64>(frames) * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    Feed feed;
};

AudioOutputLive::AudioOutputLive() : home(std::make_unique<QObject>()) {
    thread.setObjectName(QStringLiteral("sound-out"));
    home->moveToThread(&thread);
    thread.start();
    // The sound thread wakes every few milliseconds to hand over a little sound: on a busy
    // machine it waited its turn for a CPU behind ordinary work for long enough (80 ms and
    // more) to let the stream run dry. It is favoured as far as the system allows.
    queueOn(home.get(), [] { favourTimelyThread(-11); });
}

AudioOutputLive::~AudioOutputLive() {
    stop();
    queueOn(home.get(), [this] {
        close();
        QThread::currentThread()->quit();
    });
    thread.wait();
    home.reset();
}

void AudioOutputLive::start(Pull newPull) {
    stop();
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Float);
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    std::uint64_t play = 0;
    {
        std::lock_guard lock(mutex);
        opened = !output.isNull() && output.isFormatSupported(format);
        if (!opened) return;
        play = ++plays;
        heard = 0;
        noted = Clock::now();
        running = true;
    }
    {
        std::lock_guard lock(feeding);
        pull = std::make_shared<const Pull>(std::move(newPull));
        feedingPlay = play;
    }
    queueOn(home.get(), [this, play, output, format] { open(play, output, format); });
}

void AudioOutputLive::stop() {
    {
        std::lock_guard lock(mutex);
        if (!running) return;
        running = false;
    }
    {
        // None begins after this; one under way is not waited for (the sound thread may be
        // waiting its turn for a CPU in it).
        std::lock_guard lock(feeding);
        pull.reset();
        feedingPlay = 0;
    }
    queueOn(home.get(), [this] { close(); });
}

void AudioOutputLive::open(std::uint64_t play, const QAudioDevice& output, const QAudioFormat& format) {
    close();
    {
        std::lock_guard lock(mutex);
        if (!running || play != plays) return;  // stopped again before the sound thread got here
    }
    device = std::make_unique<PullDevice>([this, play](float* samples, std::size_t frames) {
        notePosition(play);
        return feed(play, samples, frames);
    });
    sink = std::make_unique<QAudioSink>(output, format);
    // The size asked for is the whole latency, of which the server keeps about half in the
    // device: asked 200 ms, the stream held only some 100 ms that the sound thread must keep
    // filled. 360 ms leaves about 200 ms there, to ride out the thread waiting its turn on a
    // busy machine. The clock follows what is heard, so a longer latency costs no sync.
    sink->setBufferSize(sampleRate * channels * static_cast<int>(sizeof(float)) * 360 / 1000);
    sink->start(device.get());
}

void AudioOutputLive::close() {
    if (sink) sink->stop();
    sink.reset();
    device.reset();
}

std::size_t AudioOutputLive::feed(std::uint64_t play, float* samples, std::size_t frames) {
    std::shared_ptr<const Pull> current;
    {
        std::lock_guard lock(feeding);
        if (play != feedingPlay || !pull) return 0;
        current = pull;
    }
    return (*current)(samples, frames);
}

void AudioOutputLive::notePosition(std::uint64_t play) {
    // What the server has played out of the stream, less the device's own latency: what is
    // heard. (Taking off what still waits in the stream as well counted it twice and put the
    // clock, and every picture with it, some 100 ms behind the sound.)
    const double position = std::max(0.0, static_cast<double>(sink->processedUSecs()) / 1e6);
    std::lock_guard lock(mutex);
    if (play != plays || !running) return;
    heard = std::max(heard, position);  // never backwards
    noted = Clock::now();
}

double AudioOutputLive::playedSeconds() const {
    std::lock_guard lock(mutex);
    if (!running) return heard;
    // Between two reports the sound plays on at its own rate, at most one buffer's worth.
    const double since = std::chrono::duration<double>(Clock::now() - noted).count();
    return heard + std::clamp(since, 0.0, 0.1);
}

bool AudioOutputLive::isOpen() const {
    std::lock_guard lock(mutex);
    return opened;
}

}  // namespace brivel
