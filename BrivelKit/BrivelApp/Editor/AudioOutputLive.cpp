#include "AudioOutputLive.h"

#include <QAudioFormat>
#include <QMediaDevices>

#include <algorithm>
#include <functional>

namespace brivel {

// Hands the sink what `pull` gives; silence while nothing is ready, so the device never starves.
class AudioOutputLive::PullDevice final : public QIODevice {
public:
    PullDevice(Pull pull, std::function<void()> onRead) : pull(std::move(pull)), onRead(std::move(onRead)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        constexpr qint64 frameBytes = sizeof(float) * channels;
        const auto frames = static_cast<std::size_t>(maxSize / frameBytes);
        if (frames == 0) return 0;
        onRead();
        auto* samples = reinterpret_cast<float*>(data);
        const std::size_t given = pull(samples, frames);
        std::fill(samples + given * channels, samples + frames * channels, 0.0f);
        return static_cast<qint64>(frames) * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    Pull pull;
    std::function<void()> onRead;
};

AudioOutputLive::AudioOutputLive() = default;

AudioOutputLive::~AudioOutputLive() { stop(); }

void AudioOutputLive::start(Pull pull) {
    stop();
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Float);
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull() || !output.isFormatSupported(format)) return;
    device = std::make_unique<PullDevice>(std::move(pull), [this] { notePosition(); });
    {
        std::lock_guard lock(mutex);
        heard = 0;
        noted = Clock::now();
        running = true;
    }
    sink = std::make_unique<QAudioSink>(output, format);
    sink->setBufferSize(sampleRate * channels * static_cast<int>(sizeof(float)) / 10);  // 100 ms
    sink->start(device.get());
}

void AudioOutputLive::stop() {
    {
        std::lock_guard lock(mutex);
        running = false;
    }
    if (sink) sink->stop();
    sink.reset();
    device.reset();
}

void AudioOutputLive::notePosition() {
    const double bytesPerSecond = sampleRate * channels * sizeof(float);
    const double buffered = static_cast<double>(sink->bufferSize() - sink->bytesFree()) / bytesPerSecond;
    const double position = std::max(0.0, static_cast<double>(sink->processedUSecs()) / 1e6 - buffered);
    std::lock_guard lock(mutex);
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

}  // namespace brivel
