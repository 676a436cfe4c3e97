#pragma once
// Voice-overs from the default audio input through the microphone capture the takes
// record with (AudioCapture: PulseAudio), 48 kHz, mixed to mono, encoded and written
// on a worker thread of its own; the capture's thread only hands the blocks on.

#include "VoiceoverRecorder.h"

#include "Platform/AudioCapture.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace brivel {

class VoiceoverRecorderLive final : public QObject, public VoiceoverRecorder {
    Q_OBJECT

public:
    // `microphone`: what each take records from (its default input); one take at a time uses it.
    explicit VoiceoverRecorderLive(std::shared_ptr<AudioCapture> microphone, QObject* parent = nullptr);
    ~VoiceoverRecorderLive() override;

    bool inputAvailable() const override;
    void record(const std::filesystem::path& file, double maxSeconds, Started started, Finished finished) override;
    double currentTime() const override { return recorded.load(); }
    void stop() override;

private:
    class Take;
    const std::shared_ptr<AudioCapture> microphone;
    QThread worker;
    Take* take = nullptr;  // lives on the worker thread
    std::atomic<double> recorded = 0;
};

}  // namespace brivel
